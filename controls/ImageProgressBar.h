// A progress bar drawn from seven pictures: the empty track with its caps, the
// filled part with its caps and a cap at its moving end. Besides the ordinary fill
// it has an indeterminate mode, a block that slides across as Position runs.
#pragma once

#include "Canvas.h"
#include "Graphics.h"
#include "KitSupport.h"

#include <QWidget>

// Holds the state of a picture-drawn progress bar and publishes it as Qt properties. Position is
// kept between Min and Max by the setters, and StepIt and StepBy go through setPosition, so they
// obey the same limits. Percent is derived from the position and the range and announced through
// OnPercentChange. The seven pictures belong to the bar's look for its whole life: their setters
// assign new content into the existing objects. Subclasses can follow repaint requests by
// overriding Invalidate.
class TImageProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Position READ Position WRITE setPosition)
    Q_PROPERTY(int Step READ Step WRITE setStep)
    Q_PROPERTY(int TickWidth READ TickWidth WRITE setTickWidth)
    Q_PROPERTY(TPicture *PicContainerEmpty READ PicContainerEmpty WRITE setPicContainerEmpty)
    Q_PROPERTY(TPicture *PicContainerLeftEdgeEmpty READ PicContainerLeftEdgeEmpty WRITE setPicContainerLeftEdgeEmpty)
    Q_PROPERTY(TPicture *PicContainerRightEdgeEmpty READ PicContainerRightEdgeEmpty WRITE setPicContainerRightEdgeEmpty)
    Q_PROPERTY(TPicture *PicContainerFilled READ PicContainerFilled WRITE setPicContainerFilled)
    Q_PROPERTY(TPicture *PicContainerLeftEdgeFilled READ PicContainerLeftEdgeFilled WRITE setPicContainerLeftEdgeFilled)
    Q_PROPERTY(TPicture *PicContainerRightEdgeFilled READ PicContainerRightEdgeFilled WRITE setPicContainerRightEdgeFilled)
    Q_PROPERTY(TPicture *PicBarRightEdge READ PicBarRightEdge WRITE setPicBarRightEdge)
    Q_PROPERTY(bool FakeProgress READ FakeProgress WRITE setFakeProgress)
    Q_PROPERTY(int Percent READ Percent)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)

public:
    explicit TImageProgressBar(QWidget *parent = nullptr);

    int Min() const { return FMin; }
    // A limit set beyond the other one moves that one too, and the position follows if it falls
    // outside.
    void setMin(int value);
    int Max() const { return FMax; }
    void setMax(int value);
    int Position() const { return FPosition; }
    // Values outside the range are clamped, not refused; a value that ends up equal to the current
    // one has no effect.
    void setPosition(int value);
    int Step() const { return FStep; }
    // Needs no repaint, as the step is used by StepIt and not by the drawing.
    void setStep(int value) { FStep = value; }
    int TickWidth() const { return FTickWidth; }
    void setTickWidth(int value);
    bool FakeProgress() const { return FFakeProgress; }
    void setFakeProgress(bool value);
    // From 0 to 100, and 0 throughout the indeterminate mode.
    int Percent() const { return FPercent; }
    TColor Color() const { return FColor; }
    void setColor(TColor value);

    TPicture *PicContainerEmpty() const { return FPicContainerEmpty; }
    TPicture *PicContainerLeftEdgeEmpty() const { return FPicContainerLeftEdgeEmpty; }
    TPicture *PicContainerRightEdgeEmpty() const { return FPicContainerRightEdgeEmpty; }
    TPicture *PicContainerFilled() const { return FPicContainerFilled; }
    TPicture *PicContainerLeftEdgeFilled() const { return FPicContainerLeftEdgeFilled; }
    TPicture *PicContainerRightEdgeFilled() const { return FPicContainerRightEdgeFilled; }
    TPicture *PicBarRightEdge() const { return FPicBarRightEdge; }
    // The pointer stays the same in this and the setters below, so the Changed connection made by
    // makePicture stays in force.
    void setPicContainerEmpty(TPicture *value) { FPicContainerEmpty->Assign(value); }
    void setPicContainerLeftEdgeEmpty(TPicture *value) { FPicContainerLeftEdgeEmpty->Assign(value); }
    void setPicContainerRightEdgeEmpty(TPicture *value) { FPicContainerRightEdgeEmpty->Assign(value); }
    void setPicContainerFilled(TPicture *value) { FPicContainerFilled->Assign(value); }
    void setPicContainerLeftEdgeFilled(TPicture *value) { FPicContainerLeftEdgeFilled->Assign(value); }
    void setPicContainerRightEdgeFilled(TPicture *value) { FPicContainerRightEdgeFilled->Assign(value); }
    void setPicBarRightEdge(TPicture *value) { FPicBarRightEdge->Assign(value); }

    // The sum is clamped by setPosition: from 95 a step of 10 stops at a Max of 100.
    void StepBy(int Delta) { setPosition(FPosition + Delta); }
    void StepIt() { StepBy(FStep); }
    // Draws the bar onto CANVAS (the control's size).
    void Paint(TCanvas &canvas);

    // May be empty. It is called with the bar as sender, after Percent already has its new value.
    TNotifyEvent OnPercentChange;

protected:
    // Asks for a repaint; every repaint the bar wants passes through here.
    virtual void Invalidate() { update(); }
    void paintEvent(QPaintEvent *event) override;

private:
    TPicture *makePicture();
    void UpdatePercent();
    void UpdateFilledWidth();
    void paintOrdinary(TCanvas &canvas);
    void paintIndeterminate(TCanvas &canvas);

    // Every setter that touches these three leaves FMin <= FPosition <= FMax.
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
    // The seven pointers are filled by makePicture in the constructor and not replaced afterwards.
    TPicture *FPicContainerEmpty;
    TPicture *FPicContainerLeftEdgeEmpty;
    TPicture *FPicContainerRightEdgeEmpty;
    TPicture *FPicContainerFilled;
    TPicture *FPicContainerLeftEdgeFilled;
    TPicture *FPicContainerRightEdgeFilled;
    TPicture *FPicBarRightEdge;
    // Fill width at the last check by UpdateFilledWidth. The start value -1 makes even a first
    // width of 0 count as a change.
    int FLastW = -1;
    int FPercent = 0;
    bool FFakeProgress = false;
    // Width in pixels of the block that slides in the indeterminate mode; the ordinary fill does
    // not use it.
    int FTickWidth = 40;
    TColor FColor = clBtnFace;
};
