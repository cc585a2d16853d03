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
// The picture is made here before the decoder sees it, at the size its header states,
// so the decoder needs to allocate none of its own; should it ever make one, this keeps
// it to the cap's order.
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

// What a bitmap's headers state of its pixel rows.
struct BitmapLayout
{
    qint64 width = 0;
    qint64 rows = 0;         // by magnitude: a top-down bitmap states them negative
    qint64 bitsPerPixel = 0;
    qint64 pixelsAt = 0;     // where the decoder starts reading rows
    bool runLength = false;  // RLE4 or RLE8: the stream may end before the rows do
};

constexpr qint64 kFileHeaderSize = 14;
constexpr quint32 kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, no compression
constexpr quint32 kInfoHeaderSize = 40;  // BITMAPINFOHEADER; V4 and V5 extend it
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitfields = 3;

// Zero bytes put after a run-length stream. When the stream ends inside an RLE4 run of
// literal pixels, Qt's reader goes on drawing the run from the last byte it could read
// (the run's own length) and from a variable it never wrote. Behind the stream the
// longest literal run (255 pixels: 128 bytes and a byte of padding) reads zeros, which
// draw palette index 0; read as codes, zeros end lines, which leaves the rest at index 0.
constexpr qsizetype kRunLengthSlack = 256;

template <class T>
T littleEndianAt(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// The layout BYTES state, or none when they do not begin as a Windows bitmap does: the
// file header's "BM" and an information header whose fields are all there. Whether Qt's
// reader takes the rest is left to it.
std::optional<BitmapLayout> layoutOf(const QByteArray &bytes)
{
    if (bytes.size() < kFileHeaderSize + 4 || !bytes.startsWith("BM"))
        return std::nullopt;
    const quint32 pixelOffset = littleEndianAt<quint32>(bytes, 10);
    const quint32 headerSize = littleEndianAt<quint32>(bytes, kFileHeaderSize);
    const bool core = headerSize == kCoreHeaderSize;
    if (!core && headerSize < kInfoHeaderSize)
        return std::nullopt;
    if (bytes.size() < kFileHeaderSize + qint64(core ? kCoreHeaderSize : kInfoHeaderSize))
        return std::nullopt;

    BitmapLayout layout;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    if (core) {
        layout.width = littleEndianAt<quint16>(bytes, 18);
        layout.rows = std::abs(qint64(littleEndianAt<qint16>(bytes, 20)));
        layout.bitsPerPixel = littleEndianAt<quint16>(bytes, 24);
    } else {
        layout.width = littleEndianAt<qint32>(bytes, 18);
        layout.rows = std::abs(qint64(littleEndianAt<qint32>(bytes, 22)));
        layout.bitsPerPixel = littleEndianAt<quint16>(bytes, 28);
        compression = littleEndianAt<quint32>(bytes, 30);
        coloursUsed = littleEndianAt<quint32>(bytes, 46);
    }
    layout.runLength = compression == kRle8 || compression == kRle4;

    // The decoder reads the colour masks and the palette after the information header
    // and only then moves on to the stated offset, never back: an offset pointing into
    // the headers starts the rows right after them.
    const qint64 masks = headerSize == kInfoHeaderSize && compression == kBitfields ? 12 : 0;
    const qint64 colours = layout.bitsPerPixel <= 8 ? (coloursUsed ? qint64(coloursUsed) : qint64(1) << layout.bitsPerPixel) : 0;
    const qint64 headersEnd = kFileHeaderSize + headerSize + masks + colours * (core ? 3 : 4);
    layout.pixelsAt = std::max(qint64(pixelOffset), headersEnd);
    return layout;
}

// Whether BYTES hold every pixel row their uncompressed LAYOUT states. Qt's reader
// stops at the first row that runs out and still reports success, leaving that row and
// the ones after it as the memory held them. Divided rather than multiplied, so no
// stated size can overflow.
bool holdsEveryRow(const BitmapLayout &layout, qint64 size)
{
    if (layout.runLength)
        return true;
    const qint64 rowBytes = (layout.width * layout.bitsPerPixel + 31) / 32 * 4;
    const qint64 available = size - layout.pixelsAt;
    if (rowBytes < 0 || available < 0)
        return false;
    return rowBytes == 0 || layout.rows <= available / rowBytes;
}

} // namespace

namespace classlib {

QImage readWindowsBitmap(const QByteArray &bytes)
{
    const std::optional<BitmapLayout> layout = layoutOf(bytes);
    if (!layout)
        return {};
    QBuffer buffer;
    buffer.setData(layout->runLength ? bytes + QByteArray(kRunLengthSlack, '\0') : bytes);
    buffer.open(QIODevice::ReadOnly);
    // The BMP reader alone: with detection on, Qt would offer bytes that its BMP reader
    // refuses to every other reader installed, some of which allocate without limit.
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    const QSize stated = reader.size();
    if (!withinDecodedCap(stated) || !holdsEveryRow(*layout, bytes.size()))
        return {};

    // Given a picture of the size and format it states, the reader fills it in place and
    // leaves what a run-length stream skips as it was: index 0 of the palette.
    QImage image(stated.width(), std::abs(stated.height()), reader.imageFormat());
    if (image.isNull())
        return {};
    image.fill(0);
    {
        const DecoderAllocationLimit limit(kDecoderAllocationLimitMB);
        if (!reader.read(&image))
            return {};
    }
    return withinDecodedCap(image.size()) ? image : QImage();
}

} // namespace classlib
