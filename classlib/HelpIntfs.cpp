/*
 * Routes the program's help requests to registered viewers. One manager, created on first use and
 * kept in a shared slot, holds the viewers in registration order; RegisterViewer adds to it, and
 * GetHelpSystem hands out the same object under its request interface. Keyword and contents
 * requests ask every viewer first and may let a selector choose, while context and topic requests
 * go to the first extended viewer that accepts. FinalizeHelpSystem empties the slot and shuts the
 * viewers down, after which the next use starts a new manager.
 */
#include "HelpIntfs.h"

#include "Forms.h"

#include <QApplication>

#include <functional>
#include <vector>

// While this is null, the built-in viewer claims no keyword, topic or context.
std::shared_ptr<IWinHelpTester> WinHelpTester;

namespace classlib {

namespace {

// The class library's own viewer. WinHelp does not exist on this platform, so it
// claims only what the installed tester allows, and even then shows nothing.
class TWinHelpViewer : public ICustomHelpViewer, public IExtendedHelpViewer, public ISpecialWinHelpViewer
{
public:
    QString GetViewerName() override { return QStringLiteral("WinHelp"); }
    int UnderstandsKeyword(const QString &HelpString) override
    {
        return WinHelpTester && WinHelpTester->CanShowALink(HelpString, helpFile()) ? 1 : 0;
    }
    QStringList GetHelpStrings(const QString &HelpString) override
    {
        return WinHelpTester ? WinHelpTester->GetHelpStrings(HelpString) : QStringList();
    }
    // Answering false keeps this viewer out of the choice, so the manager does not call its
    // ShowTableOfContents.
    bool CanShowTableOfContents() override { return false; }
    void ShowTableOfContents() override {}
    void ShowHelp(const QString &) override {}
    void NotifyID(int ViewerID) override { FViewerID = ViewerID; }
    void SoftShutDown() override {}
    void ShutDown() override {}

    bool UnderstandsTopic(const QString &Topic) override
    {
        return WinHelpTester && WinHelpTester->CanShowTopic(Topic, helpFile());
    }
    void DisplayTopic(const QString &) override {}
    // Tests the file named in the request, unlike keywords and topics, which are tested against
    // helpFile().
    bool UnderstandsContext(int ContextID, const QString &HelpFileName) override
    {
        return WinHelpTester && WinHelpTester->CanShowContext(ContextID, HelpFileName);
    }
    void DisplayHelpByContext(int, const QString &) override {}

    bool CallWinHelp(THelpWindowHandle, const QString &, quint32, quintptr) override { return false; }

private:
    // The tester's default file wins over the application's, and an empty answer counts as none.
    // It is looked up on each call, so a changed help file takes effect at once.
    static QString helpFile()
    {
        if (WinHelpTester) {
            const QString file = WinHelpTester->GetDefaultHelpFile();
            if (!file.isEmpty())
                return file;
        }
        return Application->HelpFile();
    }

    int FViewerID = 0;
};

// A viewer's number is its position in FViewers plus one. Single slots are emptied but not erased,
// so numbers stay valid until finish, and each loop has to allow for null slots.
class THelpManager : public IHelpManager, public IHelpSystem
{
public:
    // The size after the push is the new viewer's number, so the first one gets 1.
    int add(std::shared_ptr<ICustomHelpViewer> viewer)
    {
        FViewers.push_back(std::move(viewer));
        return int(FViewers.size());
    }

    // Shuts every viewer down and forgets them and the selector.
    void finish()
    {
        // A viewer may call Release from its ShutDown, so the list is taken first.
        std::vector<std::shared_ptr<ICustomHelpViewer>> viewers;
        // After the swap a Release finds an empty list and does nothing, and the local list keeps
        // the viewers alive until all are shut down.
        viewers.swap(FViewers);
        for (const auto &viewer : viewers) {
            if (viewer)
                viewer->ShutDown();
        }
        FSelector.reset();
    }

    // Answers 0 when no window of the program is active.
    THelpWindowHandle GetHandle() override
    {
        QWidget *window = QApplication::activeWindow();
        return window ? window->winId() : 0;
    }
    QString GetHelpFile() override { return Application->HelpFile(); }
    void Release(int ViewerID) override
    {
        // The slot stays, so every other viewer keeps its place and number.
        if (ViewerID >= 1 && ViewerID <= int(FViewers.size()))
            FViewers[size_t(ViewerID - 1)].reset();
    }

    // The file name is ignored; viewers get only the keyword. pick asks all viewers before it
    // calls the selector, so strings is complete by then and holds nothing from viewers that
    // declined.
    bool ShowHelp(const QString &HelpKeyword, const QString &) override
    {
        QStringList strings;
        const auto viewer = pick(
            [&](ICustomHelpViewer &v) {
                if (v.UnderstandsKeyword(HelpKeyword) <= 0)
                    return false;
                strings += v.GetHelpStrings(HelpKeyword);
                return true;
            },
            [&](IHelpSelector &selector) { return selector.SelectKeyword(strings); });
        if (!viewer)
            return false;
        viewer->ShowHelp(HelpKeyword);
        return true;
    }

    // The first viewer in registration order that accepts is used, and the selector is not asked.
    // dynamic_cast gives null both for a released slot and for a viewer without the extended
    // interface, so one test skips both.
    bool ShowContextHelp(int ContextID, const QString &HelpFileName) override
    {
        for (const auto &viewer : FViewers) {
            auto *extended = dynamic_cast<IExtendedHelpViewer *>(viewer.get());
            if (extended && extended->UnderstandsContext(ContextID, HelpFileName)) {
                extended->DisplayHelpByContext(ContextID, HelpFileName);
                return true;
            }
        }
        return false;
    }

    bool ShowTableOfContents() override
    {
        QStringList names;
        const auto viewer = pick(
            [&](ICustomHelpViewer &v) {
                if (!v.CanShowTableOfContents())
                    return false;
                names += v.GetViewerName();
                return true;
            },
            [&](IHelpSelector &selector) { return selector.TableOfContents(names); });
        if (!viewer)
            return false;
        viewer->ShowTableOfContents();
        return true;
    }

    // Searches as ShowContextHelp does, but viewers get only the topic; the file name is not
    // passed on.
    bool ShowTopicHelp(const QString &Topic, const QString &) override
    {
        for (const auto &viewer : FViewers) {
            auto *extended = dynamic_cast<IExtendedHelpViewer *>(viewer.get());
            if (extended && extended->UnderstandsTopic(Topic)) {
                extended->DisplayTopic(Topic);
                return true;
            }
        }
        return false;
    }

    void AssignHelpSelector(std::shared_ptr<IHelpSelector> Selector) override { FSelector = std::move(Selector); }

private:
    // The viewer that serves a request: the only one that can, or among several the
    // one the selector names.
    std::shared_ptr<ICustomHelpViewer> pick(const std::function<bool(ICustomHelpViewer &)> &canServe,
                                            const std::function<int(IHelpSelector &)> &select)
    {
        // Every able viewer is collected before choosing, because canServe also gathers the texts
        // the selector is given.
        std::vector<size_t> able;
        for (size_t i = 0; i < FViewers.size(); ++i) {
            if (FViewers[i] && canServe(*FViewers[i]))
                able.push_back(i);
        }
        if (able.empty())
            return nullptr;
        // The selector is consulted only when there is a real choice. Without one, or when its
        // answer matches no able viewer, the earliest registered able viewer serves.
        if (able.size() > 1 && FSelector) {
            const int chosen = select(*FSelector);
            for (size_t i : able) {
                if (int(i) == chosen)
                    return FViewers[i];
            }
        }
        return FViewers[able.front()];
    }

    std::vector<std::shared_ptr<ICustomHelpViewer>> FViewers;
    std::shared_ptr<IHelpSelector> FSelector;
};

// Returned by reference so that FinalizeHelpSystem can empty the slot. As a local static it is
// constructed on first use, whatever the order in which other globals are initialised.
std::shared_ptr<THelpManager> &managerSlot()
{
    static std::shared_ptr<THelpManager> manager;
    return manager;
}

// The help manager, created with the class library's WinHelp viewer as viewer 1.
std::shared_ptr<THelpManager> manager()
{
    auto &slot = managerSlot();
    if (!slot) {
        slot = std::make_shared<THelpManager>();
        auto viewer = std::make_shared<TWinHelpViewer>();
        viewer->NotifyID(slot->add(viewer));
    }
    return slot;
}

} // namespace

} // namespace classlib

// newViewer must not be null, as it is dereferenced. The reference is taken before the move, which
// leaves the pointer empty; the manager's list then keeps the viewer alive for NotifyID. Number 1
// belongs to the WinHelp viewer, so the first viewer registered here gets 2.
int RegisterViewer(std::shared_ptr<ICustomHelpViewer> newViewer, std::shared_ptr<IHelpManager> &Manager)
{
    const auto manager = classlib::manager();
    Manager = manager;
    ICustomHelpViewer &viewer = *newViewer;
    const int id = manager->add(std::move(newViewer));
    viewer.NotifyID(id);
    return id;
}

// Creates the manager if there is none, so the answer is never null.
std::shared_ptr<IHelpSystem> GetHelpSystem()
{
    return classlib::manager();
}

void FinalizeHelpSystem()
{
    // Reads the slot directly, since manager() would create a help system just to shut it down.
    auto &slot = classlib::managerSlot();
    if (!slot)
        return;
    // Moving empties the slot before any viewer's ShutDown runs, and the local pointer keeps the
    // manager alive until finish returns.
    const auto manager = std::move(slot);
    manager->finish();
}
