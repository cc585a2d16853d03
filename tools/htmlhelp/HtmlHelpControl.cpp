#include "HtmlHelpControl.h"

#include "HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <vector>

namespace htmlhelp {

namespace {

// The open help windows. Held through a pointer the unload handler frees, so the list
// does not depend on the order in which the library's static objects are destroyed.
std::vector<QPointer<HelpWindow>> *gWindows = nullptr;

std::vector<QPointer<HelpWindow>> &windows()
{
    if (!gWindows)
        gWindows = new std::vector<QPointer<HelpWindow>>;
    return *gWindows;
}

void closeAll()
{
    if (!gWindows)
        return;
    // Deleted at once, not later: no event of ours may be left for a library that is
    // about to be unloaded.
    for (const QPointer<HelpWindow> &window : std::exchange(*gWindows, {}))
        delete window.data();
}

// The library's code leaves with it: no window of ours may outlive the unloading.
__attribute__((destructor)) void closeAllAtUnload()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        closeAll();
    delete gWindows;
    gWindows = nullptr;
}

QString textOf(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

struct Request
{
    QString file;
    QString topic;
};

// "<help file>", or for a command that takes a topic "<help file> ::/<topic>". A
// folder name may hold "::" too, so only the last "::/" separates a topic, and only
// where one is taken.
Request parse(const QString &text, unsigned command)
{
    const qsizetype separator = command == DisplayTopic ? text.lastIndexOf(QStringLiteral("::/")) : -1;
    if (separator < 0)
        return {text.trimmed(), QString()};
    return {text.left(separator).trimmed(), text.mid(separator + 2).trimmed()};
}

QString keyOf(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The window of FILE, opened when there is none; null when the file cannot be read.
HelpWindow *windowFor(const QString &file)
{
    auto &open = windows();
    std::erase_if(open, [](const QPointer<HelpWindow> &w) { return w.isNull(); });
    const QString key = keyOf(file);
    for (const QPointer<HelpWindow> &window : open) {
        if (keyOf(window->file().path()) == key)
            return window.data();
    }
    try {
        auto *window = new HelpWindow(std::make_unique<ChmFile>(file));
        open.emplace_back(window);
        return window;
    } catch (const ChmError &) {
        return nullptr;
    }
}

void *present(HelpWindow *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void *run(const QString &fileText, unsigned command, std::uintptr_t data)
{
    if (command == CloseAll) {
        closeAll();
        return nullptr;
    }
    const Request request = parse(fileText, command);
    if (request.file.isEmpty())
        return nullptr;
    switch (command) {
    case DisplayTopic: {
        if (!request.topic.isEmpty()) {
            // Only a topic the file holds opens a window.
            if (!ChmFile(request.file).contains(request.topic))
                return nullptr;
        }
        HelpWindow *window = windowFor(request.file);
        if (!window)
            return nullptr;
        if (request.topic.isEmpty())
            window->showDefaultTopic();
        else
            window->showTopic(request.topic);
        return present(window);
    }
    case DisplayToc:
    case DisplayIndex: {
        HelpWindow *window = windowFor(request.file);
        if (!window)
            return nullptr;
        if (command == DisplayToc)
            window->showContents();
        else
            window->showIndex(textOf(reinterpret_cast<const char16_t *>(data)));
        window->showDefaultTopic();
        return present(window);
    }
    case HelpContext: {
        const auto topic = ChmFile(request.file).contextTopic(quint32(data));
        if (!topic)
            return nullptr;
        HelpWindow *window = windowFor(request.file);
        if (!window || !window->showTopic(*topic))
            return nullptr;
        return present(window);
    }
    default:
        return nullptr;
    }
}

} // namespace

} // namespace htmlhelp

extern "C" void *HtmlHelpW(void *, const char16_t *file, unsigned command, std::uintptr_t data)
{
    // Widgets need the program's QApplication; nothing may escape into the caller.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    try {
        return htmlhelp::run(htmlhelp::textOf(file), command, data);
    } catch (const htmlhelp::ChmError &) {
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}
