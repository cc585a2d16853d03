/*
 * Wraps the registry calls in an object that owns at most one open key. Names passed to OpenKey
 * resolve against the root or the current key, and the value methods then work on the key it made
 * current. Typed reads and writes go through GetData and PutData, which turn a failed call into an
 * exception, while the query methods report failure in their result. A key should be opened before
 * its values are used.
 */
#include "Registry.h"

#include "SysUtils.h"

#include <QByteArray>

namespace {

[[noreturn]] void raiseFor(const char *format, const QString &name)
{
    throw ERegistryException(QString::fromLatin1(format).arg(name));
}

// Any kind outside the four named ones is written as REG_NONE, which DataTypeToRegData turns back
// into rdUnknown.
DWORD regDataToType(TRegDataType value)
{
    switch (value) {
    case rdString: return REG_SZ;
    case rdExpandString: return REG_EXPAND_SZ;
    case rdInteger: return REG_DWORD;
    case rdBinary: return REG_BINARY;
    default: return REG_NONE;
    }
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

bool TRegistry::IsPredefinedKey(HKEY Key)
{
    return Key == HKEY_CLASSES_ROOT || Key == HKEY_CURRENT_USER || Key == HKEY_LOCAL_MACHINE
        || Key == HKEY_USERS || Key == HKEY_CURRENT_CONFIG;
}

void TRegistry::SetRootKey(HKEY Value)
{
    // Setting the same root again leaves the current key open.
    if (Value == FRootKey)
        return;
    CloseKey();
    FRootKey = Value;
}

// Zeroing the handle makes a second call do nothing, so SetRootKey, ChangeKey and the destructor
// can all call this without checking first.
void TRegistry::CloseKey()
{
    if (FCurrentKey) {
        RegCloseKey(FCurrentKey);
        FCurrentKey = 0;
        FCurrentPath.clear();
    }
}

HKEY TRegistry::GetBaseKey(bool Relative) const
{
    return (FCurrentKey == 0 || !Relative) ? FRootKey : FCurrentKey;
}

QString TRegistry::KeyBelowBase(const QString &Key, bool &Relative)
{
    Relative = IsRelative(Key);
    // Only the first backslash goes: "\Software\App" becomes "Software\App" with Relative false.
    return Relative ? Key : Key.mid(1);
}

void TRegistry::ChangeKey(HKEY Value, const QString &Path)
{
    CloseKey();
    FCurrentKey = Value;
    FCurrentPath = Path;
}

// The new key is opened before ChangeKey closes the old one, because a relative name needs the old
// key as its base. On failure the current key and path stay as they were.
bool TRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    bool relative = true;
    QString s = KeyBelowBase(Key, relative);
    HKEY opened = 0;
    // An empty name is opened, not created, even with CanCreate: it means the base key itself.
    const bool ok = (!CanCreate || s.isEmpty())
        ? RegOpenKeyExW(GetBaseKey(relative), s, 0, FAccess, &opened) == ERROR_SUCCESS
        : RegCreateKeyExW(GetBaseKey(relative), s, REG_OPTION_NON_VOLATILE, FAccess, &opened) == ERROR_SUCCESS;
    if (ok) {
        // With "Software\App" current, opening "Recent" gives the path "Software\App\Recent",
        // while "\Other" gives just "Other".
        if (FCurrentKey != 0 && relative)
            s = FCurrentPath + u'\\' + s;
        ChangeKey(opened, s);
    }
    return ok;
}

TRegDataType TRegistry::DataTypeToRegData(DWORD Value)
{
    switch (Value) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

bool TRegistry::GetDataInfo(const QString &ValueName, TRegDataInfo &Value)
{
    Value = TRegDataInfo{};
    DWORD type = 0;
    DWORD size = 0;
    // A null buffer asks for the type and size alone, without copying the data.
    if (RegQueryValueExW(FCurrentKey, ValueName, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    Value.RegData = DataTypeToRegData(type);
    Value.DataSize = int(size);
    return true;
}

bool TRegistry::ValueExists(const QString &Name)
{
    TRegDataInfo info;
    return GetDataInfo(Name, info);
}

bool TRegistry::DeleteValue(const QString &Name)
{
    return RegDeleteValueW(FCurrentKey, Name) == ERROR_SUCCESS;
}

int TRegistry::GetDataSize(const QString &ValueName)
{
    TRegDataInfo info;
    // -1 tells a missing value from an existing one that holds 0 bytes.
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const QString &ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

void TRegistry::PutData(const QString &Name, const void *Buffer, int BufSize, TRegDataType RegData)
{
    if (RegSetValueExW(FCurrentKey, Name, regDataToType(RegData), static_cast<const BYTE *>(Buffer),
                       DWORD(qMax(BufSize, 0)))
        != ERROR_SUCCESS)
        raiseFor("Failed to set data for '%1'", Name);
}

int TRegistry::GetData(const QString &Name, void *Buffer, int BufSize, TRegDataType &RegData)
{
    DWORD type = 0;
    // The size goes in as the buffer's capacity and comes back as the number of bytes the value
    // holds.
    DWORD size = DWORD(qMax(BufSize, 0));
    if (RegQueryValueExW(FCurrentKey, Name, &type, static_cast<BYTE *>(Buffer), &size) != ERROR_SUCCESS)
        raiseFor("Failed to get data for '%1'", Name);
    RegData = DataTypeToRegData(type);
    return int(size);
}

QString TRegistry::ReadString(const QString &Name)
{
    const int len = GetDataSize(Name);
    // A missing value and one without data both give an empty string, and neither reaches the type
    // check below.
    if (len <= 0)
        return {};
    QByteArray bytes(len, '\0');
    TRegDataType type = rdUnknown;
    GetData(Name, bytes.data(), len, type);
    if (type != rdString && type != rdExpandString)
        raiseFor("Invalid data type for '%1'", Name);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), len / 2);
    // The stored terminator counts in the length: "ab" takes 6 bytes, which makes 3 characters,
    // and cutting at the nul leaves 2.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

void TRegistry::WriteString(const QString &Name, const QString &Value)
{
    PutData(Name, Value.utf16(), int((Value.size() + 1) * 2), rdString);
}

int TRegistry::ReadInteger(const QString &Name)
{
    qint32 value = 0;
    TRegDataType type = rdUnknown;
    GetData(Name, &value, sizeof value, type);
    // The type is known only after the read, so a short value of another kind raises here instead
    // of passing its bytes off as a number.
    if (type != rdInteger)
        raiseFor("Invalid data type for '%1'", Name);
    return value;
}

void TRegistry::WriteInteger(const QString &Name, qint32 Value)
{
    PutData(Name, &Value, sizeof Value, rdInteger);
}

int TRegistry::ReadBinaryData(const QString &Name, void *Buffer, int BufSize)
{
    TRegDataInfo info;
    // Asking first makes a missing value return 0 bytes, where GetData would raise.
    if (!GetDataInfo(Name, info))
        return 0;
    if (info.RegData != rdBinary && info.RegData != rdUnknown)
        raiseFor("Invalid data type for '%1'", Name);
    // A value larger than the buffer raises before anything is copied; a smaller one fills only
    // its own length, which is the result.
    if (info.DataSize > BufSize)
        raiseFor("Failed to get data for '%1'", Name);
    TRegDataType type = rdUnknown;
    return GetData(Name, Buffer, info.DataSize, type);
}

void TRegistry::WriteBinaryData(const QString &Name, const void *Buffer, int BufSize)
{
    PutData(Name, Buffer, BufSize, rdBinary);
}
