#include "ResourceModules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QResource>

namespace winapi {

namespace {

struct Registry
{
    QMutex mutex;
    QHash<HMODULE, QString> files; // handle -> the .rcc file registered for it
    HMODULE next = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString mountPoint(HMODULE module) { return QStringLiteral("/module/%1").arg(module); }

} // namespace

HMODULE LoadResourceModule(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
        return 0;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const HMODULE module = r.next;
    if (!QResource::registerResource(absolute, mountPoint(module)))
        return 0;
    ++r.next;
    r.files.insert(module, absolute);
    return module;
}

void FreeResourceModule(HMODULE module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.files.constFind(module);
    if (it == r.files.constEnd())
        return;
    QResource::unregisterResource(it.value(), mountPoint(module));
    r.files.erase(it);
}

QString ResourceModuleFileName(HMODULE module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.files.value(module);
}

QString resourcePath(HMODULE module, const QString &type, const QString &name)
{
    const QString root = module == 0 ? QStringLiteral(":/app") : u':' + mountPoint(module);
    return QStringLiteral("%1/%2/%3").arg(root, type.toUpper(), name.toUpper());
}

bool resourceExists(HMODULE module, const QString &type, const QString &name)
{
    if (module != 0 && ResourceModuleFileName(module).isEmpty())
        return false;
    return QFileInfo(resourcePath(module, type, name)).isFile();
}

std::optional<QByteArray> findResource(HMODULE module, const QString &type, const QString &name)
{
    if (!resourceExists(module, type, name))
        return std::nullopt;
    QFile file(resourcePath(module, type, name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace winapi
