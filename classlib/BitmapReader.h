// Reading the pictures of bitmap resources: Windows bitmaps (BMP) alone, in every layout
// Qt's BMP reader takes, within a cap on their size, whole, and with no pixel left as
// the memory it was made in happened to hold.
#pragma once

#include <QByteArray>
#include <QImage>

namespace classlib {

// The Windows bitmap BYTES hold, read as Qt's BMP reader reads it; a null image when
// they are no Windows bitmap (no other image reader ever sees them), when their
// information header is of a size that reader does not read as itself (12, 40, 64, 108
// and 124 bytes are read) or is a core header stating a side above 32,767, when they
// state more than about a million pixels (4 MiB at 4 bytes a pixel), or when they end
// before the pixel data their headers state: inside the headers, masks or palette,
// before the stated offset, or, uncompressed, before the last row. Pixels a run-length
// stream leaves unset (a delta, an early end of line or of the bitmap, bytes that run
// out) are palette index 0, as in a new bitmap. The picture returned is always the one
// made for the reader to fill, never one the reader allocated itself.
QImage readWindowsBitmap(const QByteArray &bytes);

} // namespace classlib
