/*
 * Checks that a TvexaImagePanelTheme survives being written as text and read back through strings,
 * files and resources, and that bad input is reported without altering the theme it was meant for.
 * Most comparisons go through differingProperties, where an empty list means that two themes
 * match. Other tests render a themed panel and look for a colour read straight from the resource
 * text, or count Notified signals. A RecordingDialogService has to exist before the calls whose
 * messages or file dialogs it collects. The last test makes writes fail during a save and checks
 * what is left in the folder.
 */
#include "AnsiCodePage.h"
#include "ComponentStreaming.h"
#include "FailingWrites.h"
#include "KitTestSupport.h"
#include "RecordingDialogService.h"
#include "ResourceModules.h"
#include "SysUtils.h"
#include "vexaImagePanel.h"
#include "vexaImagePanelTheme.h"

#include <QEnterEvent>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using kittest::differingProperties;

namespace {

// Gives every stored property of OBJECT (and of its sub-objects) a value other than
// its default, so a round trip that drops or mangles any property shows.
void changeEveryProperty(QObject *object, int &seed)
{
    const QMetaObject *meta = object->metaObject();
    // Starts after QObject's own properties, so objectName is not touched and the caller sets it.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // LoadFromFileName keeps its default here; the test of the default theme covers how it is
        // written.
        if (!p.isStored() || QByteArray(p.name()) == "LoadFromFileName")
            continue;
        const QVariant current = p.read(object);
        // The seed is shared with the recursive calls and grows with each property, so two colours
        // never get the same value and a mix-up between them shows. Seed 1 gives the colour 4116,
        // seed 2 gives 8215.
        ++seed;
        QVariant next;
        if (p.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            // A sub-object is changed in place and its pointer is left alone, hence the continue
            // past the write below.
            changeEveryProperty(current.value<QObject *>(), seed);
            continue;
        } else if (p.metaType() == QMetaType::fromType<TColor>()) {
            next = QVariant::fromValue(TColor(seed * 4099 + 17));
        } else if (p.metaType() == QMetaType::fromType<TCursor>()) {
            next = QVariant::fromValue(crIBeam);
        } else if (p.metaType() == QMetaType::fromType<TFontCharset>()) {
            next = QVariant::fromValue(TFontCharset(238));
        } else if (p.isFlagType()) {
            // Has to come before the enum branch, because Qt reports a flag property as an enum
            // type too.
            next = int(fsBold | fsItalic | fsStrikeOut);
        } else if (p.isEnumType()) {
            const QMetaEnum e = p.enumerator();
            // Takes the last key, which differs from the default only for properties whose default
            // is another key.
            next = e.value(e.keyCount() - 1);
        } else if (p.metaType().id() == QMetaType::Bool) {
            next = !current.toBool();
        } else if (p.metaType().id() == QMetaType::Int) {
            next = current.toInt() - seed;
        } else if (p.metaType().id() == QMetaType::QString) {
            // The quotes, the tab and the characters outside ASCII put the string quoting and the
            // ANSI conversion to work.
            next = QStringLiteral("Trebuchet 'MS' \u00e9\u20ac\tx");
        }
        // A property of a type with no branch above stops here, so a new type needs a branch of
        // its own. ASSERT only leaves this helper; the calling test goes on with its next line.
        ASSERT_TRUE(next.isValid()) << p.name();
        ASSERT_TRUE(p.write(object, next)) << p.name();
    }
}

std::unique_ptr<TvexaImagePanelTheme> themeFromResource(const char *name)
{
    auto theme = std::make_unique<TvexaImagePanelTheme>();
    theme->LoadFromResource(0, QLatin1String(name));
    return theme;
}

} // namespace

TEST(ImagePanelTheme, TextFormRoundTripKeepsEveryPublishedProperty)
{
    TvexaImagePanelTheme original;
    original.setObjectName(QStringLiteral("ipthmCustom"));
    int seed = 0;
    changeEveryProperty(&original, seed);
    // Guards the round trip: if nothing had been changed, a reader that dropped every line would
    // pass the comparison at the end.
    ASSERT_FALSE(differingProperties(&original, std::make_unique<TvexaImagePanelTheme>().get()).isEmpty());

    const QString text = TvexaImagePanelTheme::ComponentToString(&original);
    ASSERT_TRUE(text.startsWith(QStringLiteral("object ipthmCustom: TvexaImagePanelTheme\r\n"))) << text.toStdString();
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\nend\r\n")));
    // StringToTheme takes bytes, hence the ANSI conversion, and returns an object that the caller
    // must delete.
    const std::unique_ptr<TvexaImagePanelTheme> read(TvexaImagePanelTheme::StringToTheme(classlib::toAnsi(text)));
    EXPECT_EQ(read->objectName(), QStringLiteral("ipthmCustom"));
    EXPECT_EQ(differingProperties(&original, read.get()), QStringList());
}

TEST(ImagePanelTheme, DefaultThemeRoundTripsAndNeverWritesTheFileName)
{
    TvexaImagePanelTheme original;
    original.setLoadFromFileName(QStringLiteral("/tmp/some.thm"));
    const QString text = TvexaImagePanelTheme::ComponentToString(&original);
    EXPECT_TRUE(text.contains(QStringLiteral("LoadFromFileName = '/tmp/some.thm'")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("saved.thm"));
    original.SaveToFile(file);
    // The file leaves the name out although ComponentToString writes it, and the theme itself must
    // still have it after the save.
    EXPECT_EQ(original.LoadFromFileName(), QStringLiteral("/tmp/some.thm"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_FALSE(bytes.contains("LoadFromFileName"));
    EXPECT_FALSE(bytes.contains("Left ="));

    TvexaImagePanelTheme loaded;
    // Starting from red shows that loading puts a property back to its default instead of leaving
    // it alone.
    loaded.setBackgroundColor(clRed);
    loaded.LoadFromFile(file);
    TvexaImagePanelTheme defaults;
    EXPECT_EQ(differingProperties(&defaults, &loaded), QStringList());
}

TEST(ImagePanelTheme, ShippedThemeTextsAreExactlyWhatTheWriterProduces)
{
    for (const char *name : {"WIZARD_HEADER_THEME", "WIZARD_FOOTER_THEME", "WIZARD_TOOLBAR_THEME",
                             "WIZARD_TOOLBAR_THEME_NOTABS"}) {
        const auto bytes = winapi::findResource(0, winapi::kRtRcData, QLatin1String(name));
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_FALSE(bytes->contains('\0')) << name;
        const std::unique_ptr<TvexaImagePanelTheme> theme(TvexaImagePanelTheme::StringToTheme(*bytes));
        // A byte comparison also pins down property order, spacing and line ends, so a change to
        // the writer or to the published properties may call for new resource texts.
        // WIZARD_STATUS_THEME is not in the list because its class cannot be read here.
        EXPECT_EQ(classlib::toAnsi(TvexaImagePanelTheme::ComponentToString(theme.get())), *bytes) << name;
    }
}

namespace {

// The colour the theme text RESOURCE gives PATH, read from the text itself.
TColor colourInThemeText(const char *resource, const char *path)
{
    // Works without the theme reader, so a fault in the reader cannot hide in the expected value.
    // The path is escaped because its dots would match any character, and the line is anchored at
    // both ends. A value is tried as a number first, then as a colour name. clNone is the answer
    // for a missing resource, line or colour.
    const auto bytes = winapi::findResource(0, winapi::kRtRcData, QLatin1String(resource));
    if (!bytes)
        return clNone;
    const QRegularExpression line(QStringLiteral("^\\s*%1\\s*=\\s*(\\S+)\\s*$")
                                      .arg(QRegularExpression::escape(QLatin1String(path))),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(*bytes));
    if (!match.hasMatch())
        return clNone;
    bool number = false;
    TColor color = match.captured(1).toInt(&number);
    if (!number && !IdentToColor(match.captured(1), color))
        return clNone;
    return color;
}

QVariant themeProperty(QObject *object, const char *path)
{
    // Walks the object properties and reads the last name as a value: for ButtonStyle.Font.Color
    // it goes through ButtonStyle and Font and reads Color. Each step before the last must name an
    // object property, since the pointer is used without a check.
    const QStringList parts = QString::fromLatin1(path).split(u'.');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        object = object->property(parts[i].toLatin1()).value<QObject *>();
    return object->property(parts.last().toLatin1());
}

enum class ThemedPart { Caption, DownCaption, DisabledCaption, PanelCaption, Blurb };

// A shown panel themed from RESOURCE with one button, drawn in the state PART needs;
// answers the picture of the part.
QImage drawThemed(const char *resource, ThemedPart part)
{
    QWidget form;
    form.resize(400, 120);
    auto *theme = new TvexaImagePanelTheme(&form);
    theme->LoadFromResource(0, QLatin1String(resource));
    auto *panel = new TvexaImagePanel(&form);
    panel->setTheme(theme);
    panel->SetBounds(0, 0, 400, 90);
    panel->Margins()->setTopMarginHeight(24);
    panel->setButtonHeight(26);
    panel->setTextBlurbVisible(true);
    panel->setCaption(QStringLiteral("Dispersa"));
    panel->setCaptionVisible(part == ThemedPart::PanelCaption);
    TIPButton *button = panel->AddButton();
    button->setCaption(QStringLiteral("Configure Setup"));
    button->setTextBlurb(QStringLiteral("Choose the settings"));
    panel->Loaded();
    form.show();
    const QPoint away(-1000, -1000);
    // Holds the cursor away so that only the Blurb case, which sends an enter event, draws a
    // hovered button. The position is reset after the render.
    classlib::setCursorPosForTesting(&away);
    switch (part) {
    case ThemedPart::DownCaption:
        button->setDown(true);
        break;
    case ThemedPart::DisabledCaption:
        button->setEnabled(false);
        break;
    case ThemedPart::Blurb: {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), button->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(button, &enter);
        break;
    }
    default:
        break;
    }
    // The panel caption and the blurb are looked for in the picture of the whole panel; the other
    // parts are searched in the button alone, which keeps the rest of the panel out of the result.
    const bool wholePanel = part == ThemedPart::PanelCaption || part == ThemedPart::Blurb;
    QImage shot = kittest::render(wholePanel ? static_cast<QWidget *>(panel) : button);
    classlib::setCursorPosForTesting(nullptr);
    return shot;
}

} // namespace

TEST(ImagePanelTheme, ShippedThemeColoursReachThePicture)
{
    struct Case { const char *resource; const char *path; ThemedPart part; };
    const Case cases[] = {
        {"WIZARD_HEADER_THEME", "ButtonStyle.Font.Color", ThemedPart::Caption},
        {"WIZARD_HEADER_THEME", "ButtonStyle.ButtonDownTextColor", ThemedPart::DownCaption},
        {"WIZARD_HEADER_THEME", "ButtonStyle.ButtonDownDisabledForeTextColor", ThemedPart::DisabledCaption},
        {"WIZARD_HEADER_THEME", "ButtonStyle.ButtonDownDisabledBackTextColor", ThemedPart::DisabledCaption},
        {"WIZARD_HEADER_THEME", "CaptionFont.Color", ThemedPart::PanelCaption},
        {"WIZARD_HEADER_THEME", "TextBlurbFont.Color", ThemedPart::Blurb},
        {"WIZARD_FOOTER_THEME", "ButtonStyle.ButtonDownTextColor", ThemedPart::DownCaption},
        {"WIZARD_FOOTER_THEME", "CaptionFont.Color", ThemedPart::PanelCaption},
        {"WIZARD_FOOTER_THEME", "TextBlurbFont.Color", ThemedPart::Blurb},
    };
    classlib::registerFallbackFonts();
    for (const Case &c : cases) {
        const TColor color = colourInThemeText(c.resource, c.path);
        // clNone means that the text has no such line, so a renamed property or resource stops the
        // test here.
        ASSERT_NE(color, clNone) << c.resource << " " << c.path;
        // A loader that dropped the line would leave the default, and show it.
        TvexaImagePanelTheme defaults;
        ASSERT_NE(themeProperty(&defaults, c.path).value<TColor>(), color) << c.path;

        const QImage shot = drawThemed(c.resource, c.part);
        EXPECT_FALSE(kittest::areaOf(shot, {color}).isEmpty()) << c.resource << " " << c.path;
    }

    // Values only: the loading theme keeps its own name and position.
    const auto header = themeFromResource("WIZARD_HEADER_THEME");
    // The resource text carries an object name, but LoadFromResource copies values into an
    // existing theme and leaves its name empty.
    EXPECT_EQ(header->objectName(), QString());
    EXPECT_EQ(header->Left(), 0);
}

TEST(ImagePanelTheme, MissingResourceIsReportedAndChangesNothing)
{
    testsupport::RecordingDialogService dialogs;
    TvexaImagePanelTheme theme;
    theme.setBackgroundColor(clRed);
    TvexaImagePanelTheme target;
    target.setBackgroundColor(clLime);
    theme.LoadFromResource(0, QStringLiteral("WIZARD_NO_SUCH_THEME"), &target);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Theme resource not found: WIZARD_NO_SUCH_THEME"));
    EXPECT_EQ(dialogs.messages[0].type, mtError);
    EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbOK}));
    EXPECT_EQ(target.BackgroundColor(), clLime);

    // A nil target means the theme the call is made on.
    theme.LoadFromResource(0, QStringLiteral("WIZARD_HEADER_THEME"));
    // The theme was red before, so white can only come from the resource. The message count stays
    // at 1 because a successful load is silent.
    EXPECT_EQ(theme.BackgroundColor(), clWhite);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST(ImagePanelTheme, MalformedTextRaisesAndLeavesTheTargetUnchanged)
{
    struct Case { const char *text; const char *error; };
    // The error class tells the stage that failed. EParserError is for text that breaks the
    // grammar, such as a missing end or an open quote. EReadError is for well-formed text with an
    // unknown property or a value that does not fit: 99999999999 is a valid number but too large
    // for 32 bits. EClassNotFound is for an unknown class name.
    const Case cases[] = {
        {"", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  BackgroundColor = 255\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  BackgroundColor 255\r\nend\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  ButtonStyle.Font.Name = 'Tahoma\r\nend\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  CaptionFont.Style = [fsBold\r\nend\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\nend\r\ntrailing", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  BackgroundColor = 99999999999\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  BackgroundColor = clNoSuchColour\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  NoSuchProperty = 1\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  ButtonStyle.Nope.Color = 1\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  DrawBackgroundGradient = 1\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  BackgroundGradientStyle = gsDiagonal\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  CaptionFont.Style = [fsBold, fsShadow]\r\nend\r\n", "EReadError"},
        {"object x: TvexaImagePanelTheme\r\n  ButtonStyle.Cursor = 40000\r\nend\r\n", "EReadError"},
        {"object x: TNoSuchTheme\r\nend\r\n", "EClassNotFound"},
        {"object x: TvexaImagePanelTheme\r\n  LoadFromFileName = ((('a')))\r\nend\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  LoadFromFileName = 'a' +\r\nend\r\n", "EParserError"},
        {"object x: TvexaImagePanelTheme\r\n  LoadFromFileName = #99999\r\nend\r\n", "EParserError"},
    };
    for (const Case &c : cases) {
        TvexaImagePanelTheme target;
        target.setBackgroundColor(clLime);
        TvexaImagePanelTheme reference;
        reference.setBackgroundColor(clLime);
        try {
            // The text is read into a separate theme, so an error leaves the block before
            // AssignTheme can touch the target.
            const std::unique_ptr<TvexaImagePanelTheme> loaded(TvexaImagePanelTheme::StringToTheme(c.text));
            target.AssignTheme(&target, loaded.get());
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.className(), c.error) << c.text << " -> " << e.what();
        }
        EXPECT_EQ(differingProperties(&reference, &target), QStringList()) << c.text;
    }

    // Objects nested without end give an error, not a crash.
    QByteArray nested;
    // With 100000 levels, a reader that recursed for each one without a limit could use up the
    // stack before it reached the end of the text.
    for (int i = 0; i < 100000; ++i)
        nested += "object x: TvexaImagePanelTheme\r\n";
    EXPECT_THROW(std::unique_ptr<TvexaImagePanelTheme>(TvexaImagePanelTheme::StringToTheme(nested)), EParserError);

    // The status theme names a class this program does not have.
    TvexaImagePanelTheme theme;
    EXPECT_THROW(theme.LoadFromResource(0, QStringLiteral("WIZARD_STATUS_THEME")), EClassNotFound);
}

TEST(ImagePanelTheme, TextWithoutPositionLinesLoadsAndUnknownCaseIsIgnored)
{
    // Names and colour identifiers match in any case. In the string, #39 is a single quote and #13
    // a carriage return, and the pieces join without a plus sign.
    const QByteArray text = "object Other: TvexaImagePanelTheme\r\n"
                            "  backgroundcolor = clred\r\n"
                            "  CaptionFont.Name = 'Ver'#39'dana'#13'x'\r\n"
                            "end\r\n";
    const std::unique_ptr<TvexaImagePanelTheme> theme(TvexaImagePanelTheme::StringToTheme(text));
    EXPECT_EQ(theme->BackgroundColor(), clRed);
    EXPECT_EQ(theme->CaptionFont()->Name(), QStringLiteral("Ver'dana\rx"));
    EXPECT_EQ(theme->Left(), 0);
}

TEST(ImagePanelTheme, NotifiesOnlyOnRealChangesButAlwaysOnFontAssignment)
{
    TvexaImagePanelTheme theme;
    QSignalSpy spy(&theme, &TvexaImagePanelTheme::Notified);
    theme.setBackgroundColor(theme.BackgroundColor());
    theme.ButtonStyle()->setButtonUpColor(theme.ButtonStyle()->ButtonUpColor());
    // Relies on Tahoma being the default font name of the button style, which makes this a change
    // to the same value.
    theme.ButtonStyle()->Font()->setName(QStringLiteral("Tahoma"));
    EXPECT_EQ(spy.count(), 0);

    theme.setCaptionFont(theme.CaptionFont());
    EXPECT_EQ(spy.count(), 1);
    theme.ButtonStyle()->setButtonUpColor(clRed);
    theme.ButtonStyle()->Font()->setColor(clRed);
    theme.setTopMarginColor(clRed);
    // One from the font assignment above, plus one for each of the three changes. The changes
    // inside ButtonStyle and its font reach the theme's own signal.
    EXPECT_EQ(spy.count(), 4);
}

TEST(ImagePanelTheme, AssignFromAnotherKindRaisesAndCopyingIsQuiet)
{
    TvexaImagePanelTheme theme;
    QSignalSpy spy(&theme, &TvexaImagePanelTheme::Notified);
    TFont font;
    EXPECT_THROW(theme.Assign(&font), EConvertError);
    EXPECT_THROW(theme.ButtonStyle()->Assign(&font), EConvertError);

    TvexaImagePanelTheme source;
    source.setTag(7);
    source.setBackgroundColor(clNavy);
    source.ButtonStyle()->Font()->setHeight(-20);
    source.setLoadFromFileName(QStringLiteral("x.thm"));
    theme.Assign(&source);
    // The copy changes several properties, yet the theme sends no signal for them.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(differingProperties(&source, &theme), QStringList());
    // After a copy the theme notifies again.
    theme.setBackgroundColor(clRed);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ImagePanelTheme, FileDialogsAskWithTheThemeFilterAndCancelWritesNothing)
{
    testsupport::RecordingDialogService dialogs;
    TvexaImagePanelTheme theme;
    // An empty file name means that the user is asked for one.
    theme.SaveToFile(QString());
    theme.LoadFromFile(QString());
    ASSERT_EQ(dialogs.fileDialogs.size(), 2);
    EXPECT_EQ(dialogs.fileDialogs[0].title, QStringLiteral("Save Theme Settings"));
    EXPECT_EQ(dialogs.fileDialogs[1].title, QStringLiteral("Load Theme Settings"));
    EXPECT_EQ(dialogs.fileDialogs[0].filter, QStringLiteral("vexaImagePanelTheme Settings (*.thm)|*.thm"));

    // A missing file is ignored without a message.
    theme.LoadFromFile(QStringLiteral("/nonexistent/theme.thm"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Unlike loading, saving to a path that cannot be created raises.
    EXPECT_THROW(theme.SaveToFile(QStringLiteral("/nonexistent/dir/theme.thm")), EFCreateError);
}

// A save into a folder whose writes fail part-way, as on a full disk.
class ImagePanelThemeSave : public testing::TestWithParam<testsupport::FailingFolder::Way>
{
};
INSTANTIATE_FAILING_WRITES(ImagePanelThemeSave);

TEST_P(ImagePanelThemeSave, AWriteThatFailsRaisesWithTheCauseAndKeepsTheEarlierFile)
{
    testsupport::FailingFolder folder(GetParam());
    if (!folder.ok())
        GTEST_SKIP() << folder.skipReason.toStdString();
    const QString file = folder.filePath(QStringLiteral("footer.thm"));
    const QByteArray earlier = "object ipthmFooter: TvexaImagePanelTheme\r\nend\r\n";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(earlier) == earlier.size());
    }
    TvexaImagePanelTheme theme;
    theme.setLoadFromFileName(QStringLiteral("/tmp/some.thm"));

    // Starts only after the earlier file has been written, so that the failure hits the save and
    // not the setup.
    ASSERT_TRUE(folder.startFailing());
    // Stays in place if SaveToFile does not raise, and then makes the comparison below fail with a
    // readable text.
    QString message = QStringLiteral("<no failure>");
    try {
        theme.SaveToFile(file);
    } catch (const EWriteError &e) {
        message = e.message();
    }
    // Writes must work again before the checks, and catching EWriteError above is what lets the
    // test get here.
    folder.stopFailing();

    EXPECT_EQ(message.toStdString(), ("Stream write error. " + folder.cause()).toStdString());
    // The save leaves this name out of the file, so the theme must have it back on the error path
    // too.
    EXPECT_EQ(theme.LoadFromFileName(), QStringLiteral("/tmp/some.thm"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), earlier);
    // A single entry shows that the failed save left no partial or temporary file beside the
    // earlier one.
    EXPECT_EQ(folder.files(), QStringList{QStringLiteral("footer.thm")});
}
