/*
 * Turns the kit's colour, cursor and character set numbers into Qt values and names by searching
 * constant tables, and implements fonts, bitmaps and pictures that report changes. Colours with a
 * high byte of 0xFF pass through the application palette on each conversion, so the result follows
 * the palette of that moment. Bitmap changes end in the OnChange callback, which a picture uses to
 * emit its own signal, while fonts emit theirs directly. Making a Qt font first registers fallback
 * faces, which has an effect only once a QGuiApplication exists.
 */
#include "Graphics.h"

#include "BitmapReader.h"
#include "SysUtils.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <cstdlib>

namespace {

// One palette entry. The group matters because grey text is the Disabled variant of the same role
// that window text takes from Active. The position in kSystemColors is the system colour index, so
// the entries must keep their order.
struct PaletteRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Where each system colour index comes from in the palette.
constexpr PaletteRole kSystemColors[] = {
    {QPalette::Active, QPalette::Midlight},        // scroll bar
    {QPalette::Active, QPalette::Window},          // background
    {QPalette::Active, QPalette::Highlight},       // active caption
    {QPalette::Active, QPalette::Mid},             // inactive caption
    {QPalette::Active, QPalette::Window},          // menu
    {QPalette::Active, QPalette::Base},            // window
    {QPalette::Active, QPalette::Shadow},          // window frame
    {QPalette::Active, QPalette::WindowText},      // menu text
    {QPalette::Active, QPalette::Text},            // window text
    {QPalette::Active, QPalette::HighlightedText}, // caption text
    {QPalette::Active, QPalette::Window},          // active border
    {QPalette::Active, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Mid},             // application workspace
    {QPalette::Active, QPalette::Highlight},       // highlight
    {QPalette::Active, QPalette::HighlightedText}, // highlight text
    {QPalette::Active, QPalette::Button},          // button face
    {QPalette::Active, QPalette::Dark},            // button shadow
    {QPalette::Disabled, QPalette::Text},          // grey text
    {QPalette::Active, QPalette::ButtonText},      // button text
    {QPalette::Active, QPalette::Text},            // inactive caption text
    {QPalette::Active, QPalette::Light},           // button highlight
    {QPalette::Active, QPalette::Shadow},          // 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 3-D light
    {QPalette::Active, QPalette::ToolTipText},     // info text
    {QPalette::Active, QPalette::ToolTipBase},     // info background
};

// A number and its name, shared by the colour and character set tables. T must be the raw value
// type, since toIdent and fromIdent deduce it from the table and the argument alike.
template <class T>
struct Ident
{
    T value;
    const char *name;
};

// The entries hold raw colour values, so a system colour is found by its own number and not by the
// RGB value it has in the current palette.
constexpr Ident<qint32> kColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
};

// Cursors need the Qt shape as a third column, so they have a struct and search loops of their
// own.
struct CursorIdent
{
    qint16 value;
    const char *name;
    Qt::CursorShape shape;
};

// Several numbers share a shape, such as -11 and -17 with WaitCursor, so a shape cannot be turned
// back into a number. The values have gaps (-5 has no row), which is why lookups compare values
// instead of indexing.
constexpr CursorIdent kCursorIdents[] = {
    {0, "crDefault", Qt::ArrowCursor},       {-1, "crNone", Qt::BlankCursor},
    {-2, "crArrow", Qt::ArrowCursor},        {-3, "crCross", Qt::CrossCursor},
    {-4, "crIBeam", Qt::IBeamCursor},        {-6, "crSizeNESW", Qt::SizeBDiagCursor},
    {-7, "crSizeNS", Qt::SizeVerCursor},     {-8, "crSizeNWSE", Qt::SizeFDiagCursor},
    {-9, "crSizeWE", Qt::SizeHorCursor},     {-10, "crUpArrow", Qt::UpArrowCursor},
    {-11, "crHourGlass", Qt::WaitCursor},    {-12, "crDrag", Qt::DragMoveCursor},
    {-13, "crNoDrop", Qt::ForbiddenCursor},  {-14, "crHSplit", Qt::SplitHCursor},
    {-15, "crVSplit", Qt::SplitVCursor},     {-16, "crMultiDrag", Qt::DragCopyCursor},
    {-17, "crSQLWait", Qt::WaitCursor},      {-18, "crNo", Qt::ForbiddenCursor},
    {-19, "crAppStart", Qt::BusyCursor},     {-20, "crHelp", Qt::WhatsThisCursor},
    {-21, "crHandPoint", Qt::PointingHandCursor}, {-22, "crSizeAll", Qt::SizeAllCursor},
};

constexpr Ident<quint8> kCharsetIdents[] = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},   {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},       {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},    {134, "GB2312_CHARSET"},  {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},    {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},  {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},  {222, "THAI_CHARSET"},    {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// Leaves ident untouched when no entry has the value, so callers must test the result before using
// it.
template <class T, size_t N>
bool toIdent(const Ident<T> (&table)[N], T value, QString &ident)
{
    for (const auto &entry : table) {
        if (entry.value == value) {
            ident = QLatin1String(entry.name);
            return true;
        }
    }
    return false;
}

// Ignores case, so "clbtnface" finds clBtnFace; value is written only on a match.
template <class T, size_t N>
bool fromIdent(const Ident<T> (&table)[N], const QString &ident, T &value)
{
    for (const auto &entry : table) {
        if (ident.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

constexpr int kPixelsPerInch = 96;

// Multiplies in double, so the product cannot overflow int, and rounds to the nearest with halves
// away from zero: 8 * 96 / 72 is 10.67 and gives 11, where integer division would give 10.
int mulDiv(int number, int numerator, int denominator)
{
    return int(std::lround(double(number) * numerator / denominator));
}

} // namespace

// Only a high byte of 0xFF selects the palette: clBtnFace is 0xFF00000F, so index 15 yields the
// Button colour. An index past the table falls back to the Window colour. Other values just lose
// their high byte, so clNone (0x1FFFFFFF) comes out as white and clDefault (0x20000000) as black;
// a caller that gives those two a special meaning must test for them first.
qint32 ColorToRGB(TColor color)
{
    if ((quint32(color.value) & 0xFF000000u) == 0xFF000000u) {
        const int index = color.value & 0xFF;
        QPalette palette = QGuiApplication::palette();
        if (index >= 0 && index < int(std::size(kSystemColors))) {
            const QColor c = palette.color(kSystemColors[index].group, kSystemColors[index].role);
            return fromQColor(c);
        }
        return fromQColor(palette.color(QPalette::Window));
    }
    return color.value & 0x00FFFFFF;
}

QColor toQColor(TColor color)
{
    const qint32 rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Packs red lowest, so red 0, green 128, blue 128 becomes 0x808000, which is clTeal. Alpha is
// dropped and the high byte stays zero, so the result is never a system colour.
TColor fromQColor(const QColor &color)
{
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

bool ColorToIdent(TColor color, QString &ident)
{
    return toIdent(kColorIdents, color.value, ident);
}

bool IdentToColor(const QString &ident, TColor &color)
{
    // A plain qint32 receives the match because the template deduces one type from both table and
    // argument; color keeps its old value on failure.
    qint32 value = 0;
    if (!fromIdent(kColorIdents, ident, value))
        return false;
    color = value;
    return true;
}

bool CursorToIdent(TCursor cursor, QString &ident)
{
    for (const CursorIdent &entry : kCursorIdents) {
        if (entry.value == cursor.value) {
            ident = QLatin1String(entry.name);
            return true;
        }
    }
    return false;
}

bool IdentToCursor(const QString &ident, TCursor &cursor)
{
    for (const CursorIdent &entry : kCursorIdents) {
        if (ident.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            cursor = entry.value;
            return true;
        }
    }
    return false;
}

// Numbers without a row get the arrow, the same shape as crDefault.
Qt::CursorShape toQtCursor(TCursor cursor)
{
    for (const CursorIdent &entry : kCursorIdents) {
        if (entry.value == cursor.value)
            return entry.shape;
    }
    return Qt::ArrowCursor;
}

bool CharsetToIdent(TFontCharset charset, QString &ident)
{
    return toIdent(kCharsetIdents, charset.value, ident);
}

bool IdentToCharset(const QString &ident, TFontCharset &charset)
{
    quint8 value = 0;
    if (!fromIdent(kCharsetIdents, ident, value))
        return false;
    charset = value;
    return true;
}

// ---------------------------------------------------------------------------------

TFont::TFont(QObject *parent) : QObject(parent) {}

// Derived from the height at 96 pixels and 72 points per inch, with the sign turned: -11 gives
// 8.25, rounded to 8. A positive height therefore reads as a negative size.
int TFont::Size() const
{
    return -mulDiv(FHeight, 72, kPixelsPerInch);
}

// Like the other attribute setters, returns without a signal when the value is the same, so
// listeners hear only of real changes.
void TFont::setCharset(TFontCharset value)
{
    if (value.value == FCharset.value)
        return;
    FCharset = value;
    notify();
}

void TFont::setColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    notify();
}

void TFont::setHeight(int value)
{
    if (value == FHeight)
        return;
    FHeight = value;
    notify();
}

void TFont::setName(const QString &value)
{
    if (value == FName)
        return;
    FName = value;
    notify();
}

void TFont::setStyle(TFontStyles value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    notify();
}

void TFont::setSize(int value)
{
    setHeight(-mulDiv(value, kPixelsPerInch, 72));
}

// Copies the fields directly, since the setters could emit up to five signals and show listeners a
// half-copied font. A null source, or the font itself, changes nothing but still notifies.
void TFont::Assign(const TFont *source)
{
    if (source && source != this) {
        FCharset = source->FCharset;
        FColor = source->FColor;
        FHeight = source->FHeight;
        FName = source->FName;
        FStyle = source->FStyle;
    }
    notify();
}

bool TFont::sameAs(const TFont &other) const
{
    return FCharset.value == other.FCharset.value && FColor == other.FColor && FHeight == other.FHeight
        && FName == other.FName && FStyle == other.FStyle;
}

// Colour and character set do not enter the QFont, so painting code has to apply the colour
// itself. The sign of the height is dropped (-11 and 11 both give 11 pixels), and a height of 0
// becomes 1 because Qt accepts only pixel sizes above zero.
QFont TFont::toQFont() const
{
    // Text must measure the same wherever the kit asks, so the Tahoma faces are
    // made known before the first font is used.
    classlib::registerFallbackFonts();
    QFont font(FName);
    // A negative height is the character height without internal leading, which is
    // what Qt calls the pixel size.
    font.setPixelSize(std::max(1, std::abs(FHeight)));
    font.setBold(FStyle.testFlag(fsBold));
    font.setItalic(FStyle.testFlag(fsItalic));
    font.setUnderline(FStyle.testFlag(fsUnderline));
    font.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    font.setHintingPreference(QFont::PreferFullHinting);
    // Crisp pixels in the button colours, as the wizard was drawn.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void TFont::notify()
{
    emit Changed();
}

// ---------------------------------------------------------------------------------

void TBitmap::setImage(const QImage &image)
{
    // RGB32 has no alpha channel, so transparency comes from the transparent colour rule alone. A
    // null image empties the bitmap, and the listener is told in either case.
    FImage = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    changed();
}

// OnChange is not copied: it belongs to the owner of this bitmap, who is told once all three
// fields are in place. Assigning a bitmap to itself does nothing and stays silent.
void TBitmap::Assign(const TBitmap &source)
{
    if (&source == this)
        return;
    FImage = source.FImage;
    FTransparentColor = source.FTransparentColor;
    FTransparentMode = source.FTransparentMode;
    changed();
}

// Drops only the image; the transparent colour and mode stay for the next one.
void TBitmap::clear()
{
    FImage = QImage();
    changed();
}

// Fixed mode with clDefault still stored reads the bottom-left pixel just as automatic mode does.
// QImage counts rows from the top, so that is row height - 1; an empty bitmap has no such pixel
// and answers clDefault.
TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty())
        return clDefault;
    return fromQColor(FImage.pixelColor(0, FImage.height() - 1));
}

// Colour and mode move together: clDefault returns to tmAuto, anything else fixes the colour. So
// tmAuto always goes with a stored clDefault, which setTransparentMode relies on.
void TBitmap::setTransparentColor(TColor color)
{
    FTransparentColor = color;
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
    changed();
}

void TBitmap::setTransparentMode(TTransparentMode mode)
{
    if (mode == FTransparentMode)
        return;
    // The mode is set first, yet TransparentColor below still reads the pixel, because the stored
    // colour is clDefault on leaving tmAuto. This freezes the current bottom-left colour for later
    // images; with an empty bitmap clDefault stays, and the pixel of a later image is used.
    FTransparentMode = mode;
    if (mode == tmAuto)
        FTransparentColor = clDefault;
    else
        FTransparentColor = TransparentColor();
    changed();
}

void TBitmap::LoadFromResourceName(HMODULE module, const QString &name)
{
    const auto bytes = winapi::findResource(module, winapi::kRtBitmap, name);
    if (!bytes)
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    // Decoded into a local image, so both errors are raised before setImage touches this bitmap or
    // notifies.
    const QImage image = classlib::readWindowsBitmap(*bytes);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    setImage(image);
}

void TBitmap::LoadFromFile(const QString &fileName)
{
    // A local image takes the file, so a failed load neither changes the bitmap nor calls
    // OnChange.
    QImage image;
    if (!image.load(fileName))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    setImage(image);
}

// Calling an empty std::function throws, hence the test: a bitmap need not have a listener.
void TBitmap::changed()
{
    if (OnChange)
        OnChange();
}

TPicture::TPicture(QObject *parent) : QObject(parent)
{
    // The bitmap is a member and cannot be copied, so the callback does not outlive the captured
    // pointer. OnChange holds one listener: replacing it through Bitmap() would silence this
    // signal.
    FBitmap.OnChange = [this] { emit Changed(); };
}

// A null source empties the picture and emits Changed even if it was empty already; assigning the
// picture to itself emits nothing, because TBitmap::Assign returns early.
void TPicture::Assign(const TPicture *source)
{
    if (!source) {
        FBitmap.clear();
        return;
    }
    FBitmap.Assign(source->FBitmap);
}

namespace classlib {

void registerFallbackFonts()
{
    static bool done = false;
    if (done || !QGuiApplication::instance())
        return;
    // Set only once an application exists, since the font database needs one; an earlier call
    // leaves the flag clear, so a later one can still do the work. From here on the lookup is not
    // repeated, even if the font files were absent.
    done = true;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        if (QFile::exists(QLatin1String(file)))
            QFontDatabase::addApplicationFont(QLatin1String(file));
    }
}

void drawMasked(QPainter &painter, int x, int y, const QImage &image, TColor maskColor)
{
    if (image.isNull())
        return;
    // Both sides are compared with full alpha, so a pixel matches by its colour alone. A system
    // colour is resolved first, so clBtnFace masks the palette's current button colour.
    const QRgb mask = toQColor(maskColor).rgb() | 0xFF000000u;
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < masked.height(); ++row) {
        // The writable scanLine detaches masked from the caller's image, whose pixels it still
        // shares when that is already ARGB32. A matching pixel becomes 0, which is fully
        // transparent.
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(row));
        for (int col = 0; col < masked.width(); ++col) {
            if ((line[col] | 0xFF000000u) == mask)
                line[col] = 0;
        }
    }
    painter.drawImage(x, y, masked);
}

} // namespace classlib
