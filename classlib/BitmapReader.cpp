#include "BitmapReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The most a resource module's picture may take once decoded, at 4 bytes a pixel
// whatever the file's depth, since every bitmap is kept as 32-bit RGB: about a million
// pixels. The largest picture the program carries is 1,000 x 24, and a theme's pictures
// are strips of that order; a theme library of a few kilobytes can otherwise state
// pictures of tens of millions of pixels each and hold gigabytes once they are decoded.
constexpr qint64 kMaxDecodedPictureBytes = 4 * 1024 * 1024;

// What Qt's decoders may allocate for one such picture, in megabytes: twice the cap.
// The picture is made here before the decoder sees it, at the size its header states
// and in the format the decoder decodes to, so the decoder allocates none of its own; a
// picture it made anyway is refused, and this keeps it to the cap's order meanwhile.
constexpr int kDecoderAllocationLimitMB = 2 * int(kMaxDecodedPictureBytes >> 20);

// Whether a picture of the size its reader states fits the cap. A bitmap stored top-down
// states a negative height, so the rows count by their magnitude; a size the reader
// cannot state (-1 x -1) or a width below one pixel cannot be weighed. Pixels are
// counted, not bytes, so no stated size can overflow the count.
bool withinDecodedCap(const QSize &size)
{
    if (size.width() < 1)
        return false;
    return qint64(size.width()) * std::abs(qint64(size.height())) <= kMaxDecodedPictureBytes / 4;
}

// Lowers Qt's allocation limit for image decoders while it lives and puts the earlier
// limit back on every path. The limit is the process's, so it is only lowered around a
// decode on the window's thread, which nothing else decodes on meanwhile. When
// QT_IMAGEIO_MAXALLOC is set, Qt takes that instead.
class DecoderAllocationLimit
{
public:
    explicit DecoderAllocationLimit(int megabytes) : FEarlier(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~DecoderAllocationLimit() { QImageReader::setAllocationLimit(FEarlier); }
    DecoderAllocationLimit(const DecoderAllocationLimit &) = delete;
    DecoderAllocationLimit &operator=(const DecoderAllocationLimit &) = delete;

private:
    int FEarlier;
};

// What a bitmap's headers state, read as Qt's BMP reader reads them.
struct BitmapLayout
{
    qint64 width = 0;
    qint64 rows = 0;         // by magnitude: a top-down bitmap states them negative
    qint64 bitsPerPixel = 0;
    qint64 headersEnd = 0;   // where the headers, colour masks and palette end
    qint64 pixelsAt = 0;     // where the decoder starts reading rows
    bool runLength = false;  // RLE4 or RLE8: the stream may end before the rows do
    QImage::Format format = QImage::Format_Invalid; // what the decoder makes of the rows
};

constexpr qint64 kFileHeaderSize = 14;
// The information header sizes Qt's reader reads as what they are. It reads any other
// size as an OS/2 core header and takes the fields a larger header would have held
// (colour masks among them) from memory it never wrote, so those are refused.
constexpr quint32 kCoreHeaderSize = 12;     // OS/2 1.x: 16-bit sizes, no compression
constexpr quint32 kInfoHeaderSize = 40;     // BITMAPINFOHEADER
constexpr quint32 kOs2InfoHeaderSize = 64;  // OS/2 2.x: the information header's fields, then its own
constexpr quint32 kV4HeaderSize = 108;      // colour masks and colour space in the header
constexpr quint32 kV5HeaderSize = 124;
constexpr qint64 kCoreSideLimit = 32767;    // Qt reads a core header's sizes as signed 16-bit
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitfields = 3;
constexpr quint32 kOpaqueAlphaMask = 0xFF000000;

bool isHeaderSizeQtReads(quint32 size)
{
    return size == kCoreHeaderSize || size == kInfoHeaderSize || size == kOs2InfoHeaderSize
        || size == kV4HeaderSize || size == kV5HeaderSize;
}

// Zero bytes put after a run-length stream. When the stream ends inside an RLE4 run of
// literal pixels, Qt's reader goes on drawing the run from the last byte it could read
// (the run's own length) and from a variable it never wrote; when it ends inside an RLE8
// run, the reader refuses the bitmap. Behind the stream the longest literal run (255
// pixels and a byte of padding) reads zeros, which draw palette index 0; read as codes,
// zeros end lines, which leaves the rest at index 0.
constexpr qsizetype kRunLengthSlack = 256;

template <class T>
T littleEndianAt(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// The format Qt's reader decodes rows of BITSPERPIXEL into. It states RGB32 for an
// uncompressed 32-bit bitmap whose V4 or V5 header gives the alpha mask 0xff000000, yet
// decodes that one with its alpha: asked for by what it states, it would drop the
// picture made for it and allocate one of its own.
QImage::Format decodedFormat(qint64 bitsPerPixel, quint32 compression, quint32 alphaMask)
{
    if (bitsPerPixel == 1)
        return QImage::Format_Mono;
    if (bitsPerPixel <= 8)
        return QImage::Format_Indexed8;
    const bool alphaDecoded = compression == kBitfields || (compression == 0 && bitsPerPixel == 32 && alphaMask == kOpaqueAlphaMask);
    return alphaDecoded && alphaMask ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// The layout BYTES state, or none when they do not begin as a Windows bitmap does: the
// file header's "BM" and a whole information header of a size Qt's reader reads as
// itself, a core header's sizes within what it reads as positive. Whether Qt's reader
// takes the rest is left to it.
std::optional<BitmapLayout> layoutOf(const QByteArray &bytes)
{
    if (bytes.size() < kFileHeaderSize + 4 || !bytes.startsWith("BM"))
        return std::nullopt;
    const quint32 pixelOffset = littleEndianAt<quint32>(bytes, 10);
    const quint32 headerSize = littleEndianAt<quint32>(bytes, kFileHeaderSize);
    if (!isHeaderSizeQtReads(headerSize) || bytes.size() < kFileHeaderSize + qint64(headerSize))
        return std::nullopt;
    const bool core = headerSize == kCoreHeaderSize;

    BitmapLayout layout;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    quint32 alphaMask = 0;
    if (core) {
        layout.width = littleEndianAt<quint16>(bytes, 18);
        layout.rows = littleEndianAt<quint16>(bytes, 20);
        layout.bitsPerPixel = littleEndianAt<quint16>(bytes, 24);
        if (layout.width > kCoreSideLimit || layout.rows > kCoreSideLimit)
            return std::nullopt;
    } else {
        layout.width = littleEndianAt<qint32>(bytes, 18);
        layout.rows = std::abs(qint64(littleEndianAt<qint32>(bytes, 22)));
        layout.bitsPerPixel = littleEndianAt<quint16>(bytes, 28);
        compression = littleEndianAt<quint32>(bytes, 30);
        coloursUsed = littleEndianAt<quint32>(bytes, 46);
        if (headerSize >= kV4HeaderSize)
            alphaMask = littleEndianAt<quint32>(bytes, 66);
    }
    layout.runLength = compression == kRle8 || compression == kRle4;
    layout.format = decodedFormat(layout.bitsPerPixel, compression, alphaMask);

    // The decoder reads the colour masks (after a header without them) and the palette
    // after the information header and only then moves on to the stated offset, never
    // back: an offset pointing into the headers starts the rows right after them.
    const qint64 masks = !core && headerSize < kV4HeaderSize && compression == kBitfields ? 12 : 0;
    const qint64 colours = layout.bitsPerPixel <= 8 ? (coloursUsed ? qint64(coloursUsed) : qint64(1) << layout.bitsPerPixel) : 0;
    layout.headersEnd = kFileHeaderSize + headerSize + masks + colours * (core ? 3 : 4);
    layout.pixelsAt = std::max(qint64(pixelOffset), layout.headersEnd);
    return layout;
}

// Whether BYTES of SIZE hold everything the decoder reads of LAYOUT from them: its
// headers, masks and palette, the start of its pixel data and, uncompressed, every
// row. Qt's reader stops at the first row that runs out and still reports success,
// leaving that row and the ones after it as they were; it refuses bytes that end with
// the palette, an end the zeros behind a run-length stream would hide from it. Divided
// rather than multiplied, so no stated size can overflow.
bool holdsItsPixelData(const BitmapLayout &layout, qint64 size)
{
    if (size < layout.pixelsAt || size <= layout.headersEnd)
        return false;
    if (layout.runLength)
        return true;
    const qint64 rowBytes = (layout.width * layout.bitsPerPixel + 31) / 32 * 4;
    if (rowBytes < 0)
        return false;
    return rowBytes == 0 || layout.rows <= (size - layout.pixelsAt) / rowBytes;
}

} // namespace

namespace classlib {

QImage readWindowsBitmap(const QByteArray &bytes)
{
    const std::optional<BitmapLayout> layout = layoutOf(bytes);
    if (!layout || !holdsItsPixelData(*layout, bytes.size()))
        return {};
    QBuffer buffer;
    buffer.setData(layout->runLength ? bytes + QByteArray(kRunLengthSlack, '\0') : bytes);
    buffer.open(QIODevice::ReadOnly);
    // The BMP reader alone: with detection on, Qt would offer bytes that its BMP reader
    // refuses to every other reader installed, some of which allocate without limit.
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    // The reader must state the size the headers were read with here, or what was
    // checked above is not what it reads.
    const QSize stated = reader.size();
    if (!withinDecodedCap(stated) || stated.width() != layout->width || std::abs(stated.height()) != layout->rows)
        return {};

    // Given a picture of the size and format it decodes to, the reader fills it in place
    // and leaves what a run-length stream skips as it was: index 0 of the palette.
    QImage image(stated.width(), std::abs(stated.height()), layout->format);
    if (image.isNull())
        return {};
    image.fill(0);
    const uchar *const madeForIt = image.constBits();
    {
        const DecoderAllocationLimit limit(kDecoderAllocationLimitMB);
        if (!reader.read(&image))
            return {};
    }
    // A picture the reader made in place of this one may hold memory it never wrote.
    return image.constBits() == madeForIt ? image : QImage();
}

} // namespace classlib
