// The program's HTML Help viewer: it loads the HTML Help control "HHCTRL.OCX" at
// start-up and plugs a viewer for compiled help files into the class library's help
// system, so the Help buttons open the program's help file.
#pragma once

#include "HelpIntfs.h"

#include <memory>

// Turns the help system's requests into HTML Help commands.
class TQHHelpViewer : public ICustomHelpViewer, public IExtendedHelpViewer, public ISpecialWinHelpViewer
{
public:
    QString GetViewerName() override;
    int UnderstandsKeyword(const QString &HelpString) override;
    QStringList GetHelpStrings(const QString &HelpString) override;
    bool CanShowTableOfContents() override;
    void ShowTableOfContents() override;
    void ShowHelp(const QString &HelpString) override;
    void NotifyID(int ViewerID) override;
    void SoftShutDown() override;
    void ShutDown() override;

    bool UnderstandsTopic(const QString &Topic) override;
    void DisplayTopic(const QString &Topic) override;
    bool UnderstandsContext(int ContextID, const QString &HelpFileName) override;
    void DisplayHelpByContext(int ContextID, const QString &HelpFileName) override;

    bool CallWinHelp(THelpWindowHandle Handle, const QString &HelpFile, quint32 Command,
                     quintptr Data) override;

    // The help file a request shows: NAME when given (or without a help manager),
    // else the help manager's, else the application's; empty when that file does not
    // exist.
    QString HelpFile(const QString &Name);
    // Closes the help windows, gives the viewer's number back to the help manager and
    // forgets it.
    void InternalShutDown();

    int FViewerID = 0;
    std::shared_ptr<IHelpManager> FHelpManager;

private:
    THelpWindowHandle ownerHandle();
};

// Picks this viewer wherever several could serve.
class TQHHelpSelector : public IHelpSelector
{
public:
    int SelectKeyword(const QStringList &Keywords) override;
    int TableOfContents(const QStringList &Contents) override;
};

// Tells the class library's WinHelp viewer that it can show nothing.
class TQHHelpTester : public IWinHelpTester
{
public:
    bool CanShowALink(const QString &ALink, const QString &FileName) override;
    bool CanShowTopic(const QString &Topic, const QString &FileName) override;
    bool CanShowContext(int Context, const QString &FileName) override;
    QStringList GetHelpStrings(const QString &ALink) override;
    QString GetHelpPath() override;
    QString GetDefaultHelpFile() override;
};

// Loads "HHCTRL.OCX" from the program's folder and registers the viewer, the selector
// and the tester; without the library or its HtmlHelpW, warns once and registers
// nothing. Runs once during start-up.
void InitializeHtmlHelp();
// Closes every help window, releases the viewer, then unloads the library. Runs once
// when the program ends.
void FinalizeHtmlHelp();
// The warning box shown when the HTML Help control cannot be used.
void WarnIfNoHtmlHelp();

namespace builder {

// The registered viewer; none before start-up, after finalisation, or without the
// control.
std::shared_ptr<TQHHelpViewer> htmlHelpViewer();
// Whether the HTML Help control is loaded.
bool htmlHelpLoaded();

} // namespace builder
