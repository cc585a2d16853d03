// The class library's help system: viewers register with one help manager, which
// routes the application's help requests (context, keyword, table of contents) to the
// viewers that understand them, a selector choosing where several could serve. Its
// own WinHelp viewer asks a tester whether it may show anything.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

// A top-level window's system identifier (QWidget::winId()); 0 for none.
using THelpWindowHandle = WId;

class ICustomHelpViewer
{
public:
    virtual ~ICustomHelpViewer() = default;
    virtual QString GetViewerName() = 0;
    // How many matches the viewer offers for KEYWORD (0: it cannot show it).
    virtual int UnderstandsKeyword(const QString &HelpString) = 0;
    virtual QStringList GetHelpStrings(const QString &HelpString) = 0;
    virtual bool CanShowTableOfContents() = 0;
    virtual void ShowTableOfContents() = 0;
    virtual void ShowHelp(const QString &HelpString) = 0;
    // The number the help manager gave the viewer at registration.
    virtual void NotifyID(int ViewerID) = 0;
    // Closes the viewer's windows; the viewer stays registered.
    virtual void SoftShutDown() = 0;
    // The help system is going away: the viewer lets go of its help manager.
    virtual void ShutDown() = 0;
};

class IExtendedHelpViewer
{
public:
    virtual ~IExtendedHelpViewer() = default;
    virtual bool UnderstandsTopic(const QString &Topic) = 0;
    virtual void DisplayTopic(const QString &Topic) = 0;
    virtual bool UnderstandsContext(int ContextID, const QString &HelpFileName) = 0;
    virtual void DisplayHelpByContext(int ContextID, const QString &HelpFileName) = 0;
};

class ISpecialWinHelpViewer
{
public:
    virtual ~ISpecialWinHelpViewer() = default;
    virtual bool CallWinHelp(THelpWindowHandle Handle, const QString &HelpFile, quint32 Command,
                             quintptr Data) = 0;
};

class IHelpManager
{
public:
    virtual ~IHelpManager() = default;
    // The window help windows belong to: the application's active window, else 0.
    virtual THelpWindowHandle GetHandle() = 0;
    // The application's help file.
    virtual QString GetHelpFile() = 0;
    // Unregisters the viewer with that number.
    virtual void Release(int ViewerID) = 0;
};

// Consulted when several viewers could serve a keyword or table-of-contents request.
// The answer is a viewer's place in the help manager's list (its number - 1); an
// answer that names no viewer able to serve leaves the first one that can.
class IHelpSelector
{
public:
    virtual ~IHelpSelector() = default;
    // KEYWORDS: the help strings of every viewer that understands the keyword.
    virtual int SelectKeyword(const QStringList &Keywords) = 0;
    // CONTENTS: the names of the viewers that can show a table of contents.
    virtual int TableOfContents(const QStringList &Contents) = 0;
};

class IWinHelpTester
{
public:
    virtual ~IWinHelpTester() = default;
    virtual bool CanShowALink(const QString &ALink, const QString &FileName) = 0;
    virtual bool CanShowTopic(const QString &Topic, const QString &FileName) = 0;
    virtual bool CanShowContext(int Context, const QString &FileName) = 0;
    virtual QStringList GetHelpStrings(const QString &ALink) = 0;
    virtual QString GetHelpPath() = 0;
    virtual QString GetDefaultHelpFile() = 0;
};

// What the application asks of the help system. Every request answers whether a
// viewer took it; one that no viewer understands shows nothing.
class IHelpSystem
{
public:
    virtual ~IHelpSystem() = default;
    virtual bool ShowHelp(const QString &HelpKeyword, const QString &HelpFileName) = 0;
    virtual bool ShowContextHelp(int ContextID, const QString &HelpFileName) = 0;
    virtual bool ShowTableOfContents() = 0;
    virtual bool ShowTopicHelp(const QString &Topic, const QString &HelpFileName) = 0;
    virtual void AssignHelpSelector(std::shared_ptr<IHelpSelector> Selector) = 0;
};

// Registers VIEWER and answers its number (from 1, in registration order; the class
// library's own WinHelp viewer is number 1); MANAGER receives the help manager, and
// the viewer learns its number through NotifyID.
int RegisterViewer(std::shared_ptr<ICustomHelpViewer> newViewer, std::shared_ptr<IHelpManager> &Manager);

// The help system of the application.
std::shared_ptr<IHelpSystem> GetHelpSystem();

// Tells every viewer to shut down and releases them all: the help system is empty
// afterwards, as before the first registration (the WinHelp viewer comes back with
// the next use).
void FinalizeHelpSystem();

// The tester the class library's WinHelp viewer consults; none: it shows nothing.
extern std::shared_ptr<IWinHelpTester> WinHelpTester;
