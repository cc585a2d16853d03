/*
 * Binds to the HTML Help control at run time and routes help requests to its single entry point.
 * One shared HtmlHelpModule holds the library, the entry point and the registered objects;
 * InitializeHtmlHelp fills it and FinalizeHtmlHelp empties it. In between, a display request picks
 * its file through HelpFile, is dropped if that answers empty, and otherwise goes through
 * callHtmlHelp, which does nothing without the entry point.
 */
#include "QHHTMLHelp.h"

#include "QVZ_PLXMainStrings.h"

#include "Dialogs.h"
#include "Forms.h"
#include "vexaCommonPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <cstdint>

using builder::TextId;
using builder::text;

namespace {

// The control's entry point: owner window, file text (UTF-16), command, data; answers
// the help window, or null.
using THtmlHelpW = void *(*)(void *hwndCaller, const char16_t *pszFile, unsigned uCommand,
                             std::uintptr_t dwData);

// HTML Help commands.
constexpr unsigned HH_DISPLAY_TOPIC = 0x00;
constexpr unsigned HH_DISPLAY_TOC = 0x01;
constexpr unsigned HH_DISPLAY_INDEX = 0x02;
constexpr unsigned HH_HELP_CONTEXT = 0x0F;
constexpr unsigned HH_CLOSE_ALL = 0x12;

// Time the control's windows are given to go before its code is unloaded.
constexpr unsigned long kUnloadDelayMs = 100;

// Outside start-up and finalisation, library and htmlHelpW are either both set or both null, so
// callHtmlHelp needs to test only the pointer.
struct HtmlHelpModule
{
    std::unique_ptr<QLibrary> library;     // loaded, or none
    THtmlHelpW htmlHelpW = nullptr;
    std::shared_ptr<TQHHelpViewer> viewer;
    std::shared_ptr<TQHHelpSelector> selector;
    std::shared_ptr<TQHHelpTester> tester;
    QString viewerName;
};

HtmlHelpModule &module()
{
    static HtmlHelpModule state;
    return state;
}

void *callHtmlHelp(THelpWindowHandle owner, const QString &file, unsigned command, std::uintptr_t data)
{
    const THtmlHelpW htmlHelpW = module().htmlHelpW;
    if (!htmlHelpW)
        return nullptr;
    // A null file name is passed on as a null pointer, as HH_CLOSE_ALL is sent. The UTF-16 pointer
    // belongs to the caller's string and is good only during the call.
    return htmlHelpW(reinterpret_cast<void *>(owner),
                     file.isNull() ? nullptr : reinterpret_cast<const char16_t *>(file.utf16()), command,
                     data);
}

QString controlPath()
{
    // ExeDir is joined to the name as it stands, so it must end in a separator; the fallback
    // folder gets its slash here.
    const QString folder = ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : ExeDir;
    return folder + QStringLiteral("HHCTRL.OCX");
}

} // namespace

QString TQHHelpViewer::GetViewerName()
{
    return module().viewerName;
}

int TQHHelpViewer::UnderstandsKeyword(const QString &)
{
    return 1;
}

QStringList TQHHelpViewer::GetHelpStrings(const QString &HelpString)
{
    return {text(TextId::HelpKeywordLine, {GetViewerName(), HelpString})};
}

bool TQHHelpViewer::CanShowTableOfContents()
{
    return true;
}

void TQHHelpViewer::ShowTableOfContents()
{
    const QString file = HelpFile(QString());
    if (!file.isEmpty())
        callHtmlHelp(ownerHandle(), file, HH_DISPLAY_TOC, 0);
}

void TQHHelpViewer::ShowHelp(const QString &HelpString)
{
    const QString file = HelpFile(QString());
    // The data argument is the address of the keyword's UTF-16 text, which HelpString keeps alive
    // until the call returns.
    if (!file.isEmpty())
        callHtmlHelp(ownerHandle(), file, HH_DISPLAY_INDEX,
                     reinterpret_cast<std::uintptr_t>(HelpString.utf16()));
}

void TQHHelpViewer::NotifyID(int ViewerID)
{
    FViewerID = ViewerID;
}

void TQHHelpViewer::SoftShutDown()
{
    callHtmlHelp(0, QString(), HH_CLOSE_ALL, 0);
}

void TQHHelpViewer::ShutDown()
{
    SoftShutDown();
    // Unlike InternalShutDown, this drops the manager without calling Release; FinalizeHtmlHelp
    // then finds it null and skips InternalShutDown.
    FHelpManager.reset();
    WinHelpTester.reset();
}

bool TQHHelpViewer::UnderstandsTopic(const QString &)
{
    return true;
}

void TQHHelpViewer::DisplayTopic(const QString &Topic)
{
    const QString file = HelpFile(QString());
    // File and topic travel as one string: "/opt/app/a.chm" and "intro.htm" become "/opt/app/a.chm
    // ::/intro.htm".
    if (!file.isEmpty())
        callHtmlHelp(ownerHandle(), file + QStringLiteral(" ::/") + Topic, HH_DISPLAY_TOPIC, 0);
}

bool TQHHelpViewer::UnderstandsContext(int, const QString &)
{
    return true;
}

void TQHHelpViewer::DisplayHelpByContext(int ContextID, const QString &HelpFileName)
{
    const QString file = HelpFile(HelpFileName);
    // Going through quint32 prevents sign extension: with 64-bit pointers, -1 is sent as
    // 0xFFFFFFFF rather than as 64 set bits.
    if (!file.isEmpty())
        callHtmlHelp(ownerHandle(), file, HH_HELP_CONTEXT, std::uintptr_t(quint32(ContextID)));
}

bool TQHHelpViewer::CallWinHelp(THelpWindowHandle, const QString &, quint32, quintptr)
{
    return false;
}

QString TQHHelpViewer::HelpFile(const QString &Name)
{
    QString file = Name;
    if (Name.isEmpty() && FHelpManager) {
        file = FHelpManager->GetHelpFile();
        if (file.isEmpty())
            file = Application->HelpFile();
    }
    // A name that was given but does not exist gets no fallback: the answer is a null string, and
    // the callers drop the request without a message.
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

void TQHHelpViewer::InternalShutDown()
{
    SoftShutDown();
    if (FHelpManager) {
        // Taken out first: releasing may let go of the last reference to this viewer.
        const std::shared_ptr<IHelpManager> manager = std::move(FHelpManager);
        manager->Release(FViewerID);
    }
}

THelpWindowHandle TQHHelpViewer::ownerHandle()
{
    return FHelpManager ? FHelpManager->GetHandle() : 0;
}

int TQHHelpSelector::SelectKeyword(const QStringList &)
{
    // Once the viewer is released, no place in the list is this viewer's.
    const auto &viewer = module().viewer;
    // Turns a number counted from 1 into a list index: FViewerID 1 gives 0, and the initial 0
    // gives -1, the same answer as having no viewer.
    return viewer ? viewer->FViewerID - 1 : -1;
}

int TQHHelpSelector::TableOfContents(const QStringList &Contents)
{
    return SelectKeyword(Contents);
}

bool TQHHelpTester::CanShowALink(const QString &, const QString &)
{
    return false;
}

bool TQHHelpTester::CanShowTopic(const QString &, const QString &)
{
    return false;
}

bool TQHHelpTester::CanShowContext(int, const QString &)
{
    return false;
}

QStringList TQHHelpTester::GetHelpStrings(const QString &)
{
    return {};
}

QString TQHHelpTester::GetHelpPath()
{
    return {};
}

QString TQHHelpTester::GetDefaultHelpFile()
{
    return {};
}

void InitializeHtmlHelp()
{
    HtmlHelpModule &m = module();
    m.library.reset();
    m.htmlHelpW = nullptr;
    m.viewerName = text(TextId::HelpViewerName);
    try {
        auto library = std::make_unique<QLibrary>(controlPath());
        if (library->load()) {
            m.htmlHelpW = reinterpret_cast<THtmlHelpW>(library->resolve("HtmlHelpW"));
            // The module takes the library over only once the entry point is found. Otherwise it
            // is unloaded by hand, because destroying a QLibrary does not unload it.
            if (m.htmlHelpW)
                m.library = std::move(library);
            else
                library->unload();
        }
        if (m.library) {
            m.viewer = std::make_shared<TQHHelpViewer>();
            m.selector = std::make_shared<TQHHelpSelector>();
            m.tester = std::make_shared<TQHHelpTester>();
            RegisterViewer(m.viewer, m.viewer->FHelpManager);
            WinHelpTester = m.tester;
            GetHelpSystem()->AssignHelpSelector(m.selector);
        }
    } catch (const std::exception &) {
        m.library.reset();
        m.htmlHelpW = nullptr;
    }
    // A failed load, a missing entry point and a caught exception all arrive here with library
    // null, so one test covers them.
    if (!m.library)
        WarnIfNoHtmlHelp();
}

void FinalizeHtmlHelp()
{
    HtmlHelpModule &m = module();
    if (m.library) {
        // Comes first because closing the windows still needs the entry point, and Release still
        // needs the viewer's number.
        if (m.viewer && m.viewer->FHelpManager)
            m.viewer->InternalShutDown();
        m.tester.reset();
        m.selector.reset();
        m.viewer.reset();
        QThread::msleep(kUnloadDelayMs);
        m.htmlHelpW = nullptr;
        // The control's code may go only now that the viewer, selector and tester are released
        // here and htmlHelpW is cleared.
        m.library->unload();
        m.library.reset();
    }
    m.viewerName.clear();
    // Repeated outside the branch: an exception during registration clears the library but can
    // leave a viewer behind.
    m.viewer.reset();
}

void WarnIfNoHtmlHelp()
{
    classlib::MessageRequest request;
    request.text = text(TextId::NoHtmlHelp);
    request.caption = text(TextId::NoHtmlHelpCaption);
    request.type = mtWarning;
    request.buttons = msgButtons({mbOK});
    classlib::dialogService().showMessage(request);
}

namespace builder {

std::shared_ptr<TQHHelpViewer> htmlHelpViewer()
{
    return module().viewer;
}

bool htmlHelpLoaded()
{
    return module().library != nullptr;
}

} // namespace builder
