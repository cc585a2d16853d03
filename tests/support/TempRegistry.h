// A registry store of its own for one test: the store moves into a temporary folder
// for the object's lifetime and is closed before and after, so no test sees another's
// keys or the machine's.
#pragma once

#include "RegistryStore.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

class TempRegistry
{
public:
    TempRegistry() : FFormer(qgetenv("DISPERSA_REGISTRY_DIR")), FHadFormer(qEnvironmentVariableIsSet("DISPERSA_REGISTRY_DIR"))
    {
        qputenv("DISPERSA_REGISTRY_DIR", FDir.path().toLocal8Bit());
        winapi::closeRegistryStore();
    }
    ~TempRegistry()
    {
        winapi::closeRegistryStore();
        if (FHadFormer)
            qputenv("DISPERSA_REGISTRY_DIR", FFormer);
        else
            qunsetenv("DISPERSA_REGISTRY_DIR");
    }
    TempRegistry(const TempRegistry &) = delete;
    TempRegistry &operator=(const TempRegistry &) = delete;

    QString path() const { return FDir.path(); }

    // Makes ROOT read-only for this user, root included, as HKEY_LOCAL_MACHINE is for a
    // standard user on Windows: its database file grants nobody write access.
    void makeReadOnly(HKEY root)
    {
        HKEY key = 0;
        RegCreateKeyExW(root, QStringLiteral("SOFTWARE"), 0, KEY_ALL_ACCESS, &key);
        RegCloseKey(key);
        winapi::closeRegistryStore();
        QFile::setPermissions(winapi::registryStoreFile(root), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }

private:
    QTemporaryDir FDir;
    QByteArray FFormer;
    bool FHadFormer;
};

} // namespace testsupport
