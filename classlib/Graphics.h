// Colours, cursors, fonts, bitmaps and pictures as the kit's components use them:
// the class library's 32-bit colour values (with system colours taken from the
// palette), fonts with change notification, and bitmaps loaded from resource modules.
#pragma once

#include "ResourceModules.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

class QPainter;

// A colour value: low byte red, then green, then blue; a high byte of 0xFF names a
// system colour (its low byte is the system colour index).
struct TColor
{
    qint32 value = 0;
    constexpr TColor() = default;
    constexpr TColor(qint32 v) : value(v) {}
    constexpr operator qint32() const { return value; }
};
Q_DECLARE_METATYPE(TColor)

// A mouse cursor number (the class library's crXxx values).
struct TCursor
{
    qint16 value = 0;
    constexpr TCursor() = default;
    constexpr TCursor(qint16 v) : value(v) {}
    constexpr operator qint16() const { return value; }
};
Q_DECLARE_METATYPE(TCursor)

// A font's character set number (ANSI_CHARSET, DEFAULT_CHARSET, ...).
struct TFontCharset
{
    quint8 value = 1;
    constexpr TFontCharset() = default;
    constexpr TFontCharset(quint8 v) : value(v) {}
    constexpr operator quint8() const { return value; }
};
Q_DECLARE_METATYPE(TFontCharset)

constexpr TColor systemColor(int index) { return TColor(qint32(0xFF000000u | unsigned(index))); }

// Standard colours.
constexpr TColor clBlack{0x000000};
constexpr TColor clMaroon{0x000080};
constexpr TColor clGreen{0x008000};
constexpr TColor clOlive{0x008080};
constexpr TColor clNavy{0x800000};
constexpr TColor clPurple{0x800080};
constexpr TColor clTeal{0x808000};
constexpr TColor clGray{0x808080};
constexpr TColor clSilver{0xC0C0C0};
constexpr TColor clRed{0x0000FF};
constexpr TColor clLime{0x00FF00};
constexpr TColor clYellow{0x00FFFF};
constexpr TColor clBlue{0xFF0000};
constexpr TColor clFuchsia{0xFF00FF};
constexpr TColor clAqua{0xFFFF00};
constexpr TColor clWhite{0xFFFFFF};
constexpr TColor clNone{0x1FFFFFFF};
constexpr TColor clDefault{0x20000000};

// System colours, resolved through the application palette.
constexpr TColor clScrollBar = systemColor(0);
constexpr TColor clBackground = systemColor(1);
constexpr TColor clActiveCaption = systemColor(2);
constexpr TColor clInactiveCaption = systemColor(3);
constexpr TColor clMenu = systemColor(4);
constexpr TColor clWindow = systemColor(5);
constexpr TColor clWindowFrame = systemColor(6);
constexpr TColor clMenuText = systemColor(7);
constexpr TColor clWindowText = systemColor(8);
constexpr TColor clCaptionText = systemColor(9);
constexpr TColor clActiveBorder = systemColor(10);
constexpr TColor clInactiveBorder = systemColor(11);
constexpr TColor clAppWorkSpace = systemColor(12);
constexpr TColor clHighlight = systemColor(13);
constexpr TColor clHighlightText = systemColor(14);
constexpr TColor clBtnFace = systemColor(15);
constexpr TColor clBtnShadow = systemColor(16);
constexpr TColor clGrayText = systemColor(17);
constexpr TColor clBtnText = systemColor(18);
constexpr TColor clInactiveCaptionText = systemColor(19);
constexpr TColor clBtnHighlight = systemColor(20);
constexpr TColor cl3DDkShadow = systemColor(21);
constexpr TColor cl3DLight = systemColor(22);
constexpr TColor clInfoText = systemColor(23);
constexpr TColor clInfoBk = systemColor(24);

// Cursors.
constexpr TCursor crDefault{0};
constexpr TCursor crArrow{-2};
constexpr TCursor crIBeam{-4};
constexpr TCursor crHourGlass{-11};
constexpr TCursor crHandPoint{-21};

// Character sets.
constexpr TFontCharset ANSI_CHARSET{0};
constexpr TFontCharset DEFAULT_CHARSET{1};

// The plain RGB value of a colour (system colours looked up in the palette).
qint32 ColorToRGB(TColor color);
QColor toQColor(TColor color);
TColor fromQColor(const QColor &color);

// Names of colours, cursors and character sets as the text form of component data
// writes them; numbers without a name have none.
bool ColorToIdent(TColor color, QString &ident);
bool IdentToColor(const QString &ident, TColor &color);
bool CursorToIdent(TCursor cursor, QString &ident);
bool IdentToCursor(const QString &ident, TCursor &cursor);
bool CharsetToIdent(TFontCharset charset, QString &ident);
bool IdentToCharset(const QString &ident, TFontCharset &charset);
Qt::CursorShape toQtCursor(TCursor cursor);

// A font as the class library keeps it: attributes that notify their owner on change.
// Height is the character height in pixels, negative as the form data writes it.
class TFont : public QObject
{
    Q_OBJECT
public:
    enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    Q_PROPERTY(TFontCharset Charset READ Charset WRITE setCharset)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(QString Name READ Name WRITE setName)
    Q_PROPERTY(TFontStyles Style READ Style WRITE setStyle)
    Q_PROPERTY(int Size READ Size WRITE setSize STORED false)

public:
    explicit TFont(QObject *parent = nullptr);

    TFontCharset Charset() const { return FCharset; }
    TColor Color() const { return FColor; }
    int Height() const { return FHeight; }
    QString Name() const { return FName; }
    TFontStyles Style() const { return FStyle; }
    int Size() const;
    void setCharset(TFontCharset value);
    void setColor(TColor value);
    void setHeight(int value);
    void setName(const QString &value);
    void setStyle(TFontStyles value);
    void setSize(int value);

    // Copies every attribute of SOURCE and notifies once, changed or not.
    void Assign(const TFont *source);
    bool sameAs(const TFont &other) const;
    // The Qt font that draws this font's text.
    QFont toQFont() const;

signals:
    void Changed();

private:
    void notify();

    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    int FHeight = -11;
    QString FName = QStringLiteral("Tahoma");
    TFontStyles FStyle;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

using TFontStyles = TFont::TFontStyles;
using enum TFont::TFontStyle;

enum TTransparentMode { tmAuto, tmFixed };

// A bitmap: an RGB image with the class library's transparent colour rule (the
// bottom-left pixel unless fixed) and a change notification.
class TBitmap
{
public:
    TBitmap() = default;
    TBitmap(const TBitmap &) = delete;
    TBitmap &operator=(const TBitmap &) = delete;

    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    bool Empty() const { return FImage.isNull() || FImage.width() == 0 || FImage.height() == 0; }
    const QImage &image() const { return FImage; }
    void setImage(const QImage &image);
    void Assign(const TBitmap &source);
    void clear();

    TColor TransparentColor() const;
    void setTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void setTransparentMode(TTransparentMode mode);

    // Loads bitmap resource NAME of MODULE, a Windows bitmap; raises EResNotFound when
    // the module has none and EInvalidGraphic when its bytes are no Windows bitmap, state
    // one of more than about a million pixels (4 MiB decoded) or hold fewer pixel rows
    // than they state, leaving the bitmap as it was.
    void LoadFromResourceName(HMODULE module, const QString &name);
    // Loads an image file; raises EInvalidGraphic when it cannot be read.
    void LoadFromFile(const QString &fileName);

    std::function<void()> OnChange;

private:
    void changed();

    QImage FImage;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
};

// A picture: holder of one graphic (here always a bitmap) with a change notification.
class TPicture : public QObject
{
    Q_OBJECT
public:
    explicit TPicture(QObject *parent = nullptr);

    TBitmap &Bitmap() { return FBitmap; }
    const TBitmap &Bitmap() const { return FBitmap; }
    bool HasGraphic() const { return !FBitmap.Empty(); }
    int Width() const { return FBitmap.Width(); }
    int Height() const { return FBitmap.Height(); }
    void Assign(const TPicture *source);

signals:
    void Changed();

private:
    TBitmap FBitmap;
};

namespace classlib {

// Gives Qt the Tahoma faces that ship with fonts-wine when the system has no Tahoma,
// so that text measures as the kit's layouts expect. Safe to call more than once.
void registerFallbackFonts();

// Draws IMAGE at (x, y), leaving pixels of MASKCOLOR untouched.
void drawMasked(QPainter &painter, int x, int y, const QImage &image, TColor maskColor);

} // namespace classlib
