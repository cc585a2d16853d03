#include "vexaImagePanel.h"

TvexaImagePanel::TvexaImagePanel(QWidget *parent) : QWidget(parent)
{
    setTheme(nullptr);
}

TvexaImagePanel::~TvexaImagePanel()
{
    if (fTheme && fTheme->parent() == this) {
        fTheme->setRecreating(true);
        delete fTheme.data();
    }
}

void TvexaImagePanel::setTheme(TvexaImagePanelTheme *value)
{
    if (fTheme && fTheme->parent() == this && fTheme != value) {
        fTheme->setRecreating(true);
        delete fTheme.data();
    }
    if (!value) {
        value = new TvexaImagePanelTheme(this);
        value->setObjectName(QStringLiteral("DefaultTheme"));
    }
    fTheme = value;
    UpdateButtonStyles();
}

void TvexaImagePanel::UpdateButtonStyles()
{
    // The panel's buttons arrive with the panel itself.
}

void TvexaImagePanel::UpdateTextBlurb(QObject *aButton)
{
    fActiveBlurbButton = aButton;
}
