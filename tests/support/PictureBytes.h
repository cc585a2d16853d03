// Pictures built byte by byte, for tests where what a picture's bytes state is the
// point: Windows bitmaps in each layout a theme library may use, stored top-down or
// run-length encoded at sizes no committed fixture should have; and pictures of other
// formats that a bitmap resource must not be read as (a GIF whose canvas is far larger
// than its picture, an icon whose entry understates the PNG it holds, a PNG carrying
// compressed text).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <algorithm>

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

// How a Windows bitmap lays out its pixels: its information header, its depth and
// compression, and whether its rows are stored from the top.
struct BitmapLayout
{
    enum Header : quint32 { os2Core = 12, info = 40, os2Info = 64, v4 = 108, v5 = 124 };
    enum Compression : quint32 { none = 0, rle8 = 1, rle4 = 2, bitfields = 3 };

    Header header = info;
    int bitsPerPixel = 24;
    Compression compression = none;
    bool topDown = false;
};

namespace detail {

inline QByteArray paddedRow(QByteArray row)
{
    row.resize((row.size() + 3) & ~3, '\0');
    return row;
}

// One row of an indexed picture as runs of one index, at most 255 pixels each: two
// indexes to a byte for RLE4. The row ends with an end of line.
inline QByteArray runLengthRow(const QImage &image, int y, bool fourBits)
{
    QByteArray row;
    for (int x = 0; x < image.width();) {
        const int index = image.pixelIndex(x, y);
        int run = 1;
        while (x + run < image.width() && run < 255 && image.pixelIndex(x + run, y) == index)
            ++run;
        row.append(char(run)).append(char(fourBits ? (index << 4) | index : index));
        x += run;
    }
    return row.append('\0').append('\0');
}

inline QByteArray uncompressedRow(const QImage &image, int y, const BitmapLayout &layout)
{
    QByteArray row;
    const int width = image.width();
    switch (layout.bitsPerPixel) {
    case 1: // a Mono picture's rows are already laid out as a bitmap's
        row = QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), (width + 7) / 8);
        break;
    case 4:
        for (int x = 0; x < width; x += 2)
            row.append(char(image.pixelIndex(x, y) << 4 | (x + 1 < width ? image.pixelIndex(x + 1, y) : 0)));
        break;
    case 8:
        for (int x = 0; x < width; ++x)
            row.append(char(image.pixelIndex(x, y)));
        break;
    case 16: // 5-6-5 with bitfields, else 5-5-5
        for (int x = 0; x < width; ++x) {
            const QRgb c = image.pixel(x, y);
            const quint16 v = layout.compression == BitmapLayout::bitfields
                ? quint16((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | qBlue(c) >> 3)
                : quint16((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3);
            row.append(char(v)).append(char(v >> 8));
        }
        break;
    default: // 24 or 32, blue first; at 32 the fourth byte is alpha
        for (int x = 0; x < width; ++x) {
            const QRgb c = image.pixel(x, y);
            row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            if (layout.bitsPerPixel == 32)
                row.append(char(qAlpha(c)));
        }
    }
    return paddedRow(row);
}

// A Windows bitmap file of HEADERS (information header, masks and palette) and PIXELS:
// its file header states its size and its pixel data right after HEADERS.
inline QByteArray bitmapFile(const QByteArray &headers, const QByteArray &pixels)
{
    const quint32 pixelsAt = quint32(14 + headers.size());
    QByteArray bmp("BM");
    appendLittleEndian(bmp, quint32(pixelsAt + pixels.size()), 4);
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, pixelsAt, 4);
    return bmp + headers + pixels;
}

} // namespace detail

// IMAGE as a Windows bitmap of LAYOUT. A depth of 8 bits or less takes an indexed
// IMAGE (Mono for 1 bit, Indexed8 else) and writes its whole palette; 16, 24 and 32
// bits take any. A run-length stream ends each row with an end of line and the bitmap
// with an end of bitmap. Bitfields are 5-6-5 at 16 bits and 8-8-8 at 32; a V4 or V5
// header of 32 bits, bitfields or not, states the alpha mask 0xff000000, and the fourth
// byte of each pixel holds the alpha of IMAGE (ARGB32 gives it, others are opaque).
inline QByteArray windowsBitmap(const QImage &image, const BitmapLayout &layout)
{
    const bool core = layout.header == BitmapLayout::os2Core;
    const bool runLength = layout.compression == BitmapLayout::rle8 || layout.compression == BitmapLayout::rle4;
    QByteArray pixels;
    for (int stored = 0; stored < image.height(); ++stored) {
        const int y = layout.topDown ? stored : image.height() - 1 - stored;
        pixels += runLength ? detail::runLengthRow(image, y, layout.compression == BitmapLayout::rle4)
                            : detail::uncompressedRow(image, y, layout);
    }
    if (runLength)
        pixels.append('\0').append('\1');

    QByteArray masks;
    if (layout.compression == BitmapLayout::bitfields) {
        const bool sixteen = layout.bitsPerPixel == 16;
        appendLittleEndian(masks, sixteen ? 0xF800 : 0x00FF0000, 4);
        appendLittleEndian(masks, sixteen ? 0x07E0 : 0x0000FF00, 4);
        appendLittleEndian(masks, sixteen ? 0x001F : 0x000000FF, 4);
    }
    QByteArray header;
    appendLittleEndian(header, layout.header, 4);
    const int height = layout.topDown ? -image.height() : image.height();
    if (core) {
        appendLittleEndian(header, quint32(image.width()), 2);
        appendLittleEndian(header, quint32(height), 2);
        appendLittleEndian(header, 1, 2);                    // planes
        appendLittleEndian(header, quint32(layout.bitsPerPixel), 2);
    } else {
        appendLittleEndian(header, quint32(image.width()), 4);
        appendLittleEndian(header, quint32(height), 4);
        appendLittleEndian(header, 1, 2);                    // planes
        appendLittleEndian(header, quint32(layout.bitsPerPixel), 2);
        appendLittleEndian(header, layout.compression, 4);
        appendLittleEndian(header, quint32(pixels.size()), 4);
        appendLittleEndian(header, 2835, 4);                 // 72 dots an inch, both ways
        appendLittleEndian(header, 2835, 4);
        appendLittleEndian(header, 0, 4);                    // the whole palette
        appendLittleEndian(header, 0, 4);
        if (layout.header == BitmapLayout::info || layout.header == BitmapLayout::os2Info) {
            header.resize(qsizetype(layout.header), '\0'); // OS/2's own fields, all 0
            header += masks;                                 // after the header, when there are any
        } else {
            header += masks.isEmpty() ? QByteArray(12, '\0') : masks;
            appendLittleEndian(header, layout.bitsPerPixel == 32 ? 0xFF000000 : 0, 4);
            appendLittleEndian(header, 0x73524742, 4);       // sRGB
            header.resize(qsizetype(layout.header), '\0'); // the colour space's end points and the rest
        }
    }
    if (layout.bitsPerPixel <= 8) {
        QList<QRgb> palette = image.colorTable();
        palette.resize(1 << layout.bitsPerPixel, qRgb(0, 0, 0));
        for (const QRgb c : palette) {
            header.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            if (!core)
                header.append('\0');
        }
    }

    return detail::bitmapFile(header, pixels);
}

// A bitmap of 64 x 64 at 32 bits whose information header states HEADERSIZE bytes and
// is laid out as Qt's BMP reader reads a size it does not know: as an OS/2 core header,
// the rest 0, followed by one row of pixels of COLOUR. Read as an information header
// instead, its compression field holds 1 (RLE8), and its width is no size at all.
inline QByteArray coreBitmapStatingHeaderSize(quint32 headerSize, QRgb colour)
{
    QByteArray header;
    appendLittleEndian(header, headerSize, 4);
    appendLittleEndian(header, 64, 2);
    appendLittleEndian(header, 64, 2);
    appendLittleEndian(header, 1, 2);  // planes
    appendLittleEndian(header, 32, 2); // bits a pixel
    header.resize(qsizetype(headerSize), '\0');
    constexpr int kInfoCompressionAt = 30 - 14; // file offset 30, in the header
    header[kInfoCompressionAt] = 1;
    QByteArray row;
    for (int x = 0; x < 64; ++x)
        appendLittleEndian(row, colour, 4);
    return detail::bitmapFile(header, row);
}

// Where the pixel data of the Windows bitmap BMP starts, as its file header states it.
inline int pixelOffsetOf(const QByteArray &bmp)
{
    return int(quint8(bmp[10]) | quint8(bmp[11]) << 8 | quint8(bmp[12]) << 16 | quint32(quint8(bmp[13])) << 24);
}

// IMAGE as a Windows bitmap of DEPTH 24 or 32 bits stored top-down, as Windows allows:
// a negative height in its header and the first row first.
inline QByteArray topDownBmp(const QImage &image, int depth)
{
    return windowsBitmap(image.convertToFormat(QImage::Format_RGB32), {BitmapLayout::info, depth, BitmapLayout::none, true});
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

namespace detail {

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    for (int i = 3; i >= 0; --i)
        chunk.append(char(quint32(data.size()) >> (8 * i)));
    const quint32 crc = crc32Of(type + data);
    chunk += type + data;
    for (int i = 3; i >= 0; --i)
        chunk.append(char(crc >> (8 * i)));
    return chunk;
}

} // namespace detail

// A PNG of one pixel that carries CHUNKS compressed text chunks (zTXt) before its
// pixels, each inflating to INFLATED bytes: a few kilobytes that a PNG reader inflates
// and keeps, outside any limit on the picture it decodes.
inline QByteArray pngWithCompressedText(int chunks, int inflated)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(qRgb(0, 0, 0));
    const QByteArray png = pngOf(pixel);
    constexpr int kAfterHeader = 8 + 12 + 13; // the signature and the IHDR chunk
    // The keyword, then compression method 0 and a zlib stream (qCompress puts the
    // unpacked length in front of one).
    const QByteArray text = QByteArray("Comment") + '\0' + '\0' + qCompress(QByteArray(inflated, 'x'), 9).mid(4);
    QByteArray texts;
    for (int i = 0; i < chunks; ++i)
        texts += detail::pngChunk("zTXt", text);
    return png.left(kAfterHeader) + texts + png.mid(kAfterHeader);
}

} // namespace testfiles
