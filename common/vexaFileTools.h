// The maker's file tools: special folders and the library folder, the Windows
// folder, running a program and waiting for it, ready drives, file-name checks and
// the question-box kind.
#pragma once

#include "Dialogs.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// The path of shell folder CSIDL on this machine (as a rule without a trailing
// separator), or empty.
QString GetSpecialFolderPath(int csidl);

// The maker's shared library folder below the programs folder, ending in
// "vexa/common/Lib/"; not tested for existence. When the programs folder cannot be
// had, 260 NUL characters: a text that names no folder, so existence tests on it
// (or on a file name joined to it) fail instead of finding a relative path.
QString GetCommonLibDir();

// The Windows folder of the target machine with a trailing backslash.
QString GetWindowsDir();

// Starts a program and waits for it; answers its exit code, or -1 when it cannot
// be started. With an APPLICATION path the COMMAND_LINE holds the arguments only;
// with an empty one its first token names the program (searched on PATH). The
// arguments are split by the Windows C runtime's rules. There are no windows to
// hide here, so SHOW_WINDOW has no effect.
int RunProcessAndWait(const QString &application, const QString &commandLine, uint16_t showWindow);

// Whether drive LETTER (either case) of the target machine answers a size query.
bool IsDriveReady(QChar letter);

// Fills LIST with the roots ("C:\") of the ready removable, fixed, optical and RAM
// drives, with network drives when INCLUDE_REMOTE, from A: when FROM_A, else from C:.
void ListReadyDrives(QStringList &list, bool IncludeRemote, bool FromA);

// True when NAME has none of \ / : * ? < > " |. Otherwise, when WARN, a warning
// lists them after MESSAGE_PREFIX; EDIT, when given, gets the focus and its text is
// selected; the answer is false.
bool CheckFileNameChars(const QString &name, const QString &messagePrefix, QWidget *edit, bool warn);

// The message-box kind for a question: with an icon only on NT 4, 2000 and XP.
TMsgDlgType GetQuestionDlgType();

// The system's Wow64 file-system redirection functions; null where the system has
// none (always here). Test for null before calling.
using TWow64DisableWow64FsRedirection = int (*)(void **oldValue);
using TWow64EnableWow64FsRedirection = uint8_t (*)(uint8_t enable);
using TWow64RevertWow64FsRedirection = int (*)(void *oldValue);
extern TWow64DisableWow64FsRedirection Wow64DisableWow64FsRedirection;
extern TWow64EnableWow64FsRedirection Wow64EnableWow64FsRedirection;
extern TWow64RevertWow64FsRedirection Wow64RevertWow64FsRedirection;

// Binds the three functions above at start-up.
void InitWow64Redirection();
