/*
 * Fills in one message request and passes it to the class library's dialog service.
 */
#include "QVZ_PLXMainSupport.h"

#include "Dialogs.h"
#include "Forms.h"

#include <QApplication>

namespace builder {

void showException(const QString &message)
{
    classlib::MessageRequest request;
    request.text = message;
    // Compares character codes: a final letter or digit gets a full stop, while "!" sorts before
    // it and stays.
    if (!request.text.isEmpty() && request.text.back() > u'.')
        request.text += u'.';
    request.caption = Application->Title();
    request.type = mtError;
    request.buttons = msgButtons({mbOK});
    request.owner = QApplication::activeWindow();
    classlib::dialogService().showMessage(request);
}

} // namespace builder
