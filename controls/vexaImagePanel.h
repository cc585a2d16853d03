// Themed header and footer bars and the buttons they host.
#pragma once

#include "vexaImagePanelTheme.h"

#include <QPointer>
#include <QWidget>

class TvexaImagePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TvexaImagePanel(QWidget *parent = nullptr);
    ~TvexaImagePanel() override;

    TvexaImagePanelTheme *Theme() const { return fTheme; }
    void setTheme(TvexaImagePanelTheme *value);
    bool DoNotPaint() const { return fDoNotPaint; }
    void setDoNotPaint(bool value) { fDoNotPaint = value; }
    QObject *ActiveBlurbButton() const { return fActiveBlurbButton; }

    void UpdateButtonStyles();
    void UpdateTextBlurb(QObject *aButton);

    int styleUpdates = 0;

private:
    QPointer<TvexaImagePanelTheme> fTheme;
    QObject *fActiveBlurbButton = nullptr;
    bool fDoNotPaint = false;
};
