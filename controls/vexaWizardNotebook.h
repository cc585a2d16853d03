// The wizard's paged container: one page per step, driven by a Next and a Back
// button whose clicks it takes over, with header and info labels filled per page.
#pragma once

#include "Notebook.h"

#include <QPointer>
#include <QStringList>

#include <functional>

#include <QLabel>

using TbtnBackClick = std::function<void(QObject *Sender)>;
using TbtnNextClick = std::function<void(QObject *Sender, bool FinalState, bool &AllowPageTransition)>;

class TvexaWizardNotebook : public TNotebook
{
    Q_OBJECT
    Q_CLASSINFO("reference:btnNext", "")
    Q_CLASSINFO("reference:btnBack", "")
    Q_CLASSINFO("reference:lblHeader", "")
    Q_CLASSINFO("reference:lblInfo", "")
    Q_PROPERTY(QWidget *btnNext READ btnNext WRITE setbtnNext)
    Q_PROPERTY(QWidget *btnBack READ btnBack WRITE setbtnBack)
    Q_PROPERTY(QLabel *lblHeader READ lblHeader WRITE setlblHeader)
    Q_PROPERTY(QLabel *lblInfo READ lblInfo WRITE setlblInfo)
    Q_PROPERTY(QStringList HeaderCaption READ HeaderCaption WRITE setHeaderCaption)
    Q_PROPERTY(QStringList InfoCaption READ InfoCaption WRITE setInfoCaption)
    Q_PROPERTY(QString NextCaption READ NextCaption WRITE setNextCaption)
    Q_PROPERTY(QString BackCaption READ BackCaption WRITE setBackCaption)
    Q_PROPERTY(QString FinishedCaption READ FinishedCaption WRITE setFinishedCaption)

public:
    explicit TvexaWizardNotebook(QWidget *parent = nullptr);
    ~TvexaWizardNotebook() override;

    QWidget *btnNext() const { return FbtnNext; }
    void setbtnNext(QWidget *value);
    QWidget *btnBack() const { return FbtnBack; }
    void setbtnBack(QWidget *value);
    QLabel *lblHeader() const { return FlblHeader; }
    void setlblHeader(QLabel *value);
    QLabel *lblInfo() const { return FlblInfo; }
    void setlblInfo(QLabel *value);
    QStringList HeaderCaption() const { return FHeaderCaption; }
    void setHeaderCaption(const QStringList &value) { FHeaderCaption = value; }
    QStringList InfoCaption() const { return FInfoCaption; }
    void setInfoCaption(const QStringList &value) { FInfoCaption = value; }
    QString NextCaption() const { return FNextCaption; }
    void setNextCaption(const QString &value);
    QString BackCaption() const { return FBackCaption; }
    void setBackCaption(const QString &value);
    QString FinishedCaption() const { return FFinishedCaption; }
    void setFinishedCaption(const QString &value);

    virtual void ButtonBackClick(QObject *Sender);
    virtual void ButtonNextClick(QObject *Sender);
    virtual void RespondToPageChange();

    TbtnBackClick OnButtonBackClick;
    TbtnNextClick OnButtonNextClick;
    // The image panel whose buttons are the step tabs; set by that panel.
    QPointer<QObject> AssociatedvexaImagePanel;

protected:
    // Gives the labels the caption lines of the current page, where there are any.
    void UpdateLabels();
    // The step tab of PAGE: a button of the associated panel, or none.
    QWidget *StepTab(int page) const;
    void pressStepTab(int page, bool enable);
    bool Destroying() const { return FDestroying; }
    bool FDestroying = false;

private:
    QPointer<QWidget> FbtnNext;
    QPointer<QWidget> FbtnBack;
    QPointer<QLabel> FlblHeader;
    QPointer<QLabel> FlblInfo;
    QStringList FHeaderCaption;
    QStringList FInfoCaption;
    QString FNextCaption = QStringLiteral("Next >>");
    QString FBackCaption = QStringLiteral("<< Back");
    QString FFinishedCaption = QStringLiteral("Exit");
};

namespace kit {

// The caption of a speed button, push button or label.
void setControlCaption(QWidget *control, const QString &caption);
QString controlCaption(const QWidget *control);
// A speed button or a push button: the controls a wizard notebook can drive.
bool isWizardButton(const QWidget *control);
// Makes HANDLER the control's click handler, replacing what was there.
void setControlOnClick(QWidget *control, std::function<void(QObject *)> handler);

} // namespace kit
