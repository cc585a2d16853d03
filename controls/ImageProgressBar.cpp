/*
 * Keeps a progress bar's range, position and percentage in step and paints the bar from its
 * pictures. A setter that finds a new value stores it, recomputes what depends on it, asks for a
 * repaint through Invalidate and, where range, position or mode changed, tells screen readers.
 * Painting happens later, in paintEvent, which fills the background and lets Paint choose between
 * the ordinary fill and the sliding block.
 */
#include "ImageProgressBar.h"

#include "ImageProgressBarAccessible.h"

#include "ComponentStreaming.h"

#include <QPainter>

#include <algorithm>

namespace {

// The bar's fractions are exact quotients of integers, worked out in integers:
// through doubles 29 / 100 * 100 truncates to 28, and a quotient that lies
// exactly half way can land a hair off and round the wrong way.
qint64 truncatedQuotient(qint64 numerator, qint64 denominator)
{
    return numerator / denominator; // C++ division truncates toward zero
}

// Nearest integer, a tie going to the even side: 5 / 2 gives 2, 7 / 2 gives 4 and -7 / 2 gives -4.
// The denominator must not be 0.
qint64 roundedQuotient(qint64 numerator, qint64 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    // A C++ remainder takes the numerator's sign. Stepping down to the floor makes it 0 or more,
    // so one comparison serves both signs: -7 / 2 turns from -3 rest -1 into -4 rest 1.
    if (remainder < 0) {
        --quotient;
        remainder += denominator;
    }
    // Half way goes to the even neighbour.
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

} // namespace

TImageProgressBar::TImageProgressBar(QWidget *parent)
    : QWidget(parent),
      FPicContainerEmpty(makePicture()),
      FPicContainerLeftEdgeEmpty(makePicture()),
      FPicContainerRightEdgeEmpty(makePicture()),
      FPicContainerFilled(makePicture()),
      FPicContainerLeftEdgeFilled(makePicture()),
      FPicContainerRightEdgeFilled(makePicture()),
      FPicBarRightEdge(makePicture())
{
    kit::installImageProgressBarAccessibility();
    // Qt no longer clears the background for this widget, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(129, 17);
}

TPicture *TImageProgressBar::makePicture()
{
    auto *picture = new TPicture(this);
    connect(picture, &TPicture::Changed, this, [this] { Invalidate(); });
    return picture;
}

void TImageProgressBar::setMin(int value)
{
    if (value == FMin)
        return;
    FMin = value;
    // The other limit gives way, then the position: on 0..100 at 50, setMin(120) leaves 120..120
    // at 120.
    if (FMax < value)
        FMax = value;
    if (FPosition < FMin)
        FPosition = FMin;
    UpdatePercent();
    Invalidate();
    kit::notifyProgressValueChanged(this);
}

void TImageProgressBar::setMax(int value)
{
    if (value == FMax)
        return;
    FMax = value;
    if (FMin > value)
        FMin = value;
    if (FPosition > FMax)
        FPosition = FMax;
    UpdatePercent();
    Invalidate();
    kit::notifyProgressValueChanged(this);
}

void TImageProgressBar::setPosition(int value)
{
    // std::clamp requires a lower bound no greater than the upper one; the inner maximum
    // guarantees that.
    value = std::clamp(value, FMin, std::max(FMin, FMax));
    if (value == FPosition)
        return;
    FPosition = value;
    UpdatePercent();
    UpdateFilledWidth();
    kit::notifyProgressValueChanged(this);
}

void TImageProgressBar::setFakeProgress(bool value)
{
    if (value == FFakeProgress)
        return;
    FFakeProgress = value;
    UpdatePercent();
    Invalidate();
    kit::notifyProgressBusyChanged(this);
}

void TImageProgressBar::setTickWidth(int value)
{
    if (value == FTickWidth)
        return;
    FTickWidth = value;
    Invalidate();
}

void TImageProgressBar::setColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    Invalidate();
}

void TImageProgressBar::UpdatePercent()
{
    int percent = 0;
    // The product needs 64 bits: a position above 21,474,836 times 100 no longer fits an int. A
    // Max of 0 gives 0 percent instead of a division by zero.
    if (!FFakeProgress && FMax != 0)
        percent = int(std::clamp<qint64>(truncatedQuotient(qint64(FPosition) * 100, FMax), 0, 100));
    if (percent == FPercent)
        return;
    // Stored before the event fires, so a handler that reads Percent gets the new value.
    FPercent = percent;
    if (OnPercentChange)
        OnPercentChange(this);
}

void TImageProgressBar::UpdateFilledWidth()
{
    const int filled = FMax > 0 ? int(truncatedQuotient(qint64(width()) * FPosition, FMax)) : 0;
    // Steps too small to move the fill by a pixel cost no repaint: at width 129 and Max 1000,
    // positions 500 and 501 both give 64.
    if (filled == FLastW)
        return;
    FLastW = filled;
    Invalidate();
}

void TImageProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(FColor));
    TCanvas canvas(painter, size());
    Paint(canvas);
}

void TImageProgressBar::Paint(TCanvas &canvas)
{
    if (FFakeProgress)
        paintIndeterminate(canvas);
    else
        paintOrdinary(canvas);
    if (classlib::isDesigning(this)) {
        canvas.PenColor = clBlack;
        canvas.Polyline({{0, 0}, {width() - 1, 0}, {width() - 1, height() - 1}, {0, height() - 1}, {0, 0}});
    }
}

namespace {

const QImage &imageOf(const TPicture *picture)
{
    return picture->Bitmap().image();
}

void stretch(TCanvas &canvas, const TPicture *picture, int left, int right)
{
    if (picture->HasGraphic())
        canvas.StretchDraw(TRect{left, 0, right, picture->Height()}, imageOf(picture));
}

// Draws PICTURE at (X, 0) and answers its width, 0 when there is none.
int cap(TCanvas &canvas, const TPicture *picture, int x)
{
    if (!picture->HasGraphic())
        return 0;
    canvas.Draw(x, 0, imageOf(picture));
    return picture->Width();
}

} // namespace

void TImageProgressBar::paintOrdinary(TCanvas &canvas)
{
    const int W = width();
    if (FPosition < FMax)
        stretch(canvas, FPicContainerEmpty, 0, W);
    const int L = cap(canvas, FPosition == FMin ? FPicContainerLeftEdgeEmpty : FPicContainerLeftEdgeFilled, 0);
    const TPicture *rightCap = FPosition == FMax ? FPicContainerRightEdgeFilled : FPicContainerRightEdgeEmpty;
    const int R = cap(canvas, rightCap, W - rightCap->Width());
    // With Min 0, Max 100, width 129 and caps of 4 pixels each, position 50 gives 50 * 121 / 100 =
    // 60, so the fill runs from 4 to 64.
    const int F = FMax == 0 ? 0 : int(truncatedQuotient((qint64(FPosition) - FMin) * (W - L - R), FMax));
    if (F > 0)
        stretch(canvas, FPicContainerFilled, L, L + F);
    // The moving end's cap finishes where the fill does, but never starts left of the left cap's
    // end.
    if (FMin < FPosition && FPosition < FMax)
        cap(canvas, FPicBarRightEdge, L + std::max(F - FPicBarRightEdge->Width(), 0));
}

void TImageProgressBar::paintIndeterminate(TCanvas &canvas)
{
    const int W = width();
    stretch(canvas, FPicContainerEmpty, 0, W);
    cap(canvas, FPicContainerLeftEdgeEmpty, 0);
    cap(canvas, FPicContainerRightEdgeEmpty, W - FPicContainerRightEdgeEmpty->Width());
    // An empty range would divide by zero below; the bare track is all there is to show.
    if (FMax == FMin)
        return;
    const int T = FTickWidth;
    const qint64 range = qint64(FMax) - FMin;
    // Left edge of the block. On 0..100 with width 129 and a 40 pixel block it runs from -40 at
    // position 0, just out of sight, over 44 at 50 (44.5, a tie) to 129 at 100.
    const int M = int(roundedQuotient(qint64(FPosition) * (qint64(T) + W) - qint64(T) * range, range));
    const int left = std::max(M, 0);
    const int right = std::min(M + T, W);
    if (right - left < 1)
        return;
    stretch(canvas, FPicContainerFilled, left, right);
    // A block cut off by the bar's end gets no cap on that side, as its real edge lies outside.
    if (left != 0)
        cap(canvas, FPicContainerLeftEdgeFilled, left);
    if (right != W)
        cap(canvas, FPicContainerRightEdgeFilled, right - FPicContainerRightEdgeFilled->Width());
}
