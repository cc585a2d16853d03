// Starts a program with a Windows-style command line and waits for it, the way the
// builder runs the WiX tools: the text is split by the Windows C runtime's rules.
#pragma once

#include <QString>
#include <QStringList>

namespace e2e {

// The arguments a Windows program would see in argv[1..] for this command line.
QStringList splitWindowsCommandLine(const QString &commandLine);

// Exit code of the program, or -1 when it cannot be started or does not exit normally.
int runAndWait(const QString &program, const QString &commandLine);

} // namespace e2e
