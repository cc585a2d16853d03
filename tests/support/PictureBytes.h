// Pictures built byte by byte, for tests where what a picture's header states is the
// point: a bitmap stored top-down, a GIF whose canvas is far larger than its picture,
// an icon whose entry understates the PNG it holds.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace testfiles {

inline void appendLittleEndian(QByteArray &to, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to.append(char(value >> (8 * i)));
}

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// IMAGE as a Windows bitmap of DEPTH 24 or 32 bits stored top-down, as Windows allows:
// a negative height in its header and the first row first.
inline QByteArray topDownBmp(const QImage &image, int depth)
{
    const int width = image.width();
    const int height = image.height();
    const int stride = (width * depth / 8 + 3) & ~3;
    constexpr int kPixelsAt = 14 + 40;
    QByteArray bmp("BM");
    appendLittleEndian(bmp, quint32(kPixelsAt + stride * height), 4);
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, kPixelsAt, 4);
    appendLittleEndian(bmp, 40, 4);               // the information header's size
    appendLittleEndian(bmp, quint32(width), 4);
    appendLittleEndian(bmp, quint32(-height), 4); // top-down
    appendLittleEndian(bmp, 1, 2);                // planes
    appendLittleEndian(bmp, quint32(depth), 2);
    appendLittleEndian(bmp, 0, 4);                // uncompressed
    appendLittleEndian(bmp, quint32(stride * height), 4);
    appendLittleEndian(bmp, 2835, 4);             // 72 dots an inch, both ways
    appendLittleEndian(bmp, 2835, 4);
    appendLittleEndian(bmp, 0, 4);                // no palette
    appendLittleEndian(bmp, 0, 4);
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QRgb colour = image.pixel(x, y);
            row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
            if (depth == 32)
                row.append('\0');                 // unused, as Windows writes it
        }
        row.resize(stride, '\0');
        bmp += row;
    }
    return bmp;
}

// A GIF of one pixel of COLOUR on a canvas of CANVAS: the picture's own header states
// one pixel, while its decoder allocates the whole canvas.
inline QByteArray onePixelGif(QSize canvas, QRgb colour)
{
    QByteArray gif("GIF89a");
    appendLittleEndian(gif, quint32(canvas.width()), 2);
    appendLittleEndian(gif, quint32(canvas.height()), 2);
    gif.append(char(0x80)).append('\0').append('\0'); // a global table of two colours
    gif.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    gif.append(QByteArray(3, '\0'));
    gif.append(char(0x2C));                           // the picture: 1 x 1 at 0, 0
    appendLittleEndian(gif, 0, 4);
    appendLittleEndian(gif, 1, 2);
    appendLittleEndian(gif, 1, 2);
    gif.append('\0');
    gif.append(QByteArray::fromHex("02024401003B"));  // clear, colour 0, end; trailer
    return gif;
}

// An icon of one entry that states STATED and holds PNG, as an icon entry may.
inline QByteArray iconHoldingPng(QSize stated, const QByteArray &png)
{
    QByteArray icon;
    appendLittleEndian(icon, 0, 2);
    appendLittleEndian(icon, 1, 2);               // an icon
    appendLittleEndian(icon, 1, 2);               // of one entry
    icon.append(char(stated.width())).append(char(stated.height())).append('\0').append('\0');
    appendLittleEndian(icon, 1, 2);               // planes
    appendLittleEndian(icon, 32, 2);              // bits a pixel
    appendLittleEndian(icon, quint32(png.size()), 4);
    appendLittleEndian(icon, 6 + 16, 4);          // right after its entry
    return icon + png;
}

} // namespace testfiles
