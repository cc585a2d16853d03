// The class library's registry object: a root key, a current key and its path, and
// typed reads and writes on the current key, over the registry calls.
#pragma once

#include "RegistryStore.h"

#include <QString>
#include <QStringList>

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo
{
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry
{
public:
    TRegistry();
    explicit TRegistry(REGSAM AAccess);
    virtual ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    HKEY CurrentKey() const { return FCurrentKey; }
    const QString &CurrentPath() const { return FCurrentPath; }
    HKEY RootKey() const { return FRootKey; }
    // Changing the root closes the current key.
    void SetRootKey(HKEY Value);
    REGSAM Access() const { return FAccess; }
    void SetAccess(REGSAM Value) { FAccess = Value; }

    void CloseKey();
    // A name starting with '\' is taken from the root key; any other name is relative
    // to the current key when one is open.
    bool OpenKey(const QString &Key, bool CanCreate);
    bool ValueExists(const QString &Name);
    bool DeleteValue(const QString &Name);
    bool GetDataInfo(const QString &ValueName, TRegDataInfo &Value);
    int GetDataSize(const QString &ValueName);
    TRegDataType GetDataType(const QString &ValueName);

    // The readers raise ERegistryException for a value of another kind or one that
    // cannot be read; the writers raise when the value cannot be written.
    QString ReadString(const QString &Name);
    void WriteString(const QString &Name, const QString &Value);
    int ReadInteger(const QString &Name);
    void WriteInteger(const QString &Name, qint32 Value);
    int ReadBinaryData(const QString &Name, void *Buffer, int BufSize);
    void WriteBinaryData(const QString &Name, const void *Buffer, int BufSize);

    static bool IsRelative(const QString &Key) { return !Key.startsWith(u'\\'); }
    static bool IsPredefinedKey(HKEY Key);

protected:
    HKEY GetBaseKey(bool Relative) const;
    // KEY without the leading '\' that makes it start from the root; RELATIVE tells
    // which it was.
    static QString KeyBelowBase(const QString &Key, bool &Relative);
    // Closes the current key and makes VALUE current with PATH.
    void ChangeKey(HKEY Value, const QString &Path);
    void PutData(const QString &Name, const void *Buffer, int BufSize, TRegDataType RegData);
    int GetData(const QString &Name, void *Buffer, int BufSize, TRegDataType &RegData);
    static TRegDataType DataTypeToRegData(DWORD Value);

    HKEY FCurrentKey = 0;
    HKEY FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath;
    REGSAM FAccess = KEY_ALL_ACCESS;
};
