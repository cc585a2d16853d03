// The registry: keys and typed values below predefined roots, with the calls the
// program was written against. Each root lives in its own SQLite database, so every
// call that writes is one atomic transaction and several processes can share a root.
// Calls on one root take turns; calls on different roots never wait for each other,
// so a root that another process holds locked stalls only the calls on that root.
//
// Where the databases live: HKEY_CURRENT_USER in the user's configuration folder,
// every other root in a machine-wide folder that only root may write; the variable
// DISPERSA_REGISTRY_DIR moves the whole store into one folder.
//
// The process behaves as a 32-bit program on 64-bit Windows: its default view of
// HKEY_LOCAL_MACHINE\SOFTWARE is SOFTWARE\WOW6432Node; KEY_WOW64_64KEY reaches the
// key itself.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

using HKEY = quintptr;
using DWORD = quint32;
using LONG = qint32;
using REGSAM = DWORD;
using BYTE = quint8;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_KEY_DELETED = 1018;

// A sub-key name may start with nothing but a component (one that starts with '\'
// answers ERROR_BAD_PATHNAME); components are separated by '\'. Names of keys and
// values compare without regard to letter case.
LONG RegOpenKeyExW(HKEY key, const QString &subKey, DWORD options, REGSAM samDesired, HKEY *result);
LONG RegCreateKeyExW(HKEY key, const QString &subKey, DWORD options, REGSAM samDesired, HKEY *result,
                     DWORD *disposition = nullptr);
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);
// DATA may be null to ask for the size only; a buffer too small answers
// ERROR_MORE_DATA with the needed size in *cbData.
LONG RegQueryValueExW(HKEY key, const QString &valueName, DWORD *type, BYTE *data, DWORD *cbData);
LONG RegSetValueExW(HKEY key, const QString &valueName, DWORD type, const BYTE *data, DWORD cbData);
LONG RegDeleteValueW(HKEY key, const QString &valueName);
// Deletes a key that has no sub-keys, in the process's default view.
LONG RegDeleteKeyW(HKEY key, const QString &subKey);
// Deletes a key that has no sub-keys, in the view named by samDesired.
LONG RegDeleteKeyExW(HKEY key, const QString &subKey, REGSAM samDesired, DWORD reserved);
// Sub-keys enumerate in name order, values in the order they were first written.
LONG RegEnumKeyExW(HKEY key, DWORD index, QString *name);
LONG RegEnumValueW(HKEY key, DWORD index, QString *name, DWORD *type = nullptr, DWORD *cbData = nullptr);
LONG RegQueryInfoKeyW(HKEY key, DWORD *subKeys, DWORD *maxSubKeyLen, DWORD *values, DWORD *maxValueNameLen,
                      DWORD *maxValueLen);

namespace winapi {

// Stand-in for a key's security descriptor: the rights the user is granted on the
// key SUBKEY below KEY (every right when never set); KEY_WOW64_64KEY in GRANTED picks
// the 64-bit view. A root whose database the user may not write grants no right that
// changes anything, whatever the key says.
LONG RegSetKeyAccess(HKEY key, const QString &subKey, REGSAM granted);

// The folder of the databases of ROOT, and the database file itself.
QString registryStoreDir(HKEY root);
QString registryStoreFile(HKEY root);

// Closes every database and forgets every open handle; the next call opens the
// databases afresh (tests move the store between cases).
void closeRegistryStore();

// A function called at the start of every registry call with the call's name; it may
// raise to let tests see how callers cope with a registry that fails.
void setRegistryFault(std::function<void(const char *call)> fault);

// A function called, on the waiting thread, each time a call finds ROOT locked by
// another connection and is about to wait DELAYMS for it; tests learn so that a call
// is waiting, and how long it means to wait in all.
void setRegistryWaitObserver(std::function<void(HKEY root, int delayMs)> observer);

// How long one registry call waits in all for another process's lock on its root
// before it gives up (20 s; a negative value restores that); answers the former
// value. Tests shorten it. Once a call has waited so long and still met the lock,
// later calls on that root try once without waiting, until a call on it is let
// through every lock it meets (whatever the registry answers it); the next call then
// has the whole time again. A call takes the value in force when it starts.
int setRegistryBusyTimeout(int milliseconds);

} // namespace winapi
