// The maker's shared interfaces: how a long-running tool reports its progress to the
// window that started it.
#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>

// A 16-bit Boolean as the interfaces pass it: 0 is false, every other value true.
using WordBool = std::int16_t;

// What a tool calls while it works. The integers carry no meaning of their own (the
// window ignores them); a receiver may set the cancel flag of UpdateProgress to ask
// the tool to stop before its next step. The receiver is not reference counted: the
// tool's pointer neither keeps it alive nor frees it.
class IToolProgress
{
public:
    static constexpr QUuid IID{0x7e629382, 0x4ff9, 0x47d8, 0x9d, 0x94, 0x25, 0x7c, 0x6b, 0xd2, 0x01, 0xc9};
    static constexpr const char *Name = "IToolProgress";

    virtual void BeginProgress(std::int32_t AValue) = 0;
    virtual void UpdateProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition, const QString &ACaption,
                                WordBool &ACancel) = 0;
    virtual void EndProgress(std::int32_t AValue) = 0;
    virtual void StartIndeterminate() = 0;
    virtual void StopIndeterminate() = 0;

protected:
    ~IToolProgress() = default;
};
