// The main window: creation, size and place, themes and pictures, folders, reset,
// header texts, help and closing.
#include "QVZ_PLXMain.h"

#include "BuildLock.h"
#include "QVZ_PLXMainStrings.h"
#include "QVZ_PLXMainSupport.h"

#include "Forms.h"
#include "Graphics.h"
#include "StdDialogs.h"
#include "SysUtils.h"
#include "vexaCommonPaths.h"
#include "vexaLocaleTools.h"
#include "vexaImagePanelTheme.h"
#include "vexaVCLTools.h"
#include "vexaWindowTools.h"
#include "vexaWizardBitmaps.h"

#include "Desktop.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

using builder::TextId;
using builder::text;

namespace builder {

// On a screen wider than 800 the window starts at 800 by 600, centred; at exactly 800 or less it
// fills the work area, and that size is also its minimum. For a 1920 screen with a 1920 by 1040
// work area, both places are (560, 220), from (1920 - 800) / 2 and (1040 - 600) / 2. A work area
// smaller than the window gives 0 rather than a negative place.
WindowPlacement windowPlacement(int screenWidth, const QRect &workArea)
{
    constexpr int kMinWidth = 800;
    constexpr int kMinHeight = 600;
    WindowPlacement p;
    if (screenWidth > kMinWidth) {
        p.minimumSize = QSize(kMinWidth, kMinHeight);
        p.size = p.minimumSize;
        // Measured from the screen's corner, not from the work area's origin.
        p.createdAt = QPoint(std::max(0, (workArea.width() - p.size.width()) / 2),
                             std::max(0, (workArea.height() - p.size.height()) / 2));
    } else {
        // Width and height fall back separately, so a work area reported as empty still yields a
        // usable size.
        p.minimumSize = QSize(workArea.width() > 0 ? workArea.width() : kMinWidth,
                              workArea.height() > 0 ? workArea.height() : kMinHeight);
        p.size = p.minimumSize;
        p.createdAt = workArea.topLeft();
    }
    // In the wide case this equals createdAt. In the narrow case the size fills the work area, so
    // both differences come to nothing and the place is (0, 0), while createdAt is the work area's
    // own corner.
    p.shownAt = QPoint(std::max(0, (workArea.width() - p.size.width()) / 2),
                       std::max(0, (workArea.height() - p.size.height()) / 2));
    return p;
}

} // namespace builder

namespace {

constexpr int kHeaderTabMargin = 4;

void loadGlyph(TIPButton *button, const char *resource)
{
    TBitmap bitmap;
    bitmap.LoadFromResourceName(0, QLatin1String(resource));
    button->setGlyph(bitmap);
}

// The step tabs show their caption centred over the tab picture (a negative spacing
// pulls it back across the glyph).
void centreCaptionOnGlyph(TIPButton *tab)
{
    const int inner = tab->width() - 2;
    const int image = tab->ButtonGlyph().ImageSize().width();
    tab->setMargin(0);
    // With no margin the caption starts at the picture's width plus the spacing. For an inner
    // width of 100, a picture of 100 and a caption of 40, the spacing is 30 - 100 = -70, so the
    // caption starts at 30 and leaves 30 on its right.
    tab->setSpacing((inner - tab->CaptionWidth()) / 2 - image);
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    // The order matters: setupUi makes the widgets, createComponents the themes that
    // configurePanels attaches, and wireEvents connects the handlers before FormCreate runs, so
    // signals raised while the window is being filled already reach them. FormCreate is guarded,
    // so an error there shows a box and the window still exists.
    setupUi(this);
    createComponents();
    configurePanels();
    wireEvents();
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // A worker that still runs reports to this window and waits for it: let it end
    // before the window goes. A build asked for meanwhile no longer starts.
    fBuildPending = false;
    // Waiting on the thread itself would deadlock, because the worker's reports block until this
    // thread's event loop has run them. Processing events lets those reports through, and the loop
    // ends once a handler has cleared fBuilder.
    while (fBuilder)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FormDestroy();
}

void TForm1::SetHelpFileName()
{
    Application->SetHelpFile(CultureInfo->FixupHelpFileName(ExeDir + QStringLiteral("TunewrightBusiness_MSIBuilder.chm")));
}

void TForm1::createComponents()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    ipthmHeader = new TvexaImagePanelTheme(this);
    ipthmHeader->setObjectName(QStringLiteral("ipthmHeader"));
    ipthmFooter = new TvexaImagePanelTheme(this);
    ipthmFooter->setObjectName(QStringLiteral("ipthmFooter"));

    odQVZInstaller = new TOpenDialog(this);
    odQVZInstaller->setObjectName(QStringLiteral("odQVZInstaller"));
    odQVZInstaller->DefaultExt = QStringLiteral(".exe");
    odQVZInstaller->Filter = QStringLiteral("Executable (*.exe)|*.exe");
    odQVZBrandFile = new TOpenDialog(this);
    odQVZBrandFile->setObjectName(QStringLiteral("odQVZBrandFile"));
    odQVZBrandFile->DefaultExt = QStringLiteral(".brnd");
    odQVZBrandFile->Filter = QStringLiteral("Branding File (*.brnd)|*.brnd");
    sdPayload = new TSaveDialog(this);
    sdPayload->setObjectName(QStringLiteral("sdPayload"));
    sdPayload->DefaultExt = QStringLiteral(".msi");
    sdPayload->Filter = QStringLiteral("MSI Package (*.msi)|*.msi|Any file (*.*)|*.*");
    sdPayload->Title = QStringLiteral("Enter file name for distribution file");
    sdPayload->Options = ofOverwritePrompt | ofEnableSizing | ofHideReadOnly;

    // The window is the timer's parent and deletes it, so the raw pointer needs no cleanup. Only
    // the interval is set here; the timer is not started.
    tmCylon = new QTimer(this);
    tmCylon->setObjectName(QStringLiteral("tmCylon"));
    tmCylon->setInterval(15);
}

void TForm1::configurePanels()
{
    ipnlHeader->setTheme(ipthmHeader);
    ipnlHeader->Margins()->setTopMarginHeight(0);
    ipnlHeader->Margins()->setBottomMarginHeight(4);
    ipnlHeader->Margins()->setTopButtonMargin(58);
    ipnlHeader->setButtonWidth(-2);
    ipnlHeader->setButtonHeight(26);
    ipnlHeader->setButtonSeparation(2);
    ipnlHeader->Margins()->setLeftButtonMargin(8);
    for (TIPButton *tab : {btnStep1, btnStep2, btnStep3, btnStep4})
        tab->Loaded();
    ipnlHeader->Loaded();
    // Sends the header's events to eventFilter, which refits the two text labels when the header
    // is resized.
    ipnlHeader->installEventFilter(this);
    for (TIPButton *tab : {btnStep1, btnStep2, btnStep3, btnStep4})
        tab->installEventFilter(this);

    ipnlFooter->setTheme(ipthmFooter);
    ipnlFooter->Margins()->setTopMarginHeight(0);
    ipnlFooter->Margins()->setBottomMarginHeight(0);
    ipnlFooter->setButtonAlignment(alBottomRight);
    ipnlFooter->setButtonWidth(65);
    ipnlFooter->setButtonHeight(27);
    ipnlFooter->Margins()->setRightButtonMargin(18);
    ipnlFooter->Margins()->setBottomButtonMargin(6);
    ipnlFooter->setButtonSeparation(4);
    for (TIPButton *button : {btnBack, btnNext, btnExit, btnHelp})
        button->Loaded();
    ipnlFooter->Loaded();

    WizardNotebook->setNextCaption(QStringLiteral("&Next"));
    WizardNotebook->setBackCaption(QStringLiteral("&Back"));
    WizardNotebook->setFinishedCaption(QStringLiteral("&Next"));
    WizardNotebook->setbtnNext(btnNext);
    WizardNotebook->setbtnBack(btnBack);
    ipnlHeader->setAssociatedNotebook(WizardNotebook);
}

void TForm1::wireEvents()
{
    WizardNotebook->BeforePageChange = [this](QObject *Sender, int &NewPageIndex, bool &AllowChange) {
        // An error in the checks keeps the page.
        if (!guarded([&] { WizardNotebookBeforePageChange(Sender, NewPageIndex, AllowChange); }))
            AllowChange = false;
    };
    WizardNotebook->AfterPageChange = [this](QObject *Sender, int OldPageIndex) {
        guarded([&] { WizardNotebookAfterPageChange(Sender, OldPageIndex); });
    };
    btnExit->OnClick = [this](QObject *Sender) { guarded([&] { btnExitClick(Sender); }); };
    btnHelp->OnClick = [this](QObject *Sender) { guarded([&] { btnHelpClick(Sender); }); };

    // The connected lambda takes no arguments, so Qt drops the checked state that toggled and
    // clicked carry; a handler that needs it must read the widget. Passing this as context ends
    // the connection with the window.
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(cbIncludeBrandFile, &QCheckBox::toggled, &TForm1::cbIncludeBrandFileClick);
    on(cbOverrideInstallDir, &QCheckBox::toggled, &TForm1::cbOverrideInstallDirClick);
    on(cbOverrideStartFolder, &QCheckBox::toggled, &TForm1::cbOverrideStartFolderClick);
    on(cbOverrideTLDefaults, &QCheckBox::toggled, &TForm1::cbOverrideTLDefaultsClick);
    on(btnBrowseQVZInstaller, &QPushButton::clicked, &TForm1::btnBrowseQVZInstallerClick);
    on(btnBrowseQVZBrandFile, &QPushButton::clicked, &TForm1::btnBrowseQVZBrandFileClick);
    on(btnBrowseInstallDir, &QPushButton::clicked, &TForm1::btnBrowseInstallDirClick);
    on(btnTLSelectAll, &QPushButton::clicked, &TForm1::btnTLSelectAllClick);
    on(btnTLSelectNone, &QPushButton::clicked, &TForm1::btnTLSelectNoneClick);
    on(lblTLAdvanced, &classlib::LinkLabel::clicked, &TForm1::lblTLAdvancedClick);
    on(lblStartOver, &classlib::LinkLabel::clicked, &TForm1::lblStartOverClick);
    on(tmCylon, &QTimer::timeout, &TForm1::tmCylonTimer);
}

void TForm1::FormCreate()
{
    FDisableList = std::make_unique<TvexaDisableList>();
    const QRect workArea = GetWorkArea();
    const builder::WindowPlacement p = builder::windowPlacement(winapi::desktopLayout().screen.width(), workArea);
    setMinimumSize(p.minimumSize);
    resize(p.size);
    move(p.createdAt);
    // Kept for showEvent, which moves the window there the first time it is shown.
    fShownAt = p.shownAt;
    LoadThemeResources();
    InitFolderPaths();
    FillTaskList();
    LoadSettings();
    ResetWizard();
}

void TForm1::LoadThemeResources()
{
    // Each step on its own: a picture that cannot be had leaves the others in place.
    guarded([this] { LoadProgressBarPictures(pbCurrent); });
    ipthmFooter->LoadFromResource(0, QStringLiteral("WIZARD_FOOTER_THEME"));
    ipthmHeader->LoadFromResource(0, QStringLiteral("WIZARD_HEADER_THEME"));
    guarded([this] {
        ipnlHeader->CornerPictures()->BottomLeftPicture()->Bitmap().LoadFromResourceName(0, "WIZARD_HEADER_BOTTOMLEFT");
        ipnlHeader->CornerPictures()->BottomRightPicture()->Bitmap().LoadFromResourceName(0, "WIZARD_HEADER_BOTTOMRIGHT");
    });
    // The four glyphs share one guard, so a failure at one skips those after it but not the rest
    // of the method.
    guarded([this] {
        loadGlyph(btnBack, "WIZARD_FOOTER_BUTTON");
        loadGlyph(btnNext, "WIZARD_FOOTER_BUTTON_DEFAULT");
        loadGlyph(btnExit, "WIZARD_FOOTER_BUTTON");
        loadGlyph(btnHelp, "WIZARD_FOOTER_BUTTON");
    });
    // configurePanels called Loaded before any theme or glyph had been read; this second call
    // comes after they are in place.
    ipnlHeader->Loaded();
    ipnlFooter->Loaded();
    pbCurrent->setColor(clWhite);
    // The page's header text takes the header theme's caption colour.
    QPalette caption = lblHeader->palette();
    // Has to follow the loading of ipthmHeader, from which the colour is read.
    caption.setColor(QPalette::WindowText, toQColor(ipthmHeader->CaptionFont()->Color()));
    lblHeader->setPalette(caption);
    ipnlHeader->update();
}

void TForm1::InitFolderPaths()
{
    // The separator added here is what makes the joins below work, as the format puts nothing
    // between its two parts. A program at "/opt/app/Builder" gives "/opt/app/" and then
    // "/opt/app/bin/".
    fAppDir = common::withTrailingSeparator(QFileInfo(Application->ExeName()).absolutePath());
    fBinDir = builder::formatText(QStringLiteral("%0:s%1:s"), {fAppDir, QStringLiteral("bin/")});
    fWixDir = builder::formatText(QStringLiteral("%0:s%1:s"), {fAppDir, QStringLiteral("wix/")});
    fMSIDir = builder::formatText(QStringLiteral("%0:s%1:s"), {fAppDir, QStringLiteral("msi/")});
}

void TForm1::ResetWizard()
{
    UpdateBrandFilePanel();
    UpdateInstallDirPanel();
    UpdateStartFolderPanel();
    UpdateTaskSettingsPanel();
    // Guarded on its own, so a failure with the tab pictures still lets the lines below return the
    // wizard to its first page.
    guarded([this] {
        // Must precede the centring, which computes each tab's spacing from the width of its
        // current glyph.
        ApplyHeaderTabGlyphs(ipnlHeader, kHeaderTabMargin);
        for (TIPButton *tab : ipnlHeader->Buttons())
            centreCaptionOnGlyph(tab);
    });
    // Set before the page switch, so a page handler run by that switch already finds the wizard
    // state.
    fCurActionType = atWizard;
    WizardNotebook->SetPageIndexEx(0);
}

void TForm1::ClearBuildFileNames()
{
    // Only the names belonging to one build are cleared; the folder paths from InitFolderPaths
    // stay.
    fQVZInstallerFName.clear();
    fMSIFName.clear();
    fSetupConfigFName.clear();
    fBrandFName.clear();
    fTLConfigFName.clear();
}

void TForm1::DisableLaterSteps()
{
    // btnStep1 is left out, so the first step's tab keeps its state.
    for (TIPButton *tab : {btnStep2, btnStep3, btnStep4})
        tab->setEnabled(false);
}

void TForm1::SetHeaderTexts(const QString &AHeader, const QString &AInfo)
{
    lblHeader->setText(AHeader);
    lblInfo->setText(AInfo);
}

void TForm1::SetPageHelpContext(int AContext)
{
    // Only stored here: btnHelpClick reads it at the time of the click, so it has to be set on a
    // page change for Help to match the page.
    fHelpContext = AContext;
}

void TForm1::btnHelpClick(QObject *)
{
    Application->HelpContext(fHelpContext);
}

void TForm1::btnExitClick(QObject *)
{
    // Goes through closeEvent, so the Exit button is refused during a build just as closing the
    // window is, and the settings are saved on the way out.
    close();
}

void TForm1::FormClose()
{
    SaveSettings();
}

void TForm1::FormDestroy()
{
    FDisableList.reset();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While a worker can still report here, the window stays.
    if (FLocked || fBuilder) {
        event->ignore();
        return;
    }
    // Reached only when the close is accepted. A failed save shows its error box, but the window
    // closes all the same.
    guarded([this] { FormClose(); });
    event->accept();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (fShownOnce)
        return;
    // Show events come again whenever the window is hidden and shown; the flag keeps those from
    // undoing a place the user has chosen.
    fShownOnce = true;
    move(fShownAt);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // A header resize refits the texts, and a tab shown or hidden makes the header place its
    // buttons anew. The ToParent events are used because they report a tab's own change even while
    // its parent is not visible. The event is then passed on, not consumed.
    if (watched == ipnlHeader && event->type() == QEvent::Resize)
        layOutHeaderTexts();
    else if (watched != ipnlHeader && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent))
        ipnlHeader->RepositionButtons();
    return QWidget::eventFilter(watched, event);
}

void TForm1::layOutHeaderTexts()
{
    // Leaves the same gap on the right as on the left: a header 800 wide with lblHeader at x = 10
    // gives 780. Both labels get this width, and a header narrower than the two gaps gives 0.
    const int width = std::max(0, ipnlHeader->width() - 2 * lblHeader->x());
    lblHeader->resize(width, lblHeader->height());
    lblInfo->resize(width, lblInfo->height());
}

// True means the handler ran to its end. After a false, whatever it did before the error stays
// done, so a caller that depends on the result must react itself, as BeforePageChange does by
// refusing the change.
bool TForm1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const Exception &e) {
        builder::showException(e.message());
    } catch (const std::exception &e) {
        // what() gives plain bytes, which are read as UTF-8 here, while Exception hands over its
        // message directly.
        builder::showException(QString::fromUtf8(e.what()));
    }
    return false;
}
