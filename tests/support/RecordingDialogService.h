// A dialog service for tests: records every dialog the code under test shows and
// answers from a queue (OK / cancelled when the queue is empty). Installed for the
// lifetime of the object.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>

namespace testsupport {

class RecordingDialogService : public classlib::DialogService
{
public:
    RecordingDialogService() { classlib::setDialogService(this); }
    ~RecordingDialogService() override { classlib::setDialogService(nullptr); }
    RecordingDialogService(const RecordingDialogService &) = delete;
    RecordingDialogService &operator=(const RecordingDialogService &) = delete;

    int showMessage(const classlib::MessageRequest &request) override
    {
        messages.append(request);
        return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.dequeue();
    }

    classlib::FileDialogAnswer showFileDialog(const classlib::FileDialogRequest &request) override
    {
        fileDialogs.append(request);
        if (fileAnswers.isEmpty())
            return {false, request.fileName};
        return fileAnswers.dequeue();
    }

    QList<classlib::MessageRequest> messages;
    QList<classlib::FileDialogRequest> fileDialogs;
    QQueue<int> messageAnswers;
    QQueue<classlib::FileDialogAnswer> fileAnswers;
};

} // namespace testsupport
