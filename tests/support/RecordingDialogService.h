// A dialog service for tests: records every dialog the code under test shows and
// answers from a queue (OK / cancelled when the queue is empty). Installed for the
// lifetime of the object.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>

namespace testsupport {

class RecordingDialogService : public platform::DialogService
{
public:
    RecordingDialogService() { platform::setDialogService(this); }
    ~RecordingDialogService() override { platform::setDialogService(nullptr); }
    RecordingDialogService(const RecordingDialogService &) = delete;
    RecordingDialogService &operator=(const RecordingDialogService &) = delete;

    int showMessage(const platform::MessageRequest &request) override
    {
        messages.append(request);
        return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.dequeue();
    }

    platform::FileDialogAnswer showFileDialog(const platform::FileDialogRequest &request) override
    {
        fileDialogs.append(request);
        if (fileAnswers.isEmpty())
            return {false, request.fileName};
        return fileAnswers.dequeue();
    }

    QList<platform::MessageRequest> messages;
    QList<platform::FileDialogRequest> fileDialogs;
    QQueue<int> messageAnswers;
    QQueue<platform::FileDialogAnswer> fileAnswers;
};

} // namespace testsupport
