/*
 * Checks the registry class and the one-call helpers around it: the separate 32-bit and 64-bit
 * views, deleting whole trees, falling back to fewer rights, typed and raw values, and the answers
 * given on failure. A TvexaRegistry is bound to a view when constructed, then gets a root and a
 * current key, and reads and writes work on that key. Each test has a temporary registry of its
 * own. Two hooks are process-wide and have to be put back: the bound delete function, which the
 * fixture rebinds, and the registry fault, which its test clears itself.
 */
#include "SysUtils.h"
#include "TempRegistry.h"
#include "vexaRegistryTools.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class RegistryTools : public testing::Test
{
protected:
    // Bound again before and after each test, because one test sets the function to null and the
    // others need the view-aware call.
    void SetUp() override { common::bindRegDeleteKeyEx(); }
    void TearDown() override { common::bindRegDeleteKeyEx(); }

    testsupport::TempRegistry store;
};

// Reads a value as stored, with its type, without any conversion. The buffer gets the size the
// registry reports; the marker texts tell a key that did not open from a value that could not be
// read. The type pointer must not be null.
QByteArray rawValue(HKEY root, const QString &key, const QString &name, DWORD *type, bool view64 = false)
{
    TvexaRegistry reg(KEY_READ, view64);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(key))
        return "<no key>";
    QByteArray data(reg.GetDataSizeEx(name), '\0');
    if (!reg.GetDataEx(name, data.data(), DWORD(data.size()), *type))
        return "<no value>";
    return data;
}

// The same key name written in both views with different contents.
void writeInBothViews(const QString &key)
{
    for (bool view64 : {false, true}) {
        TvexaRegistry reg(view64);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // The value sits one level down, so deleting the outer key also has to remove a subkey.
        ASSERT_TRUE(reg.OpenKey(key + QStringLiteral("\\Inner"), true));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("View"), view64 ? QStringLiteral("64") : QStringLiteral("32")));
    }
}

} // namespace

TEST_F(RegistryTools, OpensAndDeletesInTheViewItWasCreatedFor)
{
    const QString key = QStringLiteral("\\SOFTWARE\\vexa\\Product");
    writeInBothViews(key);
    EXPECT_EQ(ReadRegString(key + QStringLiteral("\\Inner"), QStringLiteral("View"), HKEY_LOCAL_MACHINE, {}, true),
              QStringLiteral("64"));
    EXPECT_EQ(ReadRegString(key + QStringLiteral("\\Inner"), QStringLiteral("View"), HKEY_LOCAL_MACHINE, {}, false),
              QStringLiteral("32"));

    // The 64-bit tree goes first, so the 32-bit one is still there to show it was spared; the
    // second pass then deletes that one.
    for (bool view64 : {true, false}) {
        TvexaRegistry reg(view64);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.DeleteKey(key)) << view64;
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key, view64)) << view64;
        if (view64) { // the other view's tree is untouched
            EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Inner"), false));
        }
    }
}

TEST_F(RegistryTools, DeleteKeyRemovesANestedTreeAlsoWithoutTheViewAwareCall)
{
    // The first pass uses the view-aware delete call, the second runs with none bound, and both
    // must give the same result.
    for (bool bound : {true, false}) {
        if (!bound)
            common::RegDeleteKeyExBound = nullptr;
        TvexaRegistry reg;
        for (const char *path : {"Software\\Tree\\A\\A1\\A11", "Software\\Tree\\A\\A2", "Software\\Tree\\B"}) {
            // The leading backslash starts at the root. Without it the second path would be
            // created below the first, which is still the current key.
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + QString::fromLatin1(path), true));
            ASSERT_TRUE(reg.WriteInteger(QStringLiteral("x"), 1));
        }
        // "Tree" is then deleted relative to this key, which must stay open and current.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), false));
        EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Tree"))) << bound;
        EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software")) << "the current key is kept";
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree"))) << bound;
        EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, QStringLiteral("Software"))) << bound;
    }
}

TEST_F(RegistryTools, DeleteKeyNeverEmptiesAPredefinedRoot)
{
    {
        TvexaRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // This key must survive every case below; its loss would show that a delete had reached
        // the root.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SYSTEM\\Keep"), true));
    }
    struct Case { const char *open; const char *remove; };
    // In each case the name to delete comes down to the root: an empty name means the current key,
    // and separators alone mean the root even while SYSTEM is current. All must be refused.
    const Case cases[] = {
        {"", ""},       // the current key is the root itself
        {nullptr, ""},  // no current key: the name would mean the root
        {"SYSTEM", "\\"},
        {nullptr, "\\\\"},     // separators only: still the root, never a key below it
        {"SYSTEM", "\\\\\\"},
    };
    for (const Case &c : cases) {
        TvexaRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (c.open) {
            ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(c.open), false));
        }
        // True for the first case only, where opening the empty name makes the root itself the
        // current key.
        if (c.open && !*c.open) {
            EXPECT_EQ(reg.CurrentKey(), HKEY_LOCAL_MACHINE);
        }
        EXPECT_FALSE(reg.DeleteKey(QString::fromLatin1(c.remove))) << c.open << "|" << c.remove;
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Keep")));
    }
}

TEST_F(RegistryTools, OpenKeyReadOnlyFallsBackToQueryRightsInItsOwnView)
{
    writeInBothViews(QStringLiteral("\\SOFTWARE\\Guarded"));
    // Only the right to query values is left, in both views. KEY_READ asks for more than that, so
    // a first attempt with it is refused.
    for (bool view64 : {false, true})
        ASSERT_EQ(winapi::RegSetKeyAccess(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Guarded\\Inner"),
                                            KEY_QUERY_VALUE | (view64 ? KEY_WOW64_64KEY : 0)),
                  ERROR_SUCCESS);
    for (bool view64 : {false, true}) {
        TvexaRegistry reg(KEY_READ, view64);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Guarded\\Inner"))) << view64;
        EXPECT_EQ(reg.CurrentPath(), QStringLiteral("SOFTWARE\\Guarded\\Inner"));
        // The fallback must keep the view: if it lost the 64-bit flag, the 64-bit pass would read
        // "32".
        EXPECT_EQ(reg.ReadString(QStringLiteral("View")), view64 ? QStringLiteral("64") : QStringLiteral("32"));
    }
    // With no rights left the fallback fails too, and an existing key is then reported just like a
    // missing one.
    ASSERT_EQ(winapi::RegSetKeyAccess(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Guarded\\Inner"), 0),
              ERROR_SUCCESS);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Guarded\\Inner")))
        << "a key the user may not read does not open";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Missing")));
}

TEST_F(RegistryTools, MultiStringsKeepTheRoomOfEmptyItemsAndReadBackUpToTheFirst)
{
    TvexaRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Multi"), true));
    ASSERT_TRUE(reg.WriteMultiString(QStringLiteral("List"), {QStringLiteral("a"), QString(), QStringLiteral("b")}));
    DWORD type = 0;
    // The size counts 2 characters for "a", 1 for the empty item, 2 for "b" and 1 for the end: 6
    // characters, 12 bytes. The empty item puts nothing between "a" and "b"; its room is left over
    // as a zero at the end. The explicit length is needed because the text contains zeros.
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Multi"), QStringLiteral("List"), &type),
              QByteArray("a\0\0\0b\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(type, REG_MULTI_SZ);

    QStringList read{QStringLiteral("kept")};
    ASSERT_TRUE(reg.ReadMultiString(QStringLiteral("list"), &read));
    // Items are added behind what the list already holds, and an empty string follows the last
    // one. Value names ignore case, as "list" finds "List".
    EXPECT_EQ(read, (QStringList{QStringLiteral("kept"), QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_FALSE(reg.ReadMultiString(QStringLiteral("List"), nullptr));

    // Not a multi-string, missing, or data without any terminator: bounded and safe.
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Text"), QStringLiteral("x")));
    // Two UTF-16 characters with no zero after them. Reading must stop at the data's size and
    // return them as one item.
    const char unterminated[] = {'z', 0, 'y', 0};
    ASSERT_TRUE(reg.PutDataEx(QStringLiteral("Raw"), unterminated, 4, erdMultiString));
    QStringList other{QStringLiteral("kept")};
    EXPECT_FALSE(reg.ReadMultiString(QStringLiteral("Text"), &other));
    EXPECT_FALSE(reg.ReadMultiString(QStringLiteral("Missing"), &other));
    // A failed read leaves the list as it was.
    EXPECT_EQ(other, QStringList{QStringLiteral("kept")});
    other.clear();
    EXPECT_TRUE(reg.ReadMultiString(QStringLiteral("Raw"), &other));
    EXPECT_EQ(other, QStringList{QStringLiteral("zy")});
}

TEST_F(RegistryTools, ReadStringTrimsTextsAndRaisesForOtherKinds)
{
    TvexaRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Strings"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Padded"), QStringLiteral("\t value \r\n")));
    // Expandable text is returned as written, with %TEMP% left in place.
    ASSERT_TRUE(reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("%TEMP%")));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Count"), 7));
    const char one = 'x';
    // A single byte is half a UTF-16 character, so it reads as an empty text.
    ASSERT_TRUE(reg.PutDataEx(QStringLiteral("Tiny"), &one, 1, erdString));

    EXPECT_EQ(reg.ReadString(QStringLiteral("Padded")), QStringLiteral("value"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%TEMP%"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Tiny")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
    try {
        // A number under a text read raises, unlike a missing value, which gives an empty string.
        reg.ReadString(QStringLiteral("Count"));
        FAIL() << "no exception";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid data type for 'Count'"));
        EXPECT_STREQ(e.className(), "ERegistryException");
    }
    // The one-call helper answers the same mismatch with the given default instead of an
    // exception.
    EXPECT_EQ(ReadRegString(QStringLiteral("Software\\Strings"), QStringLiteral("Count"), HKEY_CURRENT_USER,
                            QStringLiteral("fallback")),
              QStringLiteral("fallback"));
}

TEST_F(RegistryTools, TypedRawAccessMapsKindsAndStoresBooleansAsIntegers)
{
    TvexaRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Raw"), true));
    const bool flag = true;
    ASSERT_TRUE(reg.PutDataEx(QStringLiteral("Flag"), &flag, 1, erdBoolean));
    // A boolean is one byte here, so taking the 17 at its word would read past the variable.
    ASSERT_TRUE(reg.PutDataExW(QStringLiteral("Flag2"), &flag, 17, erdBoolean)) << "the size given does not matter";
    const qint64 big = 1;
    ASSERT_TRUE(reg.PutDataEx(QStringLiteral("Big"), &big, 8, erdInt64));
    const quint32 swapped = 1;
    // A kind outside the named ones is still stored, and reads back below as erdUnknown with its 4
    // bytes.
    ASSERT_TRUE(reg.PutDataEx(QStringLiteral("Swapped"), &swapped, 4, TRegDataTypeEx(5)));

    struct Case { const char *name; TRegDataTypeEx kind; qint32 size; };
    const Case cases[] = {
        {"Flag", erdInteger, 4},
        {"Flag2", erdInteger, 4},
        {"Big", erdInt64, 8},
        {"Swapped", erdUnknown, 4},
        {"Missing", erdUnknown, 0},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        TRegDataInfoEx info;
        // The missing value is the only case of size 0, so the size also tells whether the call
        // must succeed.
        EXPECT_EQ(reg.GetDataInfoExW(name, info), c.size > 0) << c.name;
        EXPECT_EQ(info.RegData, c.kind) << c.name;
        EXPECT_EQ(info.DataSize, c.size) << c.name;
        EXPECT_EQ(reg.GetDataTypeEx(name), c.kind) << c.name;
        EXPECT_EQ(reg.GetDataSizeExW(name), c.size) << c.name;
    }
    // A start value that the call must replace with the stored type.
    DWORD type = 99;
    qint32 value = 0;
    ASSERT_TRUE(reg.GetDataEx(QStringLiteral("Flag"), &value, sizeof value, type));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1);
    // Two bytes cannot hold the 8 of "Big": the read must fail, not return a part.
    char small[2];
    EXPECT_FALSE(reg.GetDataExW(QStringLiteral("Big"), small, sizeof small, type));
}

TEST_F(RegistryTools, WritersAnswerFalseOnAReadOnlyRootInsteadOfRaising)
{
    {
        TvexaRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Created while the root can still be written, so the failures below come from the rights
        // and not from a missing key.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SYSTEM\\Existing"), true));
    }
    store.makeReadOnly(HKEY_LOCAL_MACHINE);
    TvexaRegistry reg(KEY_READ, false);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.CreateKey(QStringLiteral("\\SYSTEM\\New")));
    // Opening an existing key without creating it still works, so each false below belongs to the
    // write itself.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SYSTEM\\Existing"), false));
    EXPECT_FALSE(reg.WriteString(QStringLiteral("s"), QStringLiteral("x")));
    EXPECT_FALSE(reg.WriteInteger(QStringLiteral("i"), 1));
    EXPECT_FALSE(reg.WriteBinaryData(QStringLiteral("b"), "x", 1));
    EXPECT_FALSE(reg.WriteMultiString(QStringLiteral("m"), {QStringLiteral("x")}));
    // An empty name means the current key, which must survive the refused delete.
    EXPECT_FALSE(reg.DeleteKey(QString()));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Existing")));
}

TEST_F(RegistryTools, OneCallTestsAnswerTrueWhenTheTestItselfFails)
{
    {
        TvexaRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Present"), true));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("Name"), QStringLiteral("value")));
    }
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Present"), QStringLiteral("NAME")));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Present"), QStringLiteral("Other")));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Absent"), QStringLiteral("Name")));

    // Makes registry calls throw. The key asked for below does not exist, so a true can only come
    // from the failure: a test that cannot be carried out counts as "exists".
    winapi::setRegistryFault([](const char *) { throw std::runtime_error("registry unavailable"); });
    const bool keyExists = RegKeyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Absent"));
    const bool valueExists = RegValueExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Absent"), QStringLiteral("x"));
    const QString read = ReadRegString(QStringLiteral("Software\\Present"), QStringLiteral("Name"), HKEY_CURRENT_USER,
                                       QStringLiteral("default"));
    // Cleared before the results are checked, so that neither the checks nor the clean-up of the
    // temporary registry meets the fault.
    winapi::setRegistryFault(nullptr);
    EXPECT_TRUE(keyExists);
    EXPECT_TRUE(valueExists);
    EXPECT_EQ(read, QStringLiteral("default"));
}

TEST_F(RegistryTools, KeyAndValueNamesEnumerate)
{
    TvexaRegistry reg;
    for (const char *sub : {"Software\\Names\\beta", "Software\\Names\\Alpha"})
        ASSERT_TRUE(reg.CreateKey(QString::fromLatin1(sub)));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), false));
    // Without a leading backslash the name is looked up below the current key, which gives
    // Software\Names.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Names"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Names"));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Second"), 2));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("First"), 1));
    QStringList names;
    reg.GetKeyNames(names);
    // Keys come in sorted order although "beta" was created first; the values below keep the order
    // in which they were written.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    // The list is replaced, not extended: the key names from the call before are gone.
    // ReadMultiString, by contrast, appends.
    reg.GetValueNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Second"), QStringLiteral("First")}));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("ALPHA")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Gamma")));
}
