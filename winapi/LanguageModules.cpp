#include "LanguageModules.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMutex>
#include <QTranslator>

#include <map>
#include <memory>

namespace winapi {

namespace {

// Apart from the handles of resource modules, so one handle never means both.
constexpr HMODULE kFirstHandle = HMODULE(1) << 30;

struct Modules
{
    QMutex mutex;
    std::map<HMODULE, std::unique_ptr<QTranslator>> loaded;
    HMODULE current = 0;
    HMODULE next = kFirstHandle;
};

Modules &modules()
{
    static Modules m;
    return m;
}

} // namespace

HMODULE LoadLanguageModule(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    auto translator = std::make_unique<QTranslator>();
    // The exact file only: no language suffixes or ".qm" are tried behind our back.
    if (!translator->load(QFileInfo(path).fileName(), QFileInfo(path).absolutePath(), QStringLiteral("\x01"),
                          QStringLiteral("\x01")))
        return 0;
    Modules &m = modules();
    QMutexLocker lock(&m.mutex);
    const HMODULE handle = m.next++;
    m.loaded.emplace(handle, std::move(translator));
    return handle;
}

void SetLanguageModule(HMODULE module)
{
    Modules &m = modules();
    std::unique_ptr<QTranslator> previous;
    QTranslator *next = nullptr;
    {
        QMutexLocker lock(&m.mutex);
        if (module == m.current)
            return;
        if (module && !m.loaded.count(module))
            return;
        if (m.current) {
            previous = std::move(m.loaded[m.current]);
            m.loaded.erase(m.current);
        }
        m.current = module;
        if (module)
            next = m.loaded[module].get();
    }
    if (previous)
        QCoreApplication::removeTranslator(previous.get());
    if (next)
        QCoreApplication::installTranslator(next);
}

void RetranslateForms()
{
    // Changing the translators posts a language-change event to every window;
    // deliver them now rather than on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

HMODULE CurrentLanguageModule()
{
    Modules &m = modules();
    QMutexLocker lock(&m.mutex);
    return m.current;
}

void FreeLanguageModule(HMODULE module)
{
    Modules &m = modules();
    QMutexLocker lock(&m.mutex);
    if (module != m.current)
        m.loaded.erase(module);
}

} // namespace winapi
