/*
 * Holds one set of panel looks, reads and writes it as text, and pushes changes out to the panels
 * under the theme's owner. Edits to the button style pass through TIPButtonStyle::notify, while
 * theme setters and the two theme fonts go straight to ThemeChanged, which refreshes the owner's
 * panels. Loading first parses the text into a temporary theme and then copies it with
 * AssignTheme, so text that fails to parse leaves the live theme untouched. Besides the
 * component's loading state, FAssigning in the style block and FDoNotPaint and FDestroying in the
 * theme decide whether a change gets through.
 */
#include "vexaImagePanelTheme.h"

#include "AnsiCodePage.h"
#include "ComponentStreaming.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "vexaImagePanel.h"
#include "WholeFileSave.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QWidget>

#include <memory>

namespace {

const QString kThemeFilter = QStringLiteral("vexaImagePanelTheme Settings (*.thm)|*.thm");

// Signals stay blocked until the function returns, so the four values go in without a change
// report for each.
void setFontDefaults(TFont *font, TColor color)
{
    const QSignalBlocker quiet(font);
    font->setColor(color);
    font->setName(QStringLiteral("Tahoma"));
    font->setSize(8);
    font->setStyle(fsBold);
}

// Both names come from the meta-object, so the message shows the run-time class. A null source is
// reported as nil, as in "Cannot assign a nil to a TIPButtonStyle"; the target must not be null.
[[noreturn]] void cannotAssign(const QObject *source, const QObject *target)
{
    const QString from = source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(from, QString::fromLatin1(target->metaObject()->className())));
}

// Asks for a .thm file; empty when the user cancels.
QString askThemeFile(classlib::FileDialogRequest::Kind kind, const QString &title, QObject *owner)
{
    classlib::FileDialogRequest request;
    request.kind = kind;
    request.defaultExt = QStringLiteral(".thm");
    request.filter = kThemeFilter;
    request.title = title;
    // An owner that is not a widget leaves the dialog with a null owner.
    request.owner = qobject_cast<QWidget *>(owner);
    const classlib::FileDialogAnswer answer = classlib::dialogService().showFileDialog(request);
    return answer.accepted ? answer.fileName : QString();
}

// The image panels whose painting a theme copy must hold back, per the theme's owner.
QList<TvexaImagePanel *> panelsShowing(const TvexaImagePanelTheme *theme)
{
    QList<TvexaImagePanel *> panels;
    QObject *owner = theme->Owner();
    // A panel that owns the theme is taken without asking which theme it shows.
    if (auto *panel = qobject_cast<TvexaImagePanel *>(owner)) {
        panels << panel;
    } else if (kit::isForm(owner)) {
        // Only direct children showing this very theme count here, whereas ThemeChanged searches
        // the whole tree below the form.
        for (TvexaImagePanel *panel : owner->findChildren<TvexaImagePanel *>(Qt::FindDirectChildrenOnly)) {
            if (panel->Theme() == theme)
                panels << panel;
        }
    }
    return panels;
}

} // namespace

TIPButtonStyle::TIPButtonStyle(TvexaImagePanelTheme *owner)
    : QObject(owner), FFont(new TFont(this)), fOwner(owner)
{
    setFontDefaults(FFont, clWhite);
    // Connected after the defaults are in, so construction never calls back into a theme that is
    // still building its own members.
    connect(FFont, &TFont::Changed, this, [this] { notify(); });
}

void TIPButtonStyle::setFont(TFont *value)
{
    FFont->Assign(value);
}

void TIPButtonStyle::Assign(const QObject *source)
{
    const auto *style = qobject_cast<const TIPButtonStyle *>(source);
    if (!style)
        cannotAssign(source, this);
    // Raised before the copy so that setters store their values without each one refreshing the
    // panels; blocking the font's signals does the same for the font. The refresh is left to the
    // caller, as in setButtonStyle.
    FAssigning = true;
    const QSignalBlocker quiet(FFont);
    kit::copyProperties(style, this);
    FAssigning = false;
}

void TIPButtonStyle::notify()
{
    if (!FAssigning && fOwner)
        fOwner->ThemeChanged();
}

// ---------------------------------------------------------------------------------

TvexaImagePanelTheme::TvexaImagePanelTheme(QObject *aOwner)
    : QObject(aOwner),
      fButtonStyle(new TIPButtonStyle(this)),
      fTextBlurbFont(new TFont(this)),
      fCaptionFont(new TFont(this)),
      fOwner(aOwner)
{
    setFontDefaults(fTextBlurbFont, 14535613);
    setFontDefaults(fCaptionFont, clWhite);
    // These connections also catch edits made directly on the font objects that the getters hand
    // out.
    connect(fTextBlurbFont, &TFont::Changed, this, &TvexaImagePanelTheme::ThemeChanged);
    connect(fCaptionFont, &TFont::Changed, this, &TvexaImagePanelTheme::ThemeChanged);
}

TvexaImagePanelTheme::~TvexaImagePanelTheme()
{
    // Set first, so that ThemeChanged does nothing if detaching the panels below leads back to it.
    FDestroying = true;
    // A theme marked as being recreated leaves its panels alone. Otherwise the form's direct
    // children that show it are given a null theme, so they are not left with a deleted one.
    if (!fRecreating && kit::isForm(fOwner)) {
        for (TvexaImagePanel *panel : fOwner->findChildren<TvexaImagePanel *>(Qt::FindDirectChildrenOnly)) {
            if (panel->Theme() == this)
                panel->setTheme(nullptr);
        }
    }
    // The fonts and the style block go with their parent; keep their last change
    // notifications from reaching a theme that is half gone.
    fTextBlurbFont->disconnect(this);
    fCaptionFont->disconnect(this);
    fButtonStyle->Font()->disconnect(fButtonStyle);
}

void TvexaImagePanelTheme::setButtonStyle(TIPButtonStyle *value)
{
    fButtonStyle->Assign(value);
    // Assign on the style block is silent, so the refresh has to be asked for here.
    ThemeChanged();
}

void TvexaImagePanelTheme::setTextBlurbFont(TFont *value)
{
    // There is no explicit refresh because the font's Changed signal is already connected to
    // ThemeChanged.
    fTextBlurbFont->Assign(value);
}

void TvexaImagePanelTheme::setCaptionFont(TFont *value)
{
    fCaptionFont->Assign(value);
}

void TvexaImagePanelTheme::setLoadFromFileName(const QString &value)
{
    fLoadFromFileName = value;
    // The name is kept in any case but read only at design time, and only if the path exists. The
    // empty check also keeps LoadFromFile from opening its file dialog.
    if (classlib::isDesigning(this) && !value.isEmpty() && QFileInfo::exists(value))
        LoadFromFile(value);
}

void TvexaImagePanelTheme::ThemeChanged()
{
    // Nothing is emitted or repainted during Assign, in the destructor or while the component is
    // loading.
    if (FDoNotPaint || FDestroying || classlib::isLoading(this))
        return;
    emit Notified();
    // A theme owned by a panel refreshes that one panel, including the blurb for its active
    // button.
    if (auto *panel = qobject_cast<TvexaImagePanel *>(fOwner)) {
        panel->UpdateButtonStyles();
        panel->update();
        panel->UpdateTextBlurb(panel->ActiveBlurbButton());
        return;
    }
    if (kit::isForm(fOwner)) {
        // Every panel on the form is refreshed, whichever theme it uses.
        for (TvexaImagePanel *panel : fOwner->findChildren<TvexaImagePanel *>()) {
            panel->UpdateButtonStyles();
            panel->update();
        }
    }
}

QString TvexaImagePanelTheme::ComponentToString(const QObject *component)
{
    return classlib::componentToText(component);
}

TvexaImagePanelTheme *TvexaImagePanelTheme::StringToTheme(const QByteArray &value)
{
    // The class has to be registered before text that names it can be turned into an object.
    classlib::registerComponentClass<TvexaImagePanelTheme>();
    // Holding the object here frees it if the cast below fails; ownership passes to the caller
    // only at release().
    std::unique_ptr<QObject> object(classlib::textToComponent(classlib::fromAnsi(value)));
    auto *theme = qobject_cast<TvexaImagePanelTheme *>(object.get());
    if (!theme)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    object.release();
    return theme;
}

void TvexaImagePanelTheme::SaveToFile(QString aFileName)
{
    if (aFileName.isEmpty())
        aFileName = askThemeFile(classlib::FileDialogRequest::Kind::Save, QStringLiteral("Save Theme Settings"), fOwner);
    if (aFileName.isEmpty())
        return;
    // The file name is never part of the saved text.
    const QString keptName = fLoadFromFileName;
    fLoadFromFileName.clear();
    // Puts the name back on every way out, including exceptions from the conversion or the write.
    // It writes the field directly, since the setter could load the file at design time.
    struct Restore
    {
        QString &field;
        QString value;
        ~Restore() { field = value; }
    } restore{fLoadFromFileName, keptName};

    const QByteArray text = classlib::toAnsi(ComponentToString(this));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an
    // uncommitted save leaves an earlier theme file as it was.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
    if (const QString cause = winapi::saveWhole(file, text); !cause.isEmpty())
        throw EWriteError(QStringLiteral("Stream write error. %1").arg(cause));
}

void TvexaImagePanelTheme::LoadFromFile(QString aFileName)
{
    if (aFileName.isEmpty())
        aFileName = askThemeFile(classlib::FileDialogRequest::Kind::Open, QStringLiteral("Load Theme Settings"), fOwner);
    // A cancelled dialog, a missing path or a directory ends quietly with the theme unchanged,
    // while a file that cannot be opened raises.
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile())
        return;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    // The temporary theme dies at the end of this scope, so its contents must be copied and none
    // of its pointers kept.
    const std::unique_ptr<TvexaImagePanelTheme> loaded(StringToTheme(file.readAll()));
    AssignTheme(this, loaded.get());
}

// Writes the fields directly, so no setter fires ThemeChanged. Fonts, button style, file name and
// Tag are left to the callers. A new plain theme value has to be added here, or both Assign and
// AssignTheme will leave it behind.
void TvexaImagePanelTheme::copyValues(const TvexaImagePanelTheme *source)
{
    fBackgroundColor = source->fBackgroundColor;
    fBackgroundColor2 = source->fBackgroundColor2;
    fDrawBackgroundGradient = source->fDrawBackgroundGradient;
    fBackgroundGradientOffset = source->fBackgroundGradientOffset;
    fBackgroundGradientStyle = source->fBackgroundGradientStyle;
    fBackgroundReflectiveGradientOffsetType = source->fBackgroundReflectiveGradientOffsetType;
    fBottomMarginBottomBorderColor = source->fBottomMarginBottomBorderColor;
    fBottomMarginColor = source->fBottomMarginColor;
    fBottomMarginTopBorderColor = source->fBottomMarginTopBorderColor;
    fTopMarginBottomBorderColor = source->fTopMarginBottomBorderColor;
    fTopMarginColor = source->fTopMarginColor;
    fTopMarginTopBorderColor = source->fTopMarginTopBorderColor;
}

void TvexaImagePanelTheme::Assign(const QObject *source)
{
    const QList<TvexaImagePanel *> held = panelsShowing(this);
    for (TvexaImagePanel *panel : held)
        panel->setDoNotPaint(true);
    FDoNotPaint = true;
    // Lifts the holds on return and also when a wrong source raises, since the type check comes
    // after the holds are set. The QPointer entries let a panel deleted in the meantime be
    // skipped.
    struct Resume
    {
        TvexaImagePanelTheme *theme;
        QList<QPointer<TvexaImagePanel>> panels;
        ~Resume()
        {
            // The theme's own flag drops first, so a change set off by releasing a panel is no
            // longer swallowed.
            theme->FDoNotPaint = false;
            for (const auto &panel : panels) {
                if (panel)
                    panel->setDoNotPaint(false);
            }
        }
    } resume{this, {held.begin(), held.end()}};

    const auto *theme = qobject_cast<const TvexaImagePanelTheme *>(source);
    if (!theme)
        cannotAssign(source, this);
    // Unlike AssignTheme, this also takes over the file name and Tag. The name goes straight into
    // the field, so no file is loaded; Left and Top stay the target's own.
    fLoadFromFileName = theme->fLoadFromFileName;
    fButtonStyle->Assign(theme->fButtonStyle);
    copyValues(theme);
    fTextBlurbFont->Assign(theme->fTextBlurbFont);
    fCaptionFont->Assign(theme->fCaptionFont);
    fTag = theme->fTag;
}

void TvexaImagePanelTheme::AssignTheme(TvexaImagePanelTheme *TargetTheme, const TvexaImagePanelTheme *SourceTheme)
{
    if (!TargetTheme || !SourceTheme)
        return;
    TargetTheme->fButtonStyle->Assign(SourceTheme->fButtonStyle);
    TargetTheme->copyValues(SourceTheme);
    TargetTheme->fTextBlurbFont->Assign(SourceTheme->fTextBlurbFont);
    TargetTheme->fCaptionFont->Assign(SourceTheme->fCaptionFont);
    // Refreshes the theme the method is called on. LoadFromFile and LoadFromResource both make the
    // call on the target itself, so there the two are the same object.
    ThemeChanged();
}

void TvexaImagePanelTheme::LoadFromResource(HMODULE AInstance, const QString &ThemeResName,
                                            TvexaImagePanelTheme *TargetTheme)
{
    if (!TargetTheme)
        TargetTheme = this;
    const std::optional<QByteArray> text = winapi::findResource(AInstance, winapi::kRtRcData, ThemeResName);
    // A missing resource is shown in a message box and not raised, and the target keeps its
    // values. Text that is found but does not yield a theme raises from StringToTheme.
    if (!text) {
        MessageDlg(QStringLiteral("Theme resource not found: ") + ThemeResName, mtError, msgButtons({mbOK}), 0);
        return;
    }
    const std::unique_ptr<TvexaImagePanelTheme> loaded(StringToTheme(*text));
    // Called through TargetTheme so that the refresh at the end of AssignTheme reaches the
    // target's owner.
    TargetTheme->AssignTheme(TargetTheme, loaded.get());
}
