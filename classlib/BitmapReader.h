// Reading the pictures of bitmap resources: Windows bitmaps (BMP) alone, in every layout
// Qt's BMP reader takes, within a cap on their size, whole, and with no pixel left as
// the memory it was made in happened to hold.
#pragma once

#include <QByteArray>
#include <QImage>

namespace classlib {

// The Windows bitmap BYTES hold; a null image when they are no Windows bitmap (no other
// image reader ever sees them), state more than about a million pixels (4 MiB at 4 bytes
// a pixel), or hold fewer bytes than the uncompressed pixel rows their header states.
// Pixels a run-length stream leaves unset (a delta, an early end of line or of the
// bitmap, bytes that run out) are palette index 0, as in a new bitmap.
QImage readWindowsBitmap(const QByteArray &bytes);

} // namespace classlib
