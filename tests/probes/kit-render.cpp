// kit-render OUTDIR: renders the wizard's themed components to PNG files in OUTDIR
// and prints the name of each file written. Pictures have the screen's resolution
// (QT_SCALE_FACTOR=2 doubles them).
#include "ImageProgressBar.h"
#include "vexaAdvWizardNotebook.h"
#include "vexaImagePanel.h"
#include "vexaWizardBitmaps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QTextStream>

#include <cstdio>

namespace {

QString gOutDir;

// Writes WIDGET as the screen shows it: at the screen's device pixel ratio, so a
// scaled screen gives a picture with that many more pixels.
bool save(QWidget *widget, const QString &name)
{
    const qreal ratio = widget->devicePixelRatioF();
    // The size in layout units times the ratio gives the pixels: a 140 by 40 widget at ratio 2
    // needs 280 by 80. Giving the image the same ratio makes the widget fill it, where it would
    // otherwise cover only a part.
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. The render flags leave out the window background, so
    // white is what shows wherever the widget paints nothing.
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = QDir(gOutDir).filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "kit-render: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

TvexaImagePanelTheme *theme(QWidget *form, const char *resource)
{
    // The form owns the theme and deletes it, so callers pass the pointer on without freeing it.
    auto *t = new TvexaImagePanelTheme(form);
    t->LoadFromResource(0, QLatin1String(resource));
    return t;
}

// The look the main window gives its step tabs: the caption centred over the tab
// picture (a negative spacing pulls it back across the glyph).
void centreCaptionOnGlyph(TIPButton *tab)
{
    // For a tab 140 wide with a glyph of 138 and a caption of 80, inner is 138 and the spacing is
    // (138 - 80) / 2 - 138 = -109, which starts the caption 29 from the glyph's left edge. The
    // result is worked out once, so width, glyph and caption must be set before the call.
    const int inner = tab->width() - 2;
    const int image = tab->ButtonGlyph().ImageSize().width();
    tab->setMargin(0);
    tab->setSpacing((inner - tab->CaptionWidth()) / 2 - image);
}

void loadGlyph(TIPButton *button, const char *resource)
{
    TBitmap bitmap;
    bitmap.LoadFromResourceName(0, QLatin1String(resource));
    button->setGlyph(bitmap);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so this has to come first;
    // a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken the options it knows, such as -platform, out of argc, so only
    // OUTDIR should be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit-render OUTDIR\n");
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(gOutDir)) {
        std::fprintf(stderr, "kit-render: cannot create %s\n", argv[1]);
        return 1;
    }
    classlib::registerFallbackFonts();
    // Collects the result of every save with &=, which still runs the next save after a failed
    // one; a full run writes 13 pictures.
    bool ok = true;
    try {
        // Parent of all the widgets below. The strips and the bar live on the stack and go first,
        // taking themselves off the form, so it deletes only the ones made with new.
        QWidget form;
        form.resize(656, 557);

        // Header: four step tabs that are the notebook's pages.
        auto *header = new TvexaImagePanel(&form);
        header->setTheme(theme(&form, "WIZARD_HEADER_THEME"));
        header->SetBounds(0, 0, 656, 65);
        header->Margins()->setTopMarginHeight(0);
        header->Margins()->setBottomMarginHeight(4);
        header->Margins()->setTopButtonMargin(58);
        header->setButtonWidth(-2);
        header->setButtonHeight(26);
        header->setButtonSeparation(2);
        header->CornerPictures()->BottomLeftPicture()->Bitmap().LoadFromResourceName(0, "WIZARD_HEADER_BOTTOMLEFT");
        header->CornerPictures()->BottomRightPicture()->Bitmap().LoadFromResourceName(0, "WIZARD_HEADER_BOTTOMRIGHT");
        header->setAutoHeight(true);
        auto *notebook = new TvexaAdvWizardNotebook(&form);
        notebook->resize(656, 400);
        const char *steps[] = {"Select Installation File", "Configure Setup", "Configure Tendloop", "Finish"};
        // Each step adds a page and a tab together, so both lists have the same order and length
        // when the notebook is associated.
        for (const char *step : steps) {
            notebook->AddPage(QString());
            header->AddButton()->setCaption(QLatin1String(step));
        }
        header->setAssociatedNotebook(notebook);
        for (int i = 1; i < 4; ++i)
            header->Buttons()[i]->setEnabled(false);
        // The glyphs must be in place before the captions are centred, because the centring reads
        // each glyph's width.
        ApplyHeaderTabGlyphs(header, 4);
        for (TIPButton *tab : header->Buttons())
            centreCaptionOnGlyph(tab);
        header->Loaded();

        // Footer: Back, Next, Exit and Help.
        auto *footer = new TvexaImagePanel(&form);
        footer->setTheme(theme(&form, "WIZARD_FOOTER_THEME"));
        footer->SetBounds(0, 517, 656, 40);
        footer->Margins()->setTopMarginHeight(0);
        footer->Margins()->setBottomMarginHeight(0);
        footer->setButtonAlignment(alBottomRight);
        footer->setButtonWidth(65);
        footer->setButtonHeight(27);
        footer->Margins()->setRightButtonMargin(18);
        footer->Margins()->setBottomButtonMargin(2);
        footer->setButtonSeparation(4);
        struct Footer { const char *caption; const char *glyph; };
        const Footer buttons[] = {{"&Back", "WIZARD_FOOTER_BUTTON"}, {"&Next", "WIZARD_FOOTER_BUTTON_DEFAULT"},
                                  {"E&xit", "WIZARD_FOOTER_BUTTON"}, {"&Help", "WIZARD_FOOTER_BUTTON"}};
        QList<TIPButton *> footerButtons;
        for (const Footer &b : buttons) {
            TIPButton *button = footer->AddButton();
            button->setGroupIndex(0);
            button->setCaption(QLatin1String(b.caption));
            loadGlyph(button, b.glyph);
            footerButtons << button;
        }
        footer->Loaded();
        notebook->setNextCaption(QStringLiteral("&Next"));
        notebook->setBackCaption(QStringLiteral("&Back"));
        notebook->setFinishedCaption(QStringLiteral("&Next"));
        notebook->setbtnBack(footerButtons[0]);
        notebook->setbtnNext(footerButtons[1]);

        notebook->SetPageIndexEx(0);
        ok &= save(header, QStringLiteral("header-page1.png"));
        ok &= save(footer, QStringLiteral("footer-page1.png"));
        // Only the first tab has been left enabled so far, so the second is opened before the
        // notebook moves to its page.
        header->Buttons()[1]->setEnabled(true);
        notebook->SetPageIndexEx(1);
        ok &= save(header, QStringLiteral("header-page2.png"));
        ok &= save(footer, QStringLiteral("footer-page2.png"));

        // One glyph button per state, on the header's look.
        const char *states[] = {"up", "hot", "down", "exclusive", "disabled"};
        for (const char *state : states) {
            // A new strip for each state keeps one state from carrying over to the next; "up"
            // matches no branch below and is saved untouched.
            TvexaImagePanel strip(&form);
            strip.setTheme(header->Theme());
            strip.SetBounds(0, 0, 140, 40);
            strip.Margins()->setTopMarginHeight(0);
            strip.Margins()->setBottomMarginHeight(0);
            strip.setButtonWidth(-2);
            strip.setButtonHeight(26);
            TIPButton *button = strip.AddButton();
            button->setCaption(QStringLiteral("Configure Setup"));
            ApplyHeaderTabGlyph(button, 4);
            centreCaptionOnGlyph(button);
            const QString s = QLatin1String(state);
            if (s == QLatin1String("hot")) {
                QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
                // Sent directly, since no event loop runs here: the button has handled the event
                // before save() paints it.
                QCoreApplication::sendEvent(button, &enter);
            } else if (s == QLatin1String("down")) {
                button->setGroupIndex(0);
                // No release follows, so the button is still held when it is saved.
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(button, &press);
            } else if (s == QLatin1String("exclusive")) {
                button->setDown(true);
            } else if (s == QLatin1String("disabled")) {
                button->setEnabled(false);
            }
            ok &= save(button, QStringLiteral("button-%1.png").arg(s));
        }

        // The progress bar.
        TImageProgressBar bar(&form);
        bar.resize(400, 10);
        bar.setColor(clWhite);
        LoadProgressBarPictures(&bar);
        for (int position : {0, 50, 100}) {
            bar.setPosition(position);
            ok &= save(&bar, QStringLiteral("progress-%1.png").arg(position));
        }
        // Comes after the plain positions because the flag stays on; the picture is named for the
        // mode and not for position 40.
        bar.setFakeProgress(true);
        bar.setPosition(40);
        ok &= save(&bar, QStringLiteral("progress-indeterminate.png"));
    } catch (const std::exception &e) {
        // Pictures written before the exception stay in OUTDIR.
        std::fprintf(stderr, "kit-render: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
