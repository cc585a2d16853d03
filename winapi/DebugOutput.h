// The debugger output and the assertion mechanism. Debugger output goes to the
// process's standard error. An assertion that fails hands its message to the
// installed handler, which by default raises EAssertionFailed; a module may install
// its own handler to route some messages elsewhere.
#pragma once

#include <QString>

#include <functional>
#include <source_location>

// Writes TEXT to the debugger output (standard error, one line).
void OutputDebugStringW(const QString &text);

using TAssertErrorProc = void (*)(const QString &Message, const QString &FileName, int LineNumber, void *ErrorAddr);
// The handler every failed assertion goes through.
extern TAssertErrorProc AssertErrorProc;
// The class library's handler: raises EAssertionFailed "MESSAGE (FILE, line N)".
void DefaultAssertErrorHandler(const QString &Message, const QString &FileName, int LineNumber, void *ErrorAddr);

// When CONDITION is false, calls AssertErrorProc with MESSAGE and the caller's place.
void Assert(bool Condition, const QString &Message = QString(),
            std::source_location where = std::source_location::current());

namespace winapi {

// Replaces where the debugger output goes (standard error when null); answers the
// previous receiver. Tests read the output this way.
using DebugOutputSink = std::function<void(const QString &)>;
DebugOutputSink setDebugOutputSink(DebugOutputSink sink);

} // namespace winapi
