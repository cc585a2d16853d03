/*
 * Opens, reads, writes, lists and deletes registry keys and values on top of TRegistry. A
 * successful OpenKey or OpenKeyReadOnly makes the new handle the current key, and the value
 * methods and name lists then work on FCurrentKey, so an open must come first. The rights and the
 * 64-bit view chosen at construction live in FAccess and go into the later opens. The free
 * functions at the end each build a short-lived object, set its root, open the key read-only and
 * turn anything raised into a fallback answer.
 */
#include "vexaRegistryTools.h"

#include "SysUtils.h"

#include <QByteArray>

#include <cstring>

namespace common {

RegDeleteKeyExProc RegDeleteKeyExBound = nullptr;

// Until this has run, deleteKeyIn falls back to the deletion call that takes no view.
void bindRegDeleteKeyEx()
{
    RegDeleteKeyExBound = &::RegDeleteKeyExW;
}

} // namespace common

namespace {

// The rights without change notification: standard read rights, query value and
// enumerate sub-keys.
constexpr REGSAM kReadWithoutNotify = 0x20009;

// Cuts code units up to U+0020 at both ends, NUL included, which is how ReadString loses the
// stored terminator. Text made only of such units becomes empty; a NUL between other characters
// stays.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// The cast works because the ordinals equal the registry's type numbers. Listing the accepted
// types keeps the placeholders from getting out, and keeps a registry type 12 from passing for
// erdBoolean.
TRegDataTypeEx kindOf(DWORD type)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_DWORD:
    case REG_MULTI_SZ:
    case REG_QWORD:
        return TRegDataTypeEx(type);
    default:
        return erdUnknown;
    }
}

QByteArray withTerminator(const QString &value)
{
    // utf16() ends its text with a NUL, so one unit more than size() may be copied: "abc" gives 4
    // units, 8 bytes.
    return QByteArray(reinterpret_cast<const char *>(value.utf16()), (value.size() + 1) * 2);
}

} // namespace

// Without _64BitView no view flag is added to Access; deleteKeyIn then passes the 32-bit flag.
TvexaRegistry::TvexaRegistry(REGSAM Access, bool _64BitView)
    : TRegistry(_64BitView ? Access | KEY_WOW64_64KEY : Access)
{
}

TvexaRegistry::TvexaRegistry(bool _64BitView) : TvexaRegistry(KEY_ALL_ACCESS, _64BitView) {}

// The current key changes only after the open has succeeded, so a failure leaves it as it was. An
// empty name is never created, only opened.
bool TvexaRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    HKEY opened = 0;
    const LONG err = (CanCreate && !s.isEmpty())
        ? RegCreateKeyExW(GetBaseKey(relative), s, FOptions, FAccess, &opened)
        : RegOpenKeyExW(GetBaseKey(relative), s, FOptions, FAccess, &opened);
    if (err != ERROR_SUCCESS)
        return false;
    // A relative name extends the current path: with "A\B" current, "C" becomes "A\B\C". This
    // needs the former FCurrentPath, so it comes before ChangeKey.
    if (FCurrentKey != 0 && relative)
        s = FCurrentPath + u'\\' + s;
    ChangeKey(opened, s);
    return true;
}

// Tries three sets of rights, from widest to narrowest, and keeps the first that opens. KEY_READ
// is 0x20019; the second set, 0x20009, lacks only the notify right 0x10 of it, and the third
// allows reading values but not listing sub-keys. Any error leads to the next attempt, so a
// missing key is tried three times before the answer is false.
bool TvexaRegistry::OpenKeyReadOnly(const QString &Key)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    // The falling attempts keep the object's view: without it a 64-bit object would
    // open a different key, the 32-bit one of the same name.
    const REGSAM view = FAccess & KEY_WOW64_RES;
    const REGSAM attempts[] = {FAccess | KEY_READ, kReadWithoutNotify | view, KEY_QUERY_VALUE | view};
    for (REGSAM rights : attempts) {
        HKEY opened = 0;
        if (RegOpenKeyExW(GetBaseKey(relative), s, FOptions, rights, &opened) != ERROR_SUCCESS)
            continue;
        // The rights that worked are added to FAccess, so later opens ask for them too.
        FAccess |= rights;
        // The name is extended only on the way out; the attempts before it all need the name below
        // the base key.
        if (FCurrentKey != 0 && relative)
            s = FCurrentPath + u'\\' + s;
        ChangeKey(opened, s);
        return true;
    }
    return false;
}

// Asks for full rights whatever the object was created with, and closes the handle at once, so the
// current key stays. A key that is already there also answers true.
bool TvexaRegistry::CreateKey(const QString &Key)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    HKEY created = 0;
    if (RegCreateKeyExW(GetBaseKey(relative), s, FOptions, FAccess | KEY_ALL_ACCESS, &created) != ERROR_SUCCESS)
        return false;
    RegCloseKey(created);
    return true;
}

// Existence is tested by opening, so a key that refuses read rights answers false.
bool TvexaRegistry::KeyExists(const QString &Key)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    HKEY opened = 0;
    if (RegOpenKeyExW(GetBaseKey(relative), s, FOptions, FAccess | KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The answer is that of removing the named key itself, so a missing key gives false.
bool TvexaRegistry::DeleteKey(const QString &Key)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    const HKEY base = GetBaseKey(relative);
    // An empty name below a root would empty the whole root before failing to
    // delete it, so it is refused as well as a root that is the current key.
    if (s.isEmpty() && (IsPredefinedKey(FCurrentKey) || IsPredefinedKey(base)))
        return false;
    return deleteKeyIn(base, s);
}

// Deletes depth first, because the registry refuses to delete a key that still has sub-keys. A
// child's failure is not reported here: the child stays, and the deletion of its parent then
// fails. The deletion is attempted even if the key could not be opened.
bool TvexaRegistry::deleteKeyIn(HKEY base, const QString &name)
{
    HKEY opened = 0;
    if (RegOpenKeyExW(base, name, FOptions, FAccess, &opened) == ERROR_SUCCESS) {
        const HKEY former = FCurrentKey;
        FCurrentKey = opened;
        DWORD count = 0;
        if (RegQueryInfoKeyW(opened, &count, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            // Counts down because each deletion moves the later sub-keys forward. With three
            // sub-keys the indices are 2, 1, 0; counting up, deleting 0 would move the second one
            // to 0 and index 1 would miss it.
            for (DWORD i = count; i-- > 0;) {
                QString child;
                // An empty name would reopen this same key and recurse without end.
                if (RegEnumKeyExW(opened, i, &child) == ERROR_SUCCESS && !child.isEmpty())
                    deleteKeyIn(opened, child);
            }
        }
        // Restored before the handle is closed, so that FCurrentKey is not left on a closed key.
        FCurrentKey = former;
        RegCloseKey(opened);
    }
    // The handle is closed by now; a deleted key would otherwise linger until its last handle
    // goes.
    const LONG err = common::RegDeleteKeyExBound
        ? common::RegDeleteKeyExBound(base, name, (FAccess & KEY_WOW64_64KEY) ? KEY_WOW64_64KEY : KEY_WOW64_32KEY, 0)
        : RegDeleteKeyW(base, name);
    return err == ERROR_SUCCESS;
}

void TvexaRegistry::GetKeyNames(QStringList &Strings)
{
    // Cleared before the query, so a failure leaves an empty list rather than the caller's old
    // names. A name that cannot be read is skipped.
    Strings.clear();
    DWORD count = 0;
    if (RegQueryInfoKeyW(FCurrentKey, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; i < count; ++i) {
        QString name;
        if (RegEnumKeyExW(FCurrentKey, i, &name) == ERROR_SUCCESS)
            Strings.append(name);
    }
}

void TvexaRegistry::GetValueNames(QStringList &Strings)
{
    Strings.clear();
    DWORD count = 0;
    if (RegQueryInfoKeyW(FCurrentKey, nullptr, nullptr, &count, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; i < count; ++i) {
        QString name;
        if (RegEnumValueW(FCurrentKey, i, &name) == ERROR_SUCCESS)
            Strings.append(name);
    }
}

// Asks for type and size first, then reads into a buffer of that size. The size test comes before
// the type test, so a value shorter than one UTF-16 unit is empty whatever its type and does not
// raise. Variables in an expandable string are returned unexpanded.
QString TvexaRegistry::ReadString(const QString &Name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(FCurrentKey, Name, &type, nullptr, &size) != ERROR_SUCCESS || size < 2)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
    QByteArray bytes(qsizetype(size), '\0');
    if (RegQueryValueExW(FCurrentKey, Name, &type, reinterpret_cast<BYTE *>(bytes.data()), &size) != ERROR_SUCCESS)
        return {};
    // Halving the byte count drops an odd last byte: 7 bytes give 3 units.
    return trimBlanksAndControls(
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), qsizetype(size / 2)));
}

bool TvexaRegistry::WriteString(const QString &Name, const QString &Value)
{
    const QByteArray data = withTerminator(Value);
    return PutDataEx(Name, data.constData(), DWORD(data.size()), erdString);
}

bool TvexaRegistry::WriteExpandString(const QString &Name, const QString &Value)
{
    const QByteArray data = withTerminator(Value);
    return PutDataEx(Name, data.constData(), DWORD(data.size()), erdExpandString);
}

bool TvexaRegistry::WriteInteger(const QString &Name, qint32 Value)
{
    try {
        // The base class's writer raises on failure; the qualified name is needed, as the plain
        // one would call this method again.
        TRegistry::WriteInteger(Name, Value);
        return true;
    } catch (const ERegistryException &) {
        return false;
    }
}

bool TvexaRegistry::WriteBinaryData(const QString &Name, const void *Buffer, int BufSize)
{
    try {
        TRegistry::WriteBinaryData(Name, Buffer, BufSize);
        return true;
    } catch (const ERegistryException &) {
        return false;
    }
}

bool TvexaRegistry::WriteMultiString(const QString &AValueName, const QStringList &Strings)
{
    // One unit for the closing NUL, plus each string with its own: "ab" and "c" need 1 + 3 + 2 = 6
    // units, 12 bytes. An empty list is a single NUL.
    qsizetype chars = 1;
    for (const QString &s : Strings)
        chars += s.size() + 1;
    // Empty strings are counted but left out, so their room stays as trailing zeros.
    QByteArray data(chars * 2, '\0');
    qsizetype at = 0;
    for (const QString &s : Strings) {
        // An empty string inside the list would read as its end.
        if (s.isEmpty())
            continue;
        std::memcpy(data.data() + at, s.utf16(), size_t(s.size()) * 2);
        // Steps over the terminator too, which the zero fill has already supplied.
        at += (s.size() + 1) * 2;
    }
    return RegSetValueExW(FCurrentKey, AValueName, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(data.constData()),
                          DWORD(data.size()))
        == ERROR_SUCCESS;
}

bool TvexaRegistry::ReadMultiString(const QString &ValueName, QStringList *Strings)
{
    if (!Strings)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(FCurrentKey, ValueName, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return false;
    QByteArray bytes(qsizetype(size), '\0');
    // The type is tested again because the value may change between the two calls.
    if (RegQueryValueExW(FCurrentKey, ValueName, &type, reinterpret_cast<BYTE *>(bytes.data()), &size)
            != ERROR_SUCCESS
        || type != REG_MULTI_SZ)
        return false;
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), qsizetype(size / 2));
    // For "ab", NUL, "c", NUL, NUL the loop appends "ab", "c" and an empty string, then stops.
    // What STRINGS held before is kept.
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf(QChar(0), at);
        // A last string without terminator runs to the end of the data.
        if (end < 0)
            end = text.size();
        const QString item = text.mid(at, end - at);
        Strings->append(item);
        if (item.isEmpty())
            break;
        at = end + 1;
    }
    return true;
}

bool TvexaRegistry::PutDataEx(const QString &Name, const void *Buffer, DWORD BufSize, TRegDataTypeEx DataType)
{
    if (DataType == erdBoolean) {
        // The caller hands a bool; the registry keeps it as a 4-byte integer, so only
        // the bool itself is read, never four bytes of the caller's memory.
        if (!Buffer)
            return false;
        // Any non-zero byte becomes 1; BufSize plays no part for this kind.
        const qint32 value = *static_cast<const unsigned char *>(Buffer) != 0 ? 1 : 0;
        return RegSetValueExW(FCurrentKey, Name, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value)
            == ERROR_SUCCESS;
    }
    return RegSetValueExW(FCurrentKey, Name, DWORD(DataType), static_cast<const BYTE *>(Buffer), BufSize)
        == ERROR_SUCCESS;
}

bool TvexaRegistry::PutDataExW(const QString &Name, const void *Buffer, DWORD BufSize, TRegDataTypeEx DataType)
{
    return PutDataEx(Name, Buffer, BufSize, DataType);
}

// The size is a local copy, so the caller does not learn how many bytes came. A buffer that is too
// small gives false.
bool TvexaRegistry::GetDataEx(const QString &Name, void *Buffer, DWORD BufSize, DWORD &DataType)
{
    DataType = 0;
    DWORD size = BufSize;
    return RegQueryValueExW(FCurrentKey, Name, &DataType, static_cast<BYTE *>(Buffer), &size) == ERROR_SUCCESS;
}

bool TvexaRegistry::GetDataExW(const QString &Name, void *Buffer, DWORD BufSize, DWORD &DataType)
{
    return GetDataEx(Name, Buffer, BufSize, DataType);
}

// Passing no buffer fetches only type and size. VALUE is reset first, so a failure leaves
// erdUnknown and 0. The size is in bytes and counts a string's stored terminator.
bool TvexaRegistry::GetDataInfoEx(const QString &AName, TRegDataInfoEx &Value)
{
    Value = TRegDataInfoEx{};
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(FCurrentKey, AName, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    Value.RegData = kindOf(type);
    Value.DataSize = qint32(size);
    return true;
}

bool TvexaRegistry::GetDataInfoExW(const QString &AName, TRegDataInfoEx &Value)
{
    return GetDataInfoEx(AName, Value);
}

qint32 TvexaRegistry::GetDataSizeEx(const QString &AName)
{
    // 0 stands for a missing value as well as for one without data.
    TRegDataInfoEx info;
    return GetDataInfoEx(AName, info) ? info.DataSize : 0;
}

qint32 TvexaRegistry::GetDataSizeExW(const QString &AName)
{
    return GetDataSizeEx(AName);
}

TRegDataTypeEx TvexaRegistry::GetDataTypeEx(const QString &AName)
{
    // erdUnknown stands for a missing value as well as for a type that kindOf does not list.
    TRegDataInfoEx info;
    return GetDataInfoEx(AName, info) ? info.RegData : erdUnknown;
}

QString ReadRegString(const QString &Key, const QString &Name, HKEY RootKey, const QString &Default, bool _64BitView)
{
    try {
        TvexaRegistry reg(KEY_READ, _64BitView);
        reg.SetRootKey(RootKey);
        if (reg.OpenKeyReadOnly(Key) && reg.ValueExists(Name)) {
            // The kind is tested first because ReadString raises for other types. A stored empty
            // string is returned as it is, not replaced by DEFAULT.
            const TRegDataTypeEx kind = reg.GetDataTypeEx(Name);
            if (kind == erdString || kind == erdExpandString)
                return reg.ReadString(Name);
        }
    } catch (...) {
    }
    return Default;
}

bool RegKeyExists(HKEY RootKey, const QString &Key, bool _64BitView)
{
    try {
        TvexaRegistry reg(KEY_READ, _64BitView);
        reg.SetRootKey(RootKey);
        return reg.OpenKeyReadOnly(Key);
    } catch (...) {
        return true;
    }
}

bool RegValueExists(HKEY RootKey, const QString &Key, const QString &Name, bool _64BitView)
{
    try {
        TvexaRegistry reg(KEY_READ, _64BitView);
        reg.SetRootKey(RootKey);
        // ValueExists looks in the current key, so the open has to succeed first.
        return reg.OpenKeyReadOnly(Key) && reg.ValueExists(Name);
    } catch (...) {
        return true;
    }
}
