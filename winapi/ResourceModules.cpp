#include "ResourceModules.h"

#include "ResourceFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QResource>

namespace winapi {

namespace {

struct Module
{
    QString file;
    // The checked bytes Qt reads the module from: a copy of our own, so nobody can
    // change the file between the check and the lookups.
    QByteArray data;
};

struct Registry
{
    QMutex mutex;
    QHash<HMODULE, Module> modules;
    HMODULE next = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString mountPoint(HMODULE module) { return QStringLiteral("/module/%1").arg(module); }

const uchar *rccData(const QByteArray &bytes) { return reinterpret_cast<const uchar *>(bytes.constData()); }

// The file's bytes when they form a sound resource file; a damaged file is a module
// that cannot be loaded, never one that fails later inside a lookup. The size is
// weighed before reading, so a file too large for a module is never read, and no
// more than the size weighed is read.
std::optional<QByteArray> readSoundResourceFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || quint64(file.size()) > kResourceModuleLimit)
        return std::nullopt;
    const QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError || !resourceFileDamage(bytes).isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

HMODULE LoadResourceModule(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
        return 0;
    std::optional<QByteArray> data = readSoundResourceFile(absolute);
    if (!data)
        return 0;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const HMODULE module = r.next;
    if (!QResource::registerResource(rccData(*data), mountPoint(module)))
        return 0;
    ++r.next;
    r.modules.insert(module, Module{absolute, std::move(*data)});
    return module;
}

void FreeResourceModule(HMODULE module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.modules.constFind(module);
    if (it == r.modules.constEnd())
        return;
    QResource::unregisterResource(rccData(it->data), mountPoint(module));
    r.modules.erase(it);
}

QString ResourceModuleFileName(HMODULE module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.modules.constFind(module);
    return it == r.modules.constEnd() ? QString() : it->file;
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
