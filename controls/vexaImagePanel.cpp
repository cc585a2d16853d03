/*
 * Arranges buttons in a row or column on a painted panel and keeps a wizard notebook attached to
 * the panel's edge. A change of margins, pictures or size leads to RefreshSingleButton, which
 * sizes a button and sets its position across the row, and to RepositionButtons, which sets the
 * positions along it. Two flags steer this: fRepositioning makes TIPButton::SetBounds take its
 * arguments as they are, and fIsLegalSizing lets the panel change a size that auto-sizing
 * otherwise locks. A button's place in fButtons is also the notebook page that a click on it
 * opens.
 */
#include "vexaImagePanel.h"

#include "ComponentStreaming.h"
#include "vexaAdvWizardNotebook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

int roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, by default to the nearest even number on a tie:
    // 12.5 gives 12 and 13.5 gives 14.
    return int(std::nearbyint(value));
}

int textWidthIn(const TFont *font, const QString &text)
{
    return QFontMetrics(font->toQFont()).horizontalAdvance(text);
}

int textHeightIn(const TFont *font)
{
    return QFontMetrics(font->toQFont()).height();
}

} // namespace

// --- margins and pictures -------------------------------------------------------------

TvexaImagePanelMargins::TvexaImagePanelMargins(TvexaImagePanel *owner) : QObject(owner), fOwner(owner) {}

void TvexaImagePanelMargins::heightChanged(bool band)
{
    // The height is settled before the buttons are placed, because bottom-aligned buttons are
    // measured from the panel's lower edge.
    fOwner->DoAutoHeight();
    fOwner->RefreshButtons();
    if (band)
        fOwner->update();
}

void TvexaImagePanelMargins::widthChanged()
{
    fOwner->DoAutoWidth();
    fOwner->RefreshButtons();
}

TvexaImagePanelCornerPictures::TvexaImagePanelCornerPictures(TvexaImagePanel *owner)
    : QObject(owner), fOwner(owner), fTopLeftPicture(make()), fBottomLeftPicture(make()),
      fTopRightPicture(make()), fBottomRightPicture(make()), fBackground(make())
{
}

TPicture *TvexaImagePanelCornerPictures::make()
{
    // The picture is a child of this object, so Qt deletes it along with the set. Its change
    // signal leads to one shared handler, whichever corner it belongs to.
    auto *picture = new TPicture(this);
    connect(picture, &TPicture::Changed, this, [this] { fOwner->picturesChanged(); });
    return picture;
}

// --- the panel ------------------------------------------------------------------------

TvexaImagePanel::TvexaImagePanel(QWidget *parent) : QWidget(parent)
{
    // Stops paintEvent from drawing. setTheme puts back the value it finds, so the hold lasts
    // through that call until the end of the constructor.
    fDoNotPaint = true;
    fMargins = new TvexaImagePanelMargins(this);
    fCornerPictures = new TvexaImagePanelCornerPictures(this);
    setTheme(nullptr);
    fIsLegalSizing = true;
    resize(345, 65);
    fIsLegalSizing = false;
    fDoNotPaint = false;
    update();
}

TvexaImagePanel::~TvexaImagePanel()
{
    // With this flag set, the layout calls made from each button's destructor return at once
    // instead of arranging a panel that is going away.
    fDestroying = true;
    fDoNotPaint = true;
    // The buttons go first, while the panel they ask about is still whole.
    const QList<TIPButton *> buttons = fButtons;
    // Each button's destructor calls unregisterButton, which edits fButtons. Deleting from a
    // separate copy keeps the list being walked unchanged.
    fButtons.clear();
    qDeleteAll(buttons);
    // Disconnected first, so the theme's end doesn't call back into the panel. A theme with
    // another parent is left alive, since only one parented to this panel belongs to it.
    if (fTheme) {
        fTheme->disconnect(this);
        if (fTheme->parent() == this) {
            fTheme->setRecreating(true);
            delete fTheme.data();
        }
    }
}

void TvexaImagePanel::ownTheme(TvexaImagePanelTheme *theme)
{
    theme->setObjectName(QStringLiteral("DefaultTheme"));
    fTheme = theme;
}

void TvexaImagePanel::setTheme(TvexaImagePanelTheme *value)
{
    // The earlier value is kept because the constructor calls this with painting already held;
    // writing false at the end would release that hold too soon.
    const bool held = fDoNotPaint;
    fDoNotPaint = true;
    if (fTheme) {
        // Must come before the delete: the destroyed handler connected further down would
        // otherwise call setTheme(nullptr) in the middle of this call. When the same theme is
        // passed again, it also keeps that handler from being connected twice.
        fTheme->disconnect(this);
        if (fTheme->parent() == this && fTheme != value) {
            fTheme->setRecreating(true);
            delete fTheme.data();
        }
    }
    if (!value)
        ownTheme(new TvexaImagePanelTheme(this));
    else
        fTheme = value;
    // A theme that goes away while the panel shows it leaves the panel its own
    // default theme instead of a dangling one.
    connect(fTheme.data(), &QObject::destroyed, this, [this] {
        if (!fDestroying)
            setTheme(nullptr);
    });
    UpdateButtonStyles();
    fDoNotPaint = held;
    update();
}

void TvexaImagePanel::setAssociatedNotebook(TvexaWizardNotebook *value)
{
    if (value == fAssociatedNotebook)
        return;
    fAssociatedNotebook = value;
    // The link is kept on both sides. The panel uses its own to move the notebook, and
    // TvexaAdvWizardNotebook uses the other to reach the panel's buttons and to skip pages with
    // hidden tabs.
    if (value)
        value->AssociatedvexaImagePanel = this;
    MoveNotebook();
}

TCornerPictureSizes TvexaImagePanel::CornerPictureSizes() const
{
    TCornerPictureSizes s;
    const auto size = [](const TPicture *p, int &w, int &h) {
        // A picture without a graphic or without width leaves its pair at the struct's defaults,
        // which is why the layout code tests a width to learn whether a corner is in use.
        if (p && p->HasGraphic() && p->Width() > 0) {
            w = p->Width();
            h = p->Height();
        }
    };
    size(fCornerPictures->TopLeftPicture(), s.TopLeftWidth, s.TopLeftHeight);
    size(fCornerPictures->TopRightPicture(), s.TopRightWidth, s.TopRightHeight);
    size(fCornerPictures->BottomLeftPicture(), s.BottomLeftWidth, s.BottomLeftHeight);
    size(fCornerPictures->BottomRightPicture(), s.BottomRightWidth, s.BottomRightHeight);
    return s;
}

void TvexaImagePanel::picturesChanged()
{
    DoAutoHeight();
    DoAutoWidth();
    RefreshButtons();
    update();
}

void TvexaImagePanel::registerButton(TIPButton *button)
{
    if (button && !fButtons.contains(button))
        fButtons.append(button);
}

void TvexaImagePanel::unregisterButton(TIPButton *button)
{
    fButtons.removeAll(button);
    // The button's destructor calls this, so a button on its way out must not remain the active
    // one.
    if (fActiveBlurbButton == button)
        fActiveBlurbButton = nullptr;
}

TIPButton *TvexaImagePanel::AddButton()
{
    QObject *owner = parentWidget() ? static_cast<QObject *>(parentWidget()) : this;
    const QList<QObject *> components = owner->findChildren<QObject *>();
    QString name;
    // Takes the lowest free number, comparing without regard to case: with IPButton1 and IPButton3
    // present, the new button becomes IPButton2. The search covers the panel's parent and
    // everything below it, so names stay distinct across neighbouring panels too.
    for (int n = 1;; ++n) {
        name = QStringLiteral("IPButton%1").arg(n);
        const bool taken = std::any_of(components.begin(), components.end(), [&](const QObject *o) {
            return o->objectName().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            break;
    }
    auto *button = new TIPButton(this);
    button->setObjectName(name);
    button->setCaption(name);
    button->setGroupIndex(1);
    button->setTransparent(false);
    // Without the flag, TIPButton::SetBounds would ignore the position given here and start a
    // layout of the whole row. A height setting of -2 means that buttons keep their own height, so
    // the new one starts with 30.
    fRepositioning = true;
    button->SetBounds(0, 0, button->width(), fButtonHeight == -2 ? 30 : fButtonHeight);
    fRepositioning = false;
    button->setButtonStyle(fTheme->ButtonStyle());
    // -2 leaves the width to the button, so the caption sets a starting width just this once. With
    // -1, RefreshSingleButton recomputes it from the caption on each pass.
    if (fButtonWidth == -2)
        SetButtonAutoWidth(button);
    button->setVisible(true);
    fButtons.append(button);
    button->setButtonIndex(int(fButtons.size() - 1));
    RefreshSingleButton(button);
    DoAutoWidth();
    DoAutoHeight();
    // Repeated because the two calls above may have resized the panel, and right- or
    // bottom-aligned buttons are measured from its far edges.
    RefreshSingleButton(button);
    return button;
}

int TvexaImagePanel::ButtonAutoWidth(TIPButton *aButton) const
{
    // A separator in a row is a fixed 8 pixels wide. In a column it goes on to the caption rule
    // like the other types.
    if (aButton->ButtonType() == btSeparator && fButtonLayout == blHorizontal)
        return 8;
    int width = aButton->CaptionWidth() + fButtonTextMargin;
    // Makes room for the drop-down marker. A caption of 40 with a text margin of 16 needs 56; a
    // menu button with a marker offset of 5 needs 56 + 5 + 8 = 69.
    if (aButton->ButtonType() == btMenu)
        width += aButton->DropDownMarkerOffset() + 8;
    return width;
}

void TvexaImagePanel::SetButtonAutoWidth(TIPButton *aButton)
{
    // The earlier value is restored afterwards, not plain false, so a call from inside another
    // layout pass leaves that pass's flag set. The other layout methods do the same.
    const bool was = fRepositioning;
    fRepositioning = true;
    aButton->SetBounds(aButton->x(), aButton->y(), ButtonAutoWidth(aButton), aButton->height());
    fRepositioning = was;
}

void TvexaImagePanel::UpdateButtonStyles()
{
    if (!fTheme)
        return;
    // Walks the child widgets, not fButtons, so buttons that have yet to register get the theme's
    // style as well.
    for (TIPButton *button : findChildren<TIPButton *>(Qt::FindDirectChildrenOnly))
        button->setButtonStyle(fTheme->ButtonStyle());
    update();
}

void TvexaImagePanel::RefreshSingleButton(TIPButton *aButton)
{
    if (fDestroying || !aButton)
        return;
    const bool was = fRepositioning;
    fRepositioning = true;
    int w = aButton->width();
    // -1 fits the width to the caption, -2 keeps the button's present width, and other values are
    // the width itself. Height knows only -2 and a fixed value.
    if (fButtonWidth == -1)
        w = ButtonAutoWidth(aButton);
    else if (fButtonWidth != -2)
        w = fButtonWidth;
    const int h = fButtonHeight == -2 ? aButton->height() : fButtonHeight;
    int left = aButton->x(), top = aButton->y();
    // Anchors are not needed: every size change of the panel places the buttons anew.
    const bool bottom = fButtonAlignment == alBottomLeft || fButtonAlignment == alBottomRight;
    const bool leftSide = fButtonAlignment == alBottomLeft || fButtonAlignment == alTopLeft;
    // Sets just the coordinate across the row or column; RepositionButtons below sets the one
    // along it. In a panel 65 high with bands of 20, button margins of 5 and a button 30 high,
    // bottom alignment gives top = 65 - 20 - 30 - 5 + 1 = 11, and top alignment gives 20 + 5 - 1 =
    // 24. Either way the button sits one pixel closer to its band than the margin says.
    if (fButtonLayout == blHorizontal) {
        top = bottom ? height() - fMargins->BottomMarginHeight() - h - fMargins->BottomButtonMargin() + 1
                     : fMargins->TopMarginHeight() + fMargins->TopButtonMargin() - 1;
    } else {
        left = leftSide ? fMargins->LeftButtonMargin() : width() - fMargins->RightButtonMargin() - w;
    }
    aButton->SetBounds(left, top, w, h);
    // The whole row is placed again, since a new width or height here shifts the buttons next to
    // this one.
    RepositionButtons();
    aButton->update();
    fRepositioning = was;
}

void TvexaImagePanel::RefreshButtons()
{
    for (TIPButton *button : findChildren<TIPButton *>(Qt::FindDirectChildrenOnly)) {
        // Children that are not in fButtons are passed over, because RepositionButtons would give
        // them no place along the row.
        if (fButtons.contains(button))
            RefreshSingleButton(button);
    }
}

bool TvexaImagePanel::gapsClose() const
{
    const auto *notebook = qobject_cast<const TvexaAdvWizardNotebook *>(fAssociatedNotebook.data());
    return notebook && notebook->AutoRemoveTabSpace();
}

bool TvexaImagePanel::takesRoom(const TIPButton *button) const
{
    // A hidden button gives up its room only when the notebook is a TvexaAdvWizardNotebook with
    // AutoRemoveTabSpace on. Otherwise its gap stays, and the other buttons don't move when it is
    // hidden or shown.
    return !gapsClose() || !button->isHidden();
}

void TvexaImagePanel::RepositionButtons()
{
    if (fDestroying || fButtons.isEmpty())
        return;
    const bool was = fRepositioning;
    fRepositioning = true;
    const TCornerPictureSizes s = CornerPictureSizes();
    // Right- and bottom-aligned rows are laid out backwards from the last button, so its size
    // fixes the starting point. The early return on an empty list is what makes last() valid here.
    const TIPButton *last = fButtons.last();
    const bool horizontal = fButtonLayout == blHorizontal;
    int pos = 0;
    bool forward = true;
    if (horizontal) {
        switch (fButtonAlignment) {
        case alBottomLeft: pos = s.BottomLeftWidth + fMargins->LeftButtonMargin(); break;
        case alTopLeft: pos = s.TopLeftWidth + fMargins->LeftButtonMargin(); break;
        case alBottomRight:
            pos = width() - s.BottomRightWidth - fMargins->RightButtonMargin() - last->width();
            forward = false;
            break;
        case alTopRight:
            pos = width() - s.TopRightWidth - fMargins->RightButtonMargin() - last->width();
            forward = false;
            break;
        }
    } else {
        switch (fButtonAlignment) {
        case alTopLeft: pos = s.TopLeftHeight + fMargins->TopMarginHeight() + fMargins->TopButtonMargin(); break;
        case alTopRight: pos = s.TopRightHeight + fMargins->TopMarginHeight() + fMargins->TopButtonMargin(); break;
        case alBottomLeft:
            pos = height() - s.BottomLeftHeight - fMargins->BottomMarginHeight() - last->height()
                - fMargins->BottomButtonMargin();
            forward = false;
            break;
        case alBottomRight:
            pos = height() - s.BottomRightHeight - fMargins->BottomMarginHeight() - last->height()
                - fMargins->BottomButtonMargin();
            forward = false;
            break;
        }
    }
    // Changes only the coordinate along the row and leaves the other as RefreshSingleButton set
    // it. fRepositioning must be on, or each SetBounds would start this method again.
    const auto place = [&](TIPButton *b) {
        if (horizontal)
            b->SetBounds(pos, b->y(), b->width(), b->height());
        else
            b->SetBounds(b->x(), pos, b->width(), b->height());
        b->update();
    };
    const auto extent = [&](const TIPButton *b) { return horizontal ? b->width() : b->height(); };
    // From position 10, with widths 80 and 60 and a separation of 5, the buttons start at 10 and
    // 95 and a third at 160. If the second is hidden and gaps close, it is still placed at 95, but
    // the third lands there too.
    if (forward) {
        for (TIPButton *b : fButtons) {
            place(b);
            if (takesRoom(b))
                pos += extent(b) + fButtonSeparation;
        }
    } else {
        // The step back uses the size of the button about to be placed, because its left or top
        // edge is what gets set. In a panel 345 wide with a right margin of 10 and no picture, a
        // last button of 60 starts at 275, and one of 80 before it, separated by 5, at 275 - 85 =
        // 190.
        for (qsizetype i = fButtons.size() - 1; i >= 0; --i) {
            place(fButtons[i]);
            if (i > 0 && takesRoom(fButtons[i - 1]))
                pos -= extent(fButtons[i - 1]) + fButtonSeparation;
        }
    }
    fRepositioning = was;
}

void TvexaImagePanel::DoAutoHeight()
{
    if (!fAutoHeight || fDestroying)
        return;
    const TCornerPictureSizes s = CornerPictureSizes();
    const int tb = fMargins->TopMarginHeight(), bb = fMargins->BottomMarginHeight();
    int h = 0;
    // A row must fit the taller of two needs: the corner pictures stacked on each other, or the
    // buttons with their margins. Both include the bands. With bands of 20, button margins of 5
    // and buttons 30 high, the second is 20 + 20 + 5 + 5 + 30 - 1 = 79; pictures of 40 above 30
    // raise the result to 70 + 40 = 110.
    if (fButtonLayout == blHorizontal) {
        int left = 0, right = 0;
        if (s.TopLeftWidth > 0)
            left = s.TopLeftHeight + (s.BottomLeftWidth > 0 ? s.BottomLeftHeight : s.BottomRightHeight);
        else if (s.TopRightWidth > 0)
            right = s.TopRightHeight + (s.BottomRightWidth > 0 ? s.BottomRightHeight : s.BottomLeftHeight);
        else {
            left = s.BottomLeftHeight;
            right = s.BottomRightHeight;
        }
        h = std::max(std::max(left, right) + tb + bb,
                     tb + bb + fMargins->TopButtonMargin() + fMargins->BottomButtonMargin() + fButtonHeight - 1);
    } else {
        const int count = int(fButtons.size());
        h = std::max(s.TopLeftHeight, s.TopRightHeight) + std::max(s.BottomLeftHeight, s.BottomRightHeight) + tb + bb
            + fMargins->TopButtonMargin() + fMargins->BottomButtonMargin();
        // Separations lie between buttons, so there is one fewer than buttons: three of 30 with a
        // separation of 5 add 90 + 10 = 100. The test keeps an empty panel from subtracting a
        // separation.
        if (count > 0)
            h += fButtonHeight * count + fButtonSeparation * (count - 1);
    }
    // SetBounds passes through CanResize, which would put the old height back while fAutoHeight is
    // on. The flag lets this one change through.
    fIsLegalSizing = true;
    SetBounds(x(), y(), width(), h);
    fIsLegalSizing = false;
    MoveNotebook();
}

void TvexaImagePanel::DoAutoWidth()
{
    if (!fAutoWidth || fDestroying)
        return;
    const TCornerPictureSizes s = CornerPictureSizes();
    int w = 0;
    if (fButtonLayout == blHorizontal) {
        int sum = 0;
        for (const TIPButton *b : fButtons)
            sum += b->width();
        // On each side the top picture's width counts, and the bottom one stands in when there is
        // no top picture. Buttons of 80 and 60 with a separation of 5, side margins of 10 and no
        // pictures make 10 + 140 + 5 + 10 = 165.
        w = (s.TopLeftWidth > 0 ? s.TopLeftWidth : s.BottomLeftWidth) + fMargins->LeftButtonMargin() + sum
            + (fButtons.isEmpty() ? 0 : fButtonSeparation * int(fButtons.size() - 1))
            + (s.TopRightWidth > 0 ? s.TopRightWidth : s.BottomRightWidth) + fMargins->RightButtonMargin();
    } else {
        // The top pictures never widen a vertical panel by themselves.
        const int corner = s.BottomLeftWidth > std::max(s.TopLeftWidth, s.TopRightWidth)
                && s.BottomLeftWidth > s.BottomRightWidth
            ? s.BottomLeftWidth
            : s.BottomRightWidth;
        int widest = 0;
        for (const TIPButton *b : fButtons)
            widest = std::max(widest, b->width());
        w = std::max(corner, widest + fMargins->LeftButtonMargin() + fMargins->RightButtonMargin());
    }
    fIsLegalSizing = true;
    SetBounds(x(), y(), w, height());
    fIsLegalSizing = false;
    MoveNotebook();
}

void TvexaImagePanel::MoveNotebook()
{
    TvexaWizardNotebook *notebook = fAssociatedNotebook;
    if (!notebook)
        return;
    const bool bottom = fButtonAlignment == alBottomLeft || fButtonAlignment == alBottomRight;
    const bool leftSide = fButtonAlignment == alBottomLeft || fButtonAlignment == alTopLeft;
    // The notebook lies against the edge the buttons are aligned to. Beside a row it takes the
    // panel's width and keeps its own height: with bottom alignment, a panel at y 0 and 65 high
    // puts the notebook at y 65. Beside a column it takes the panel's height and keeps its own
    // width.
    if (fButtonLayout == blHorizontal)
        notebook->setGeometry(x(), bottom ? y() + height() : y() - notebook->height(), width(), notebook->height());
    else
        notebook->setGeometry(leftSide ? x() - notebook->width() : x() + width(), y(), notebook->width(), height());
}

bool TvexaImagePanel::CanResize(int &NewWidth, int &NewHeight) const
{
    // Nothing is refused here; the requested size is adjusted through the references instead. If a
    // caller asks for a height of 200 while fAutoHeight holds the panel at 79, 79 stays, unless
    // DoAutoHeight itself is asking.
    if (!fIsLegalSizing) {
        if (fAutoHeight)
            NewHeight = height();
        if (fAutoWidth)
            NewWidth = width();
    }
    return true;
}

void TvexaImagePanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (!CanResize(AWidth, AHeight))
        return;
    const QSize before = size();
    setGeometry(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
    // A hidden panel hears of its new size only when shown; its buttons follow now.
    if (size() != before)
        RefreshButtons();
    MoveNotebook();
}

void TvexaImagePanel::Loaded()
{
    setColor(fTheme->BackgroundColor());
    RefreshButtons();
}

void TvexaImagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A Qt layout or a direct setGeometry doesn't go through SetBounds, so buttons and notebook
    // must follow the new size from here as well.
    RefreshButtons();
    MoveNotebook();
}

void TvexaImagePanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    MoveNotebook();
}

void TvexaImagePanel::enterEvent(QEnterEvent *)
{
    // The pointer is on the panel itself and not on a button, so the blurb falls back to the
    // pressed button's if it is persistent, or to none.
    UpdateTextBlurb(nullptr);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TvexaImagePanel::leaveEvent(QEvent *)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// --- text blurb -----------------------------------------------------------------------

void TvexaImagePanel::computeBlurb(TIPButton *button)
{
    fActiveBlurbButton = button;
    // A null string stands for no blurb at all, and an empty one for a blurb without text. That is
    // why a null TextBlurb is turned into an empty string below: paintBlurb stops at null.
    fShownBlurb = QString();
    const bool visible = !isHidden();
    const auto shows = [&](const TIPButton *b) {
        return visible && fTextBlurbVisible && b && (b->isEnabled() || fTextBlurbVisibleOnDisabled);
    };
    if (shows(button)) {
        fShownBlurb = button->TextBlurb();
        if (fShownBlurb.isNull())
            fShownBlurb = QStringLiteral("");
        return;
    }
    if (fTextBlurbPersistent && fTextBlurbVisible) {
        // Once, with the last pressed button; never round again.
        TIPButton *down = nullptr;
        // Runs through the whole list without stopping, so if several buttons are down, the last
        // one supplies the text.
        for (TIPButton *b : fButtons) {
            if (b->Down())
                down = b;
        }
        if (shows(down)) {
            fShownBlurb = down->TextBlurb();
            if (fShownBlurb.isNull())
                fShownBlurb = QStringLiteral("");
        }
    }
}

void TvexaImagePanel::UpdateTextBlurb(TIPButton *aButton)
{
    if (classlib::isDesigning(this) || !fTheme)
        return;
    const QPointer<TIPButton> before = fActiveBlurbButton;
    const QString shownBefore = fShownBlurb;
    computeBlurb(aButton);
    // QString treats null and empty as equal in a comparison, so the null test is needed to notice
    // a change between no blurb and an empty one. Repainting only on a change matters because
    // TIPButton::Paint calls this method too.
    if (before != fActiveBlurbButton || shownBefore != fShownBlurb || shownBefore.isNull() != fShownBlurb.isNull())
        update();
}

void TvexaImagePanel::paintBlurb(TCanvas &canvas)
{
    const int tb = fMargins->TopMarginHeight(), bb = fMargins->BottomMarginHeight();
    const bool bottomBand = fTextBlurbAlign == alBottomMargin;
    const TColor bandColor = bottomBand ? fTheme->BottomMarginColor() : fTheme->TopMarginColor();
    // Clearing leaves the band's border rows alone.
    const TRect band = bottomBand ? TRect{0, height() - bb + 1, width(), height() - 1} : TRect{0, 1, width(), tb - 1};
    // For a bottom band of 20 in a panel 65 high, the rectangle runs from 46 to 64, which spares
    // the border lines that Paint draws at 45 and 64. A margin of 0 gives a negative height, and
    // nothing is filled.
    if (band.Height() > 0)
        canvas.FillRect(band, bandColor);
    if (fShownBlurb.isNull())
        return;
    canvas.Font.Assign(fTheme->TextBlurbFont());
    const int th = textHeightIn(fTheme->TextBlurbFont());
    // Centres the text on the band by halves: with a text height of 16 and a bottom band of 20 in
    // a panel 65 high, y is 65 - (8 + 10 + 1) = 46; in a top band of 20 it is 10 - 8 = 2.
    const int y = bottomBand ? height() - (th / 2 + bb / 2 + 1) : tb / 2 - th / 2;
    canvas.BrushClear = false;
    canvas.BrushColor = bandColor;
    canvas.TextOut(fTextBlurbOffset, y, fShownBlurb);
}

// --- painting ---------------------------------------------------------------------------

void TvexaImagePanel::paintEvent(QPaintEvent *)
{
    if (fDoNotPaint || fDestroying || classlib::isLoading(this))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(fColor));
    TCanvas canvas(painter, size());
    Paint(canvas);
}

void TvexaImagePanel::Paint(TCanvas &canvas)
{
    if (!fTheme)
        return;
    const int w = width(), h = height();
    const int tb = fMargins->TopMarginHeight(), bb = fMargins->BottomMarginHeight();
    canvas.FillRect(TRect{0, 0, w, h}, fColor);
    // A background picture takes the place of the gradient and of both bands with their borders;
    // corner pictures, caption and blurb still go on top of it.
    if (fCornerPictures->Background()->HasGraphic()) {
        canvas.TiledDraw(fCornerPictures->Background()->Bitmap().image());
    } else {
        if (fTheme->DrawBackgroundGradient()) {
            // The gradient covers just the space between the bands. If they leave no room, the
            // clamped height of 0 yields a null image, which is skipped.
            QImage gradient(w, std::max(0, h - tb - bb), QImage::Format_RGB32);
            if (!gradient.isNull()) {
                kit::FillGradient(gradient, fTheme->BackgroundColor(), fTheme->BackgroundColor2(),
                                  fTheme->BackgroundGradientStyle(), fTheme->BackgroundGradientOffset(),
                                  fTheme->BackgroundReflectiveGradientOffsetType());
                canvas.Draw(0, tb, gradient);
            }
        } else {
            canvas.FillRect(TRect{0, 0, w, h}, fTheme->BackgroundColor());
        }
        if (bb != 0) {
            canvas.FillRect(TRect{0, h - bb, w, h}, fTheme->BottomMarginColor());
            canvas.PenColor = fTheme->BottomMarginBottomBorderColor();
            canvas.Line(0, h - 1, w, h - 1);
            canvas.PenColor = fTheme->BottomMarginTopBorderColor();
            canvas.Line(0, h - bb, w, h - bb);
        }
        if (tb != 0) {
            canvas.FillRect(TRect{0, 0, w, tb}, fTheme->TopMarginColor());
            canvas.PenColor = fTheme->TopMarginBottomBorderColor();
            canvas.Line(0, tb - 1, w, tb - 1);
            canvas.PenColor = fTheme->TopMarginTopBorderColor();
            canvas.Line(0, 0, w, 0);
        }
    }
    const auto draw = [&](const TPicture *p, int x, int y) {
        if (p->HasGraphic())
            canvas.Draw(x, y, p->Bitmap().image());
    };
    const TvexaImagePanelCornerPictures *pics = fCornerPictures;
    // The corner pictures are set against the inner edges of the bands, not the panel's own
    // corners: the top ones start at tb, the bottom ones end at h - bb.
    draw(pics->TopLeftPicture(), 0, tb);
    draw(pics->TopRightPicture(), w - pics->TopRightPicture()->Width(), tb);
    draw(pics->BottomRightPicture(), w - pics->BottomRightPicture()->Width(),
         h - pics->BottomRightPicture()->Height() - bb);
    draw(pics->BottomLeftPicture(), 0, h - pics->BottomLeftPicture()->Height() - bb);

    if (fCaptionVisible) {
        canvas.Font.Assign(fTheme->CaptionFont());
        const int th = textHeightIn(fTheme->CaptionFont()), tw = textWidthIn(fTheme->CaptionFont(), fCaption);
        const bool bottomBand = fCaptionAlign == alBottomMargin;
        const int y = bottomBand ? h - (th / 2 + bb / 2 + 1) : tb / 2 - th / 2 - 1;
        // Left and right alignment keep fBorderWidth from the edge. Centring works with whole
        // halves: a caption 101 wide in a panel of 345 starts at 172 - 50 = 122.
        const int x = fAlignment == taLeftJustify ? fBorderWidth
            : fAlignment == taRightJustify        ? w - tw - fBorderWidth
                                                  : w / 2 - tw / 2;
        canvas.BrushClear = false;
        canvas.BrushColor = bottomBand ? fTheme->BottomMarginColor() : fTheme->TopMarginColor();
        canvas.TextOut(x, y, fCaption);
    }

    TIPButton *shown = nullptr;
    for (TIPButton *b : fButtons) {
        // The first match in button order wins, so with a persistent blurb a pressed button early
        // in the list is chosen over a hovered one after it.
        if ((b->Down() && fTextBlurbPersistent) || b->MouseInControl()) {
            shown = b;
            break;
        }
    }
    if (!classlib::isDesigning(this)) {
        // Calls computeBlurb directly, because UpdateTextBlurb would answer a change with update()
        // and so request another repaint from within this one.
        computeBlurb(shown);
        paintBlurb(canvas);
    }
}

// --- gradient ---------------------------------------------------------------------------

namespace kit {

namespace {

struct Rgb
{
    int r, g, b;
};

Rgb channels(TColor color)
{
    // Red is in the lowest byte, as in a Windows COLORREF, so 0x112233 gives r 0x33, g 0x22 and b
    // 0x11. The top byte is dropped.
    const qint32 v = color.value & 0xFFFFFF;
    return {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF};
}

QRgb mix(Rgb a, Rgb b, int weightA, int weightB, int n)
{
    // The weights must add up to n, and n must not be 0; the callers' loops ensure both. Division
    // cuts off the fraction: a quarter of the way from 0 to 255 gives 255 / 4 = 63.
    return qRgb((weightA * a.r + weightB * b.r) / n, (weightA * a.g + weightB * b.g) / n,
                (weightA * a.b + weightB * b.b) / n);
}

void fillRows(QImage &image, int from, int to, Rgb c)
{
    // The range includes from and excludes to, and is cut to the image, so callers may pass limits
    // outside it or an empty range.
    for (int y = std::max(0, from); y < std::min(image.height(), to); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(c.r, c.g, c.b));
}

void fillColumns(QImage &image, int from, int to, Rgb c)
{
    for (int x = std::max(0, from); x < std::min(image.width(), to); ++x)
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, qRgb(c.r, c.g, c.b));
}

void verticalRun(QImage &image, int start, int n, Rgb a, Rgb b)
{
    // Begins with pure a and stops one step short of b: for n = 4 the shares of b are 0, 1/4, 2/4
    // and 3/4. Rows outside the image are skipped but still count towards the blend, and an n of 0
    // or less draws nothing.
    for (int k = 0; k < n; ++k) {
        const int y = start + k;
        if (y < 0 || y >= image.height())
            continue;
        const QRgb c = mix(a, b, n - k, k, n);
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, c);
    }
}

void horizontalRun(QImage &image, int start, int n, Rgb a, Rgb b)
{
    if (image.height() < 2)
        return;
    // Counts from 1, unlike verticalRun, so the first column already holds some of b and the last
    // is pure b: for n = 4 the shares are 1/4, 2/4, 3/4 and 4/4.
    for (int i = 1; i <= n; ++i) {
        const int x = start + i - 1;
        if (x < 0 || x >= image.width())
            continue;
        const QRgb c = mix(a, b, n - i, i, n);
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, c);
    }
}

} // namespace

void FillGradient(QImage &image, TColor color1, TColor color2, TGradientStyle style, int offset,
                  TReflectiveGradientOffsetType offsetType)
{
    const Rgb c1 = channels(color1), c2 = channels(color2);
    const int W = image.width(), H = image.height();
    if (W <= 0 || H <= 0)
        return;
    const bool vertical = style == gsVertical || style == gsVerticalReflective;
    // A single row or column has no room for a blend and gets the second colour alone.
    if (vertical && H == 1) {
        fillRows(image, 0, 1, c2);
        return;
    }
    if (!vertical && W == 1) {
        fillColumns(image, 0, 1, c2);
        return;
    }
    // The reflective styles have two halves, and each gives up half of the offset to solid colour.
    const int h = offset / 2;
    switch (style) {
    case gsVertical:
        // The offset is a solid stretch of the first colour before the blend: with H = 100 and an
        // offset of 20, rows 0 to 19 are solid and the blend fills the remaining 80. A negative
        // offset starts the blend above the image, so row 0 is already partly mixed.
        if (offset > 0)
            fillRows(image, 0, offset, c1);
        verticalRun(image, offset, H - offset, c1, c2);
        break;
    case gsHorizontal:
        if (offset > 0)
            fillColumns(image, 0, offset, c1);
        horizontalRun(image, offset, W - offset, c1, c2);
        break;
    case gsVerticalReflective:
        if (offset == 0) {
            verticalRun(image, 0, H / 2, c1, c2);
            // The second half takes the odd row: with H = 5 the runs are 2 and 3 rows long.
            verticalRun(image, H / 2, H - H / 2, c2, c1);
        } else if (offsetType == otInner) {
            // The solid stretch lies in the middle. With H = 100 and an offset of 20, h is 10 and
            // n is 40: rows 0 to 39 blend towards c2, 40 to 59 are c2, and 60 to 99 blend back.
            const int n = H / 2 - h;
            verticalRun(image, 0, n, c1, c2);
            fillRows(image, n, h + H / 2, c2);
            verticalRun(image, h + H / 2, n, c2, c1);
        } else {
            const int n = H / 2 - h;
            fillRows(image, 0, h, c1);
            verticalRun(image, h, n, c1, c2);
            verticalRun(image, H / 2, n, c2, c1);
            // Begins one row early to cover odd heights, where the two halves fall a row short of
            // H. With H = 101 and an offset of 20 the runs end at row 89, and this fill starts at
            // 90.
            fillRows(image, H - h - 1, H, c1);
        }
        break;
    case gsHorizontalReflective:
        if (offset == 0) {
            horizontalRun(image, 0, W / 2, c1, c2);
            horizontalRun(image, W / 2, W - W / 2, c2, c1);
        } else if (offsetType == otInner) {
            // One column more than the vertical case uses. With W = 101 and an offset of 20, n is
            // 41 and the second run covers columns 60 to 100, the last one included. With W = 100,
            // column 100 lies outside and horizontalRun skips it.
            const int n = W / 2 - h + 1;
            horizontalRun(image, 0, n, c1, c2);
            fillColumns(image, n, h + W / 2, c2);
            horizontalRun(image, h + W / 2, n, c2, c1);
        } else {
            const int n = W / 2 - h + 1;
            fillColumns(image, 0, h, c1);
            horizontalRun(image, h, n, c1, c2);
            horizontalRun(image, W / 2, n, c2, c1);
            fillColumns(image, W - h - 1, W, c1);
        }
        break;
    }
}

} // namespace kit

// --- the panel's button ------------------------------------------------------------------

TIPButton::TIPButton(QWidget *parent) : TvexaAdvToolButton(parent) {}

TIPButton::~TIPButton()
{
    FDestroying = true;
    if (TvexaImagePanel *p = panel()) {
        // Taken off the list before the sizes are worked out, so the panel measures only the
        // buttons that remain.
        p->unregisterButton(this);
        // Hidden first, so the panel places its remaining buttons without this one.
        hide();
        p->DoAutoHeight();
        p->DoAutoWidth();
        p->RepositionButtons();
    }
}

TvexaImagePanel *TIPButton::panel() const
{
    // Null when the parent is another kind of widget. The button then acts as a plain tool button,
    // so callers test the result.
    return qobject_cast<TvexaImagePanel *>(parentWidget());
}

int TIPButton::CaptionWidth() const
{
    return textWidthIn(Font(), Caption());
}

void TIPButton::setAutoSize(bool value)
{
    if (value == fAutoSize)
        return;
    fAutoSize = value;
    SetBounds(x(), y(), width(), height());
    update();
}

int TIPButton::ButtonIndex()
{
    TvexaImagePanel *p = panel();
    // Looked up anew on each call, because swaps and removals in the panel shift positions. A
    // button outside a panel or not yet registered gets -1.
    fButtonIndex = p ? int(p->Buttons().indexOf(this)) : -1;
    return fButtonIndex;
}

void TIPButton::setButtonIndex(int value)
{
    TvexaImagePanel *p = panel();
    const int current = p ? int(p->Buttons().indexOf(this)) : -1;
    if (value == current)
        return;
    // Stored even when no move is possible yet, so that Loaded can apply it once the button has
    // joined the panel's list.
    fButtonIndex = value;
    if (!p || value == -1 || current < 0 || value > int(p->Buttons().size()) - 1 || value < 0)
        return;
    auto &list = const_cast<QList<TIPButton *> &>(p->Buttons());
    // The two buttons trade places and the ones between stay put: in A B C D, giving A the index 2
    // results in C B A D.
    list.swapItemsAt(current, value);
    p->RepositionButtons();
}

void TIPButton::setButtonType(TIPButtonType value)
{
    if (value == fButtonType)
        return;
    fButtonType = value;
    TvexaImagePanel *p = panel();
    const TCursor themeCursor = p && p->Theme() ? p->Theme()->ButtonStyle()->Cursor() : crHandPoint;
    switch (value) {
    case btNormal:
        setTransparent(false);
        // A non-zero group lets one button of the panel stay down, like a tab. Menus and
        // separators get group 0, so using them doesn't release the pressed tab.
        setGroupIndex(1);
        setCursorNumber(themeCursor);
        break;
    case btMenu:
        setTransparent(false);
        setGroupIndex(0);
        setCursorNumber(themeCursor);
        break;
    case btSeparator:
        setTransparent(true);
        setGroupIndex(0);
        setCursorNumber(crDefault);
        break;
    }
    if (p)
        p->RefreshSingleButton(this);
}

void TIPButton::setDropDownMenu(QMenu *value)
{
    if (value == fDropDownMenu)
        return;
    fDropDownMenu = value;
    update();
}

void TIPButton::setButtonStyle(TIPButtonStyle *value)
{
    fButtonStyle = value;
    if (!value)
        return;
    kit::copyProperties(value, this);
    // Must follow the copy, so that a separator doesn't keep a cursor brought in by the style.
    if (fButtonType == btSeparator) {
        setCursorNumber(crDefault);
        if (parentWidget())
            setCursor(parentWidget()->cursor());
    }
}

void TIPButton::Loaded()
{
    TvexaAdvToolButton::Loaded();
    TvexaImagePanel *p = panel();
    if (!p)
        return;
    const int stored = fButtonIndex;
    p->registerButton(this);
    p->DoAutoWidth();
    p->DoAutoHeight();
    // A negative index leaves the button at the end of the list, where registerButton put it.
    if (stored >= 0)
        setButtonIndex(stored);
    if (p->Theme() && p->Theme()->ButtonStyle() != fButtonStyle) {
        setButtonStyle(p->Theme()->ButtonStyle());
        p->RefreshSingleButton(this);
    }
}

void TIPButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TvexaImagePanel *p = panel();
    // During a layout pass the panel has already worked out the bounds, so they are applied as
    // they are. This also ends the recursion, since RepositionButtons below sets the flag and
    // calls back here.
    if (!p || p->Repositioning()) {
        TvexaAdvToolButton::SetBounds(ALeft, ATop, AWidth, AHeight);
        return;
    }
    int w = p->ButtonWidth() == -2 ? AWidth : width();
    const int h = p->ButtonHeight() != -2 ? p->ButtonHeight() : AHeight;
    // The width only grows: if 50 is asked for, a caption of 80 makes it 85, while a caption of 40
    // leaves it at 50.
    if (fAutoSize) {
        const int caption = CaptionWidth();
        if (caption > w)
            w = caption + 5;
    }
    // The requested position is ignored, as the panel decides where its buttons stand;
    // RepositionButtons then shifts the others to suit the new size.
    TvexaAdvToolButton::SetBounds(x(), y(), w, h);
    p->RepositionButtons();
}

bool TIPButton::GetAutoStretch() const
{
    if (fDisableAutoStretch || fButtonType == btMenu)
        return false;
    const TvexaImagePanel *p = panel();
    return p && p->AssociatedNotebook();
}

void TIPButton::paintMarker(TCanvas &canvas)
{
    TColor color = Font()->Color();
    if (FState == bsDisabled)
        color = ButtonDownDisabledForeTextColor();
    else if (FState == bsDown || FState == bsExclusive)
        color = ButtonDownTextColor();
    const int w = width();
    const int R = roundHalfEven(height() / 2.0);
    const int caption = CaptionWidth();
    // The marker's right end lies fDropDownMarkerOffset past the centred caption. With a width of
    // 100, a caption of 40 and an offset of 5, x is 30 + 40 + 5 = 75, and the triangle spans 71 to
    // 75. A glyph 16 wide beside the caption pushes it 11 further.
    int x = (w - caption) / 2 + caption + fDropDownMarkerOffset;
    if ((Layout() == blGlyphLeft || Layout() == blGlyphRight) && !FGlyph->Glyph().Empty())
        x += FGlyph->ImageSize().width() - 5;
    canvas.PenColor = color;
    canvas.BrushColor = color;
    if (ShiftOnClick() && (aTag == 1 || Down()))
        canvas.Polygon({{w - 4, R}, {w - 8, R}, {w - 6, R + 2}});
    else
        canvas.Polygon({{x - 4, R - 1}, {x, R - 1}, {x - 2, R + 1}});
}

void TIPButton::paintSeparator(TCanvas &canvas)
{
    if (!fSeparatorDrawLine)
        return;
    const TvexaImagePanel *p = panel();
    // The line runs across the direction of the buttons. Its two colours lie side by side around
    // the middle: at a width of 8 in a row, C is 4 and the columns used are 3 and 4.
    if (p && p->ButtonLayout() == blVertical) {
        const int R = roundHalfEven(height() / 2.0);
        canvas.PenColor = fSeparatorLeftColor;
        canvas.Line(2, R - 1, width() - 2, R - 1);
        canvas.PenColor = fSeparatorRightColor;
        canvas.Line(2, R, width() - 2, R);
    } else {
        const int C = roundHalfEven(width() / 2.0);
        canvas.PenColor = fSeparatorLeftColor;
        canvas.Line(C - 1, 2, C - 1, height() - 2);
        canvas.PenColor = fSeparatorRightColor;
        canvas.Line(C, 2, C, height() - 2);
    }
}

void TIPButton::Paint(TCanvas &canvas)
{
    switch (fButtonType) {
    case btNormal:
        TvexaAdvToolButton::Paint(canvas);
        break;
    case btMenu:
        TvexaAdvToolButton::Paint(canvas);
        if (!fHideDropDownMarker)
            paintMarker(canvas);
        break;
    case btSeparator:
        paintSeparator(canvas);
        break;
    }
    if (TvexaImagePanel *p = panel())
        p->UpdateTextBlurb(p->ActiveBlurbButton());
}

void TIPButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    TvexaAdvToolButton::MouseDown(button, shift, x, y);
    if (fButtonType != btMenu || !fDropDownMenu)
        return;
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect desktop = screen->availableGeometry();
        // The menu opens at the button's lower left corner, kept from starting left of the
        // screen's available area or below its bottom.
        at.setX(std::max(at.x(), desktop.left()));
        at.setY(std::min(at.y(), desktop.bottom()));
    }
    // exec returns only when the menu has closed, and a menu action may have deleted the button by
    // then. If it survives, MouseUp is called by hand to end the press begun above.
    const QPointer<TIPButton> self(this);
    fDropDownMenu->exec(at);
    if (self)
        MouseUp(button, shift, x, y);
}

void TIPButton::Click()
{
    if (!parentWidget() || FDestroying)
        return;
    // A click handler may free the button (or its panel); everything after it checks.
    const QPointer<TIPButton> self(this);
    const QPointer<TvexaImagePanel> p(panel());
    try {
        TvexaWizardNotebook *notebook = p ? p->AssociatedNotebook() : nullptr;
        if (fButtonType != btMenu) {
            if (notebook) {
                const int index = ButtonIndex();
                auto *adv = qobject_cast<TvexaAdvWizardNotebook *>(notebook);
                // A button past the last page has no page to open and behaves as an ordinary
                // button.
                if (index > notebook->PageCount() - 1) {
                    TvexaAdvToolButton::Click();
                } else if (adv) {
                    // The page change comes first, and the click handler runs only if it
                    // succeeded. A click on the current page's button skips the change, so the
                    // notebook's handlers aren't asked.
                    if (index == adv->PageIndex() || adv->SetPageIndexEx(index))
                        TvexaAdvToolButton::Click();
                } else {
                    // Here the order is reversed: the click handler runs before the page is set. A
                    // page without an entry in a caption list leaves that label's text as it was.
                    TvexaAdvToolButton::Click();
                    notebook->setPageIndex(index);
                    if (QLabel *label = notebook->lblHeader(); label && index < notebook->HeaderCaption().size())
                        kit::setControlCaption(label, notebook->HeaderCaption().at(index));
                    if (QLabel *label = notebook->lblInfo(); label && index < notebook->InfoCaption().size())
                        kit::setControlCaption(label, notebook->InfoCaption().at(index));
                }
            } else {
                TvexaAdvToolButton::Click();
            }
        } else {
            const bool held = QApplication::mouseButtons() != Qt::NoButton;
            // An ordinary mouse press has already opened the menu in MouseDown. The click opens it
            // only with Alt held, or while a mouse button is down and the pointer is not over this
            // button.
            if ((!IsMouseHovering() && held) || QApplication::keyboardModifiers().testFlag(Qt::AltModifier)) {
                TvexaAdvToolButton::Click();
                if (self) {
                    const QPoint at = mapFromGlobal(classlib::cursorPos());
                    MouseDown(Qt::LeftButton, {}, at.x(), at.y());
                }
            }
        }
        // TvexaAdvWizardNotebook is left out because its SetPageIndexEx calls RespondToPageChange
        // itself.
        if (self && !FDestroying && p && p->AssociatedNotebook()
            && !qobject_cast<TvexaAdvWizardNotebook *>(p->AssociatedNotebook()))
            p->AssociatedNotebook()->RespondToPageChange();
    } catch (...) {
        // A failing click handler must not take the wizard down.
    }
}

void TIPButton::CMMouseEnter()
{
    TvexaAdvToolButton::CMMouseEnter();
    if (TvexaImagePanel *p = panel())
        p->UpdateTextBlurb(this);
}

void TIPButton::CMMouseLeave()
{
    TvexaAdvToolButton::CMMouseLeave();
    // With no button named, a persistent blurb returns to the pressed button's text instead of
    // vanishing.
    if (TvexaImagePanel *p = panel())
        p->UpdateTextBlurb(nullptr);
}

void TIPButton::CMTextChanged()
{
    TvexaAdvToolButton::CMTextChanged();
    // All buttons are refreshed, as a new caption can change this button's width and so move the
    // others.
    if (TvexaImagePanel *p = panel())
        p->RefreshButtons();
}
