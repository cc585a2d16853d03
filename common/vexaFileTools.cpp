/*
 * Answers questions about the target machine's folders and drives through the winapi layer, runs
 * programs and checks file names typed by the user. The functions are independent of each other,
 * except that ListReadyDrives filters its candidates through IsDriveReady. The only shared state
 * is the three Wow64 function pointers, which start as null and which InitWow64Redirection sets to
 * null again.
 */
#include "vexaFileTools.h"

#include "vexaCommonPaths.h"
#include "vexaSystemInfo.h"

#include "ProcessRunner.h"
#include "ShellFolders.h"
#include "WindowsMachine.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

TWow64DisableWow64FsRedirection Wow64DisableWow64FsRedirection = nullptr;
TWow64EnableWow64FsRedirection Wow64EnableWow64FsRedirection = nullptr;
TWow64RevertWow64FsRedirection Wow64RevertWow64FsRedirection = nullptr;

namespace {

constexpr int kPathBufferLength = 260;

// The characters no file or folder name may hold, in the order the warning lists them.
constexpr char16_t kForbiddenNameChars[] = u"\\/:*?<>\"|";

// A text of nothing but blanks and control characters moves start up to end, and the second loop
// then stops at once, so the result is empty.
QString trimmedOfControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Any exception from the lookup becomes an empty path, so callers need to test only for empty.
QString GetSpecialFolderPath(int csidl)
{
    try {
        return winapi::shellFolderPath(csidl);
    } catch (...) {
        return {};
    }
}

QString GetCommonLibDir()
{
    const QString programs = winapi::shellFolderPath(winapi::CSIDL_PROGRAM_FILES);
    if (programs.isEmpty())
        return QString(kPathBufferLength, QChar(0));
    return common::withTrailingSeparator(trimmedOfControls(programs)) + QStringLiteral("vexa/common/Lib/");
}

QString GetWindowsDir()
{
    const winapi::WindowsMachine machine = winapi::windowsMachine();
    QString folder = machine.windowsDirectory();
    // Without a reported folder the two usual names are tried in turn, and the drive root is the
    // last resort.
    if (folder.isEmpty()) {
        if (machine.folderExists(QStringLiteral("c:\\windows")))
            folder = QStringLiteral("c:\\windows");
        else if (machine.folderExists(QStringLiteral("c:\\winnt")))
            folder = QStringLiteral("c:\\winnt");
        else
            folder = QStringLiteral("c:\\");
    }
    // The root "c:\" already ends in a backslash and is left as it is.
    if (!folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('\\');
    return folder;
}

int RunProcessAndWait(const QString &application, const QString &commandLine, uint16_t showWindow)
{
    Q_UNUSED(showWindow);
    if (!application.isEmpty())
        return winapi::runAndWait(application, winapi::splitCommandLineArguments(commandLine), false);
    // Here the command line names the program itself: "tool a b" runs tool with the arguments a
    // and b. The last argument of runAndWait is true only on this path.
    const winapi::CommandLine line = winapi::splitCommandLine(commandLine);
    return winapi::runAndWait(line.program, line.arguments, true);
}

bool IsDriveReady(QChar letter)
{
    // Drives are numbered from 1 for A, so 'c' and 'C' both give 3. A size of -1 means the drive
    // did not answer.
    const int number = letter.toUpper().unicode() - 'A' + 1;
    return winapi::DiskSize(number) != -1;
}

void ListReadyDrives(QStringList &list, bool IncludeRemote, bool FromA)
{
    list.clear();
    for (char16_t letter = FromA ? u'A' : u'C'; letter <= u'Z'; ++letter) {
        const QString root = QChar(letter) + QStringLiteral(":\\");
        const unsigned type = winapi::GetDriveTypeW(root);
        const bool wanted = type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_CDROM
            || type == DRIVE_RAMDISK || (IncludeRemote && type == DRIVE_REMOTE);
        // The type is tested first, so drives of an unwanted type, such as network drives that
        // were not asked for, are not queried for their size.
        if (wanted && IsDriveReady(QChar(letter)))
            list.append(root);
    }
}

// An empty name passes, as it holds no forbidden character. The warning and the focus change are
// independent: either can happen without the other, and the answer is the same.
bool CheckFileNameChars(const QString &name, const QString &messagePrefix, QWidget *edit, bool warn)
{
    const QString forbidden = QString::fromUtf16(kForbiddenNameChars);
    bool clean = true;
    for (QChar c : forbidden)
        if (name.contains(c))
            clean = false;
    if (clean)
        return true;

    if (warn) {
        QStringList listed;
        for (QChar c : forbidden)
            listed.append(QString(c));
        // Both texts are filled in by one arg call, so a "%2" inside the prefix is shown as it
        // stands and not replaced.
        MessageDlg(QStringLiteral("%1 %2").arg(messagePrefix, listed.join(QLatin1Char(' '))), mtWarning,
                   msgButtons({mbOK}), 0);
    }
    if (edit) {
        edit->setFocus();
        // The three editor classes have no common base that offers selectAll, so each is tried in
        // turn. Any other widget only gets the focus.
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        else if (auto *text = qobject_cast<QTextEdit *>(edit))
            text->selectAll();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
            plain->selectAll();
    }
    return false;
}

TMsgDlgType GetQuestionDlgType()
{
    return IsPreVistaNT() ? mtConfirmation : mtCustom;
}

void InitWow64Redirection()
{
    // Linux has no Wow64 layer: there is nothing to bind, and every caller already
    // tests for null.
    Wow64DisableWow64FsRedirection = nullptr;
    Wow64EnableWow64FsRedirection = nullptr;
    Wow64RevertWow64FsRedirection = nullptr;
}
