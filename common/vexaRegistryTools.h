// The maker's registry object: views, rights given at creation, read-only opening
// with falling rights, multi-string and raw typed values, whole-tree deletion, and
// writers that answer success; plus one-call reads and existence tests.
#pragma once

#include "Registry.h"

#include <QString>
#include <QStringList>

// Value kinds; each ordinal equals the registry's type number where one exists.
enum TRegDataTypeEx : quint8 {
    erdUnknown = 0,
    erdString = 1,
    erdExpandString = 2,
    erdBinary = 3,
    erdInteger = 4,
    erdPlaceholder5,
    erdPlaceholder6,
    erdMultiString = 7,
    erdPlaceholder8,
    erdPlaceholder9,
    erdPlaceholder10,
    erdInt64 = 11,
    erdBoolean = 12,
};

struct TRegDataInfoEx
{
    TRegDataTypeEx RegData = erdUnknown;
    qint32 DataSize = 0;
};

// Its methods replace the base class's methods of the same names.
class TvexaRegistry : public TRegistry
{
public:
    TvexaRegistry() = default;
    TvexaRegistry(REGSAM Access, bool _64BitView);
    explicit TvexaRegistry(bool _64BitView);

    // None of these raises; each answers whether it succeeded.
    bool OpenKey(const QString &Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString &Key);
    bool CreateKey(const QString &Key);
    bool KeyExists(const QString &Key);
    // Deletes the key with every sub-key; a predefined root is never deleted.
    bool DeleteKey(const QString &Key);
    void GetKeyNames(QStringList &Strings);
    void GetValueNames(QStringList &Strings);

    // Raises ERegistryException "Invalid data type for '<name>'" for a value that is
    // not a string; a missing or unreadable value is empty.
    QString ReadString(const QString &Name);
    bool WriteString(const QString &Name, const QString &Value);
    bool WriteExpandString(const QString &Name, const QString &Value);
    bool WriteInteger(const QString &Name, qint32 Value);
    bool WriteBinaryData(const QString &Name, const void *Buffer, int BufSize);
    bool WriteMultiString(const QString &AValueName, const QStringList &Strings);
    // Appends the strings of a multi-string value to STRINGS; the first empty string
    // ends the list and is itself appended.
    bool ReadMultiString(const QString &ValueName, QStringList *Strings);

    // Raw writes with the registry type DATATYPE; erdBoolean takes a bool from
    // BUFFER and stores it as a 4-byte integer value.
    bool PutDataEx(const QString &Name, const void *Buffer, DWORD BufSize, TRegDataTypeEx DataType);
    bool PutDataExW(const QString &Name, const void *Buffer, DWORD BufSize, TRegDataTypeEx DataType);
    // Raw reads; DATATYPE receives the registry type number.
    bool GetDataEx(const QString &Name, void *Buffer, DWORD BufSize, DWORD &DataType);
    bool GetDataExW(const QString &Name, void *Buffer, DWORD BufSize, DWORD &DataType);
    bool GetDataInfoEx(const QString &AName, TRegDataInfoEx &Value);
    bool GetDataInfoExW(const QString &AName, TRegDataInfoEx &Value);
    qint32 GetDataSizeEx(const QString &AName);
    qint32 GetDataSizeExW(const QString &AName);
    TRegDataTypeEx GetDataTypeEx(const QString &AName);

private:
    bool deleteKeyIn(HKEY base, const QString &name);

    // Options of every open or create; nothing sets them, and creation needs them 0.
    DWORD FOptions = 0;
};

// The text of a string value, or DEFAULT when the key does not open, the value is
// missing or not a string, or anything raises.
QString ReadRegString(const QString &Key, const QString &Name, HKEY RootKey, const QString &Default = QString(),
                      bool _64BitView = false);
// Whether the key opens for reading; true as well when the test itself raises.
bool RegKeyExists(HKEY RootKey, const QString &Key, bool _64BitView = false);
// Whether the key opens for reading and holds the value; true as well when the test
// itself raises.
bool RegValueExists(HKEY RootKey, const QString &Key, const QString &Name, bool _64BitView = false);

namespace common {

// The registry's view-aware key deletion, bound at start-up; null where the system
// lacks it, and then deletion ignores the view.
using RegDeleteKeyExProc = LONG (*)(HKEY, const QString &, REGSAM, DWORD);
extern RegDeleteKeyExProc RegDeleteKeyExBound;
void bindRegDeleteKeyEx();

} // namespace common
