/*
 * Exercises command-line splitting, the running of child programs, drive and folder queries, file
 * name checks and text cutting. The process tests start real programs and learn what these
 * received through files, exit codes, /proc and named pipes, so they need a Linux system. Several
 * tests change state shared by the whole process, such as environment variables, signal handling,
 * the descriptors kept for children and the supplied Windows machine. They put it back before they
 * end, because later tests expect the defaults.
 */
#include "vexaFileTools.h"
#include "vexaFormattingTools.h"

#include "ProcessRunner.h"
#include "ProcessStatus.h"
#include "RecordingDialogService.h"
#include "WindowsMachine.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A child program that writes its arguments, NUL-terminated, to the file named by
// $ARGS_OUT, and exits with the code in $EXIT_CODE (0 when unset).
class ArgumentRecorder
{
public:
    // The script's own name holds a blank, so starting it also shows that the program path is
    // taken whole. ARGS_OUT belongs to the whole process and reaches the script by inheritance, so
    // two recorders must not live at the same time.
    ArgumentRecorder()
    {
        FScript = FDir.path() + QStringLiteral("/record args.sh");
        FOutput = FDir.path() + QStringLiteral("/args.bin");
        QFile script(FScript);
        script.open(QIODevice::WriteOnly);
        // NUL is the one byte an argument cannot contain, so blanks, quotes and line breaks inside
        // arguments survive the recording.
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ARGS_OUT\"\n"
                     "exit \"${EXIT_CODE:-0}\"\n");
        // Closing writes out the buffered text and gives up the write access; Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ARGS_OUT", FOutput.toUtf8());
    }
    ~ArgumentRecorder() { qunsetenv("ARGS_OUT"); }

    const QString &script() const { return FScript; }
    QString folder() const { return FDir.path(); }

    // A missing output file gives a marker instead of an empty list, so a child that never ran is
    // not mistaken for one that ran without arguments.
    QStringList arguments() const
    {
        QFile file(FOutput);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not run>")};
        QStringList result;
        const QList<QByteArray> parts = file.readAll().split('\0');
        // Since NUL ends each argument, the split leaves one empty piece after the last: "a\0b\0"
        // gives "a", "b" and "". Skipping just that piece keeps arguments that are really empty.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            result.append(QString::fromUtf8(parts[i]));
        return result;
    }

private:
    // The temporary folder is removed together with this object, and the script and its output go
    // with it, so arguments() must be called while the recorder is alive.
    QTemporaryDir FDir;
    QString FScript;
    QString FOutput;
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

TEST(CommandLineSplitting, FollowsTheWindowsRuntimeRules)
{
    struct Case { const char *line; QStringList expected; };
    // Before a quote, backslashes count in pairs: each pair gives one backslash, and one left over
    // makes the quote literal. In the last row the backslash after "Program Files" therefore
    // escapes the quote, quoting stays open, and " next" joins the same argument.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", list({"a", "b", "c"})},
        {"\"a b\" c", list({"a b", "c"})},
        {"-nologo \"/tmp/my bin/QVZProduction.wxs\" -out \"/tmp/my wix/QVZDistInst.wixobj\"",
         list({"-nologo", "/tmp/my bin/QVZProduction.wxs", "-out", "/tmp/my wix/QVZDistInst.wixobj"})},
        {"a\\\\b", list({"a\\\\b"})},           // backslashes not before a quote stay
        {"a\\\"b", list({"a\"b"})},             // \" is a literal quote
        {"a\\\\\"b c\"", list({"a\\b c"})},     // \\" is one backslash and opens quoting
        {"a\\\\\\\"b", list({"a\\\"b"})},       // \\\" is a backslash and a quote
        {"\"a\"\"b\"", list({"a\"b"})},         // "" inside quotes is a literal quote
        {"\"\" x", list({"", "x"})},            // an empty quoted argument counts
        {"ab\"c d\"ef g", list({"abc def", "g"})},
        {"\"unterminated arg", list({"unterminated arg"})},
        {"\"C:\\Program Files\\\" next", list({"C:\\Program Files\" next"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(winapi::splitCommandLineArguments(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(CommandLineSplitting, ProgramNameTakesQuotesWithoutEscapes)
{
    // In the program name a backslash does not escape a quote, so the quote after "My Tools\"
    // closes the name. By the argument rules the same text would run on into what follows.
    const auto quoted = winapi::splitCommandLine(QStringLiteral("\"C:\\My Tools\\\" a \"b c\""));
    EXPECT_EQ(quoted.program, QStringLiteral("C:\\My Tools\\"));
    EXPECT_EQ(quoted.arguments, list({"a", "b c"}));
    const auto plain = winapi::splitCommandLine(QStringLiteral("  tool\\x -v"));
    EXPECT_EQ(plain.program, QStringLiteral("tool\\x"));
    EXPECT_EQ(plain.arguments, list({"-v"}));
}

TEST(CommandLineSplitting, EscapedTextSurvivesQuotingWhole)
{
    // The hard texts are those with backslashes before a quote or at the end. The closing quote
    // follows a final backslash directly, so that backslash has to be doubled or it would escape
    // the quote.
    const char *texts[] = {"plain", "with blank", "quote\"inside", "ends in backslash\\", "\\\\server\\share\\",
                           "\" -evil \"", "a\\\"b", "", "tab\there"};
    for (const char *text : texts) {
        const QString value = QString::fromUtf8(text);
        // escapeForQuotes() leaves the surrounding quotes to the caller, while quoteArgument()
        // below supplies them. The word after the value would be swallowed if the closing quote
        // were lost.
        const QString line = QStringLiteral("-out \"%1\" next").arg(winapi::escapeForQuotes(value));
        EXPECT_EQ(winapi::splitCommandLineArguments(line), QStringList({QStringLiteral("-out"), value,
                                                                           QStringLiteral("next")})) << text;
        EXPECT_EQ(winapi::splitCommandLineArguments(winapi::quoteArgument(value)), QStringList({value})) << text;
    }
}

TEST(RunProcessAndWait, AnswersTheChildsExitCode)
{
    // 255 is the highest code a child can report through its exit status, which keeps eight bits.
    const int codes[] = {0, 1, 3, 255};
    for (int code : codes) {
        // With a program given, the line holds arguments only. With an empty program, as in the
        // next call, the first word of the line names it.
        EXPECT_EQ(RunProcessAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit %1\"").arg(code), 0), code);
        EXPECT_EQ(RunProcessAndWait(QString(), QStringLiteral("sh -c \"exit %1\"").arg(code), 0), code)
            << "program from the command line, searched on PATH";
    }
}

TEST(RunProcessAndWait, AProgramThatCannotStartGivesMinusOne)
{
    QTemporaryDir dir;
    QFile notExecutable(dir.path() + QStringLiteral("/data.txt"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("just text\n");
    notExecutable.close();
    // A failed start answers -1, which lies outside the exit codes 0 to 255, so a caller can tell
    // it from a program that ran and failed.
    const QString cases[] = {
        dir.path() + QStringLiteral("/missing-program"),
        dir.path(),                                    // a folder
        notExecutable.fileName(),                      // no execute permission
    };
    for (const QString &program : cases)
        EXPECT_EQ(RunProcessAndWait(program, QStringLiteral("a b"), 0), -1) << program.toStdString();
    EXPECT_EQ(RunProcessAndWait(QString(), QString(), 0), -1) << "nothing to start";
    EXPECT_EQ(RunProcessAndWait(QString(), QStringLiteral("no-such-program-anywhere-here x"), 0), -1);
}

TEST(RunProcessAndWait, QuotedArgumentsWithBlanksArriveWhole)
{
    ArgumentRecorder child;
    // A single arg() call replaces both places marked %1, so the two paths share the folder.
    const QString line = QStringLiteral("-nologo \"%1/Production Source.wxs\" -out \"%1/My Obj.wixobj\"")
                             .arg(child.folder());
    EXPECT_EQ(RunProcessAndWait(child.script(), line, 0), 0);
    EXPECT_EQ(child.arguments(), QStringList({QStringLiteral("-nologo"), child.folder() + QStringLiteral("/Production Source.wxs"),
                                              QStringLiteral("-out"), child.folder() + QStringLiteral("/My Obj.wixobj")}));
}

TEST(RunProcessAndWait, AFileNameHoldingAQuoteCannotAddAnArgument)
{
    ArgumentRecorder child;
    // A hostile package name tries to close the quotes and slip in an option.
    const QString hostile = child.folder() + QStringLiteral("/evil\" -ext \"Payload.dll.msi");
    // Unescaped, the name would split into four arguments: -out, the path up to evil, -ext and
    // Payload.dll.msi. The two-value form of arg() fills both places in one pass, so a percent
    // sign and digit inside a path are not replaced again.
    const QString line = QStringLiteral("-nologo \"%1\" -out \"%2\"")
                             .arg(winapi::escapeForQuotes(child.folder() + QStringLiteral("/QVZDistInst.wixobj")),
                                  winapi::escapeForQuotes(hostile));
    EXPECT_EQ(RunProcessAndWait(child.script(), line, 0), 0);
    EXPECT_EQ(child.arguments(), QStringList({QStringLiteral("-nologo"), child.folder() + QStringLiteral("/QVZDistInst.wixobj"),
                                              QStringLiteral("-out"), hostile}));
}

TEST(RunProcessAndWait, ChildSeesTheCallersEnvironmentAndNoShellExpansion)
{
    ArgumentRecorder child;
    // The child takes its environment from this process when it starts, so the variable is set
    // just before the run. It is removed right after, or later recorder scripts would exit with 7
    // as well.
    qputenv("EXIT_CODE", "7");
    EXPECT_EQ(RunProcessAndWait(child.script(), QStringLiteral("$HOME `id` ; *"), 0), 7);
    qunsetenv("EXIT_CODE");
    EXPECT_EQ(child.arguments(), list({"$HOME", "`id`", ";", "*"}));
}

TEST(RunProcessAndWait, TheChildInheritsNoOpenFilesBeyondTheStandardOnes)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/held-open"));
    // Opened without close-on-exec, as a library might leave a file.
    const int fd = ::open(path.constData(), O_CREAT | O_RDWR, 0600);
    // Numbers 0 to 2 are the standard streams, which the child is meant to have; a descriptor
    // there would make the check below meaningless.
    ASSERT_GE(fd, 3);
    // The exit code tells the failures apart: 9 means the descriptor leaked into the child, 8 that
    // standard output is missing, and 0 that both are as expected.
    const QString line = QStringLiteral("-c \"test -e /proc/self/fd/%1 && exit 9; test -e /proc/self/fd/1 || exit 8; exit 0\"").arg(fd);
    EXPECT_EQ(RunProcessAndWait(QStringLiteral("/bin/sh"), line, 0), 0);
    ::close(fd);
}

namespace {

// As long as it lives, this process ignores IGNORED and this thread blocks BLOCKED, as
// in a program that a launcher started so.
class LauncherSignalState
{
public:
    // Ignoring holds for the process but blocking for the calling thread, so the object must be
    // destroyed on the thread that made it. List a signal once in IGNORED: a repeat would save the
    // ignoring itself as the previous state and restore that last.
    LauncherSignalState(std::initializer_list<int> ignored, std::initializer_list<int> blocked)
    {
        // The word struct is needed, since a function of the same name hides the type.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (const int signal : ignored) {
            struct sigaction previous = {};
            ::sigaction(signal, &ignore, &previous);
            FPrevious.emplace_back(signal, previous);
        }
        sigset_t block;
        sigemptyset(&block);
        for (const int signal : blocked)
            sigaddset(&block, signal);
        ::pthread_sigmask(SIG_BLOCK, &block, &FMask);
    }
    // The mask goes back first, while the signals in FPrevious are still ignored. A SIGTERM that
    // arrived while blocked is then dropped; with the old action restored first, it could end the
    // test program on unblocking.
    ~LauncherSignalState()
    {
        ::pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
        for (const auto &[signal, previous] : FPrevious)
            ::sigaction(signal, &previous, nullptr);
    }
    // A copy would restore the saved state a second time, possibly over newer settings.
    LauncherSignalState(const LauncherSignalState &) = delete;
    LauncherSignalState &operator=(const LauncherSignalState &) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> FPrevious;
    sigset_t FMask;
};

} // namespace

// A program that a launcher started with signals ignored or blocked: its own programs
// still end when it dies (their parent-death signal, SIGTERM, takes its default action)
// and end on a closed pipe as any program does (SIGPIPE); a SIGHUP ignored under nohup
// stays ignored, as whoever used nohup expects of the whole run.
TEST(RunProcessAndWait, TheChildTakesTheStopAndPipeSignalsAsTheyComeWhateverItsCallerIgnores)
{
    // SIGTERM is both ignored and blocked, since either one alone would keep it from ending a
    // child. The object has to outlive the run below, because the child inherits the state at its
    // start.
    const LauncherSignalState launcher({SIGPIPE, SIGTERM, SIGHUP}, {SIGTERM, SIGUSR1});
    QTemporaryDir dir;
    const QString status = dir.path() + QStringLiteral("/status");
    // exec turns the started shell into grep itself, so /proc/self/status describes the very
    // process that was started. The double quotes belong to the command line, the single quotes to
    // the shell script inside it.
    ASSERT_EQ(RunProcessAndWait(QStringLiteral("/bin/sh"),
                                QStringLiteral("-c \"exec grep -E '^Sig(Ign|Blk):' /proc/self/status > '%1'\"").arg(status), 0),
              0);
    const std::optional<quint64> ignored = testsupport::statusMask(status, "SigIgn");
    const std::optional<quint64> blocked = testsupport::statusMask(status, "SigBlk");
    // Without this check a line missing from the status file would fall back to 0 below and pass
    // as "nothing blocked".
    ASSERT_TRUE(ignored.has_value() && blocked.has_value());
    struct Case
    {
        const char *name;
        int signal;
        bool ignored;
    };
    const Case cases[] = {
        {"SIGTERM, the parent-death signal", SIGTERM, false},
        {"SIGPIPE", SIGPIPE, false},
        {"SIGHUP, as nohup leaves it", SIGHUP, true},
    };
    // Signal n sits in bit n - 1 of the mask: SIGTERM is 15, so bit 14 is tested, worth 0x4000.
    for (const Case &c : cases)
        EXPECT_EQ((ignored.value_or(0) >> (c.signal - 1) & 1) != 0, c.ignored) << c.name;
    EXPECT_EQ(blocked.value_or(0), 0u) << "nothing blocked";
}

// A build's lock is the one descriptor its programs inherit, and only while it is held.
TEST(RunProcessAndWait, ADescriptorKeptForChildrenIsTheOnlyOneTheyInherit)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/lock"));
    // The two descriptors are opened the opposite way to what is expected: the one to be kept is
    // marked close-on-exec and the other is not. Passing therefore depends on the registration and
    // not on the flags.
    const int kept = ::open(path.constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600);
    const int other = ::open(path.constData(), O_RDONLY);
    ASSERT_GE(kept, 3);
    ASSERT_GE(other, 3);
    // A failed start answers -1 and would also read as "not there", so the first expectation,
    // which needs a true, proves that the probe works.
    const auto childHas = [](int fd) {
        return RunProcessAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"test -e /proc/self/fd/%1\"").arg(fd), 0) == 0;
    };
    winapi::keepOpenInChildren(kept);
    EXPECT_TRUE(childHas(kept));
    EXPECT_FALSE(childHas(other));
    // Descriptor numbers are reused after closing, so the registration is withdrawn first;
    // otherwise the next file to get this number could be passed on to children.
    winapi::stopKeepingOpenInChildren(kept);
    EXPECT_FALSE(childHas(kept));
    ::close(kept);
    ::close(other);
}

// While a worker waits for its program, the user-interface thread handles its events
// and runs a program of its own. The worker's program waits on a gate that only this
// thread opens afterwards, so a wait that held up this thread would hang the test.
TEST(RunProcessAndWait, TheUserInterfaceThreadRunsOnWhileAWorkerWaits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray started = QFile::encodeName(dir.path() + QStringLiteral("/started"));
    const QByteArray gate = QFile::encodeName(dir.path() + QStringLiteral("/gate"));
    ASSERT_EQ(::mkfifo(started.constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
    // The child first reports on one pipe that it runs, then blocks on the other, and exits with
    // 42 once it has read a line.
    const QString line = QStringLiteral("-c \"echo up > '%1'; read answer < '%2'; exit 42\"")
                             .arg(QString::fromLocal8Bit(started), QString::fromLocal8Bit(gate));
    // -2 can be neither an exit code nor the -1 of a failed start, so it shows that the worker has
    // not returned yet.
    std::atomic<int> code{-2};
    std::thread worker([&] { code = RunProcessAndWait(QStringLiteral("/bin/sh"), line, 0); });

    // Opening blocks until the worker's program opens the other end: it is running now.
    QFile up(QString::fromLocal8Bit(started));
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    // readAll() on a pipe returns at its end, which comes when echo closes the writing side, so
    // the child has moved on to its gate or is about to.
    EXPECT_EQ(up.readAll(), QByteArray("up\n"));

    bool handled = false;
    // A queued call waits for the event loop even within the same thread, so the flag turns true
    // only if events really are handled during the worker's wait.
    QMetaObject::invokeMethod(qApp, [&] { handled = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    EXPECT_EQ(RunProcessAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 7\""), 0), 7);
    EXPECT_EQ(code, -2) << "the worker's program ended before its gate opened";

    // Opening for writing waits until the child has the gate open for reading, so the line cannot
    // be sent before there is a reader.
    QFile opener(QString::fromLocal8Bit(gate));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("go\n");
    opener.close();
    // The worker uses the local variables by reference, so it must have ended before they go out
    // of scope; after the join the result is final.
    worker.join();
    EXPECT_EQ(code, 42);
}

namespace {

struct DriveFixture : testing::Test
{
    // TearDown also runs after a failed assertion, so a supplied machine never reaches the next
    // test; the standard installation test relies on that.
    void TearDown() override { winapi::resetWindowsMachine(); }
};

} // namespace

TEST_F(DriveFixture, ListReadyDrivesOnASuppliedMachine)
{
    // Readiness comes from the flag and not from the number after it, so Z is listed with 0. U is
    // ready too, but its unknown type keeps it out of the expected lists.
    winapi::WindowsMachine machine;
    machine.setDrive(QLatin1Char('A'), {DRIVE_REMOVABLE, true, 1440 * 1024});
    machine.setDrive(QLatin1Char('b'), {DRIVE_REMOVABLE, false, 0});      // empty floppy
    machine.setDrive(QLatin1Char('C'), {DRIVE_FIXED, true, 100});
    machine.setDrive(QLatin1Char('D'), {DRIVE_CDROM, false, 0});          // empty optical drive
    machine.setDrive(QLatin1Char('E'), {DRIVE_CDROM, true, 700});
    machine.setDrive(QLatin1Char('F'), {DRIVE_REMOVABLE, false, 0});      // empty card reader
    machine.setDrive(QLatin1Char('G'), {DRIVE_RAMDISK, true, 10});
    machine.setDrive(QLatin1Char('N'), {DRIVE_REMOTE, true, 1000});
    machine.setDrive(QLatin1Char('U'), {DRIVE_UNKNOWN, true, 5});
    machine.setDrive(QLatin1Char('Z'), {DRIVE_FIXED, true, 0});           // ready though empty
    winapi::setWindowsMachine(machine);

    struct Case { bool remote; bool fromA; QStringList expected; };
    // The two switches act independently: the first adds the remote drive N, the second adds A.
    // The result is in order of letters.
    const Case cases[] = {
        {false, false, list({"C:\\", "E:\\", "G:\\", "Z:\\"})},
        {true, false, list({"C:\\", "E:\\", "G:\\", "N:\\", "Z:\\"})},
        {false, true, list({"A:\\", "C:\\", "E:\\", "G:\\", "Z:\\"})},
        {true, true, list({"A:\\", "C:\\", "E:\\", "G:\\", "N:\\", "Z:\\"})},
    };
    for (const Case &c : cases) {
        // The old entry must vanish, which shows that the list is replaced and not extended.
        QStringList drives = list({"stale"});
        ListReadyDrives(drives, c.remote, c.fromA);
        EXPECT_EQ(drives, c.expected) << c.remote << c.fromA;
    }
    // Letters match in either case. A letter without a drive, or a character that is no letter,
    // counts as not ready instead of raising.
    EXPECT_TRUE(IsDriveReady(QLatin1Char('c')));
    EXPECT_TRUE(IsDriveReady(QLatin1Char('N')));
    EXPECT_FALSE(IsDriveReady(QLatin1Char('D')));
    EXPECT_FALSE(IsDriveReady(QLatin1Char('Q')));
    EXPECT_FALSE(IsDriveReady(QLatin1Char('1')));
}

TEST_F(DriveFixture, StandardInstallationHasOneReadyDriveAndTheWindowsFolder)
{
    // No machine is supplied here, so these values are the defaults that resetWindowsMachine()
    // brings back.
    QStringList drives;
    ListReadyDrives(drives, true, true);
    EXPECT_EQ(drives, list({"C:\\"}));
    EXPECT_EQ(GetWindowsDir(), QStringLiteral("C:\\Windows\\"));
    EXPECT_EQ(GetTextUpToAndIncluding(GetWindowsDir(), QStringLiteral("\\")), QStringLiteral("C:\\"));
    const winapi::WindowsMachine machine = winapi::windowsMachine();
    EXPECT_EQ(machine.specialFolder(38), QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(machine.specialFolder(26), QStringLiteral("C:\\Users\\User\\AppData\\Roaming"));
    EXPECT_EQ(machine.specialFolder(35), QStringLiteral("C:\\ProgramData"));
    // A number without a folder path gives an empty text, so callers must check for that before
    // they append a file name.
    EXPECT_EQ(machine.specialFolder(1), QString()) << "virtual folder";
    EXPECT_EQ(machine.specialFolder(61), QString());
}

TEST_F(DriveFixture, WindowsFolderFallsBackWhenTheQueryFails)
{
    struct Case { const char *windows; const char *existing; const char *expected; };
    // An empty first column stands for the failed query. The fixed lower-case names are then used,
    // although the folder was added in mixed case, and the root of C is the last resort. The
    // result ends in exactly one backslash, whether or not the query supplied it.
    const Case cases[] = {
        {"D:\\WINNT", "", "D:\\WINNT\\"},
        {"C:\\Windows\\", "", "C:\\Windows\\"},
        {"", "C:\\Windows", "c:\\windows\\"},
        {"", "C:\\WinNT", "c:\\winnt\\"},
        {"", "", "c:\\"},
    };
    for (const Case &c : cases) {
        winapi::WindowsMachine machine;
        machine.setDrive(QLatin1Char('C'), {DRIVE_FIXED, true, 1});
        machine.setWindowsDirectory(QString::fromUtf8(c.windows));
        if (*c.existing)
            machine.addFolder(QString::fromUtf8(c.existing));
        winapi::setWindowsMachine(machine);
        EXPECT_EQ(GetWindowsDir(), QString::fromUtf8(c.expected)) << c.windows << c.existing;
    }
}

TEST(CheckFileNameChars, ForbiddenCharactersAndTheWarning)
{
    const char *forbidden[] = {"a\\b", "a/b", "C:", "*.txt", "what?", "<tag>", "a>b", "say \"hi\"", "pipe|"};
    for (const char *name : forbidden) {
        // A fresh recorder for each name makes the message count belong to that name alone. It has
        // to exist before the call that may open a dialog.
        testsupport::RecordingDialogService dialogs;
        EXPECT_FALSE(CheckFileNameChars(QString::fromUtf8(name), QStringLiteral("Not allowed:"), nullptr, true)) << name;
        // Stopping here keeps messages[0] from being read out of an empty list.
        ASSERT_EQ(dialogs.messages.size(), 1) << name;
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Not allowed: \\ / : * ? < > \" |"));
        EXPECT_EQ(dialogs.messages[0].type, mtWarning);
        EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbOK}));
        EXPECT_EQ(dialogs.messages[0].helpContext, 0);
    }
    // An empty name passes, so a caller that needs a name has to check for that itself. Control
    // characters such as the tab pass too.
    const char *allowed[] = {"", "Tunewright Business", "dots.and-dashes_(1)", "Ünïcödé", "tab\tname"};
    for (const char *name : allowed) {
        testsupport::RecordingDialogService dialogs;
        EXPECT_TRUE(CheckFileNameChars(QString::fromUtf8(name), QStringLiteral("x"), nullptr, true)) << name;
        EXPECT_TRUE(dialogs.messages.isEmpty()) << name;
    }
}

TEST(CheckFileNameChars, SilentWhenNotWarningAndFocusesTheEdit)
{
    testsupport::RecordingDialogService dialogs;
    EXPECT_FALSE(CheckFileNameChars(QStringLiteral("a|b"), QStringLiteral("x"), nullptr, false));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    QWidget window;
    auto *edit = new QLineEdit(QStringLiteral("Start|Menu"), &window);
    auto *other = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // The focus is put on the other field first, so the edit can have it later only through the
    // call. The window is activated before that, because hasFocus() is true only in an active
    // window.
    other->setFocus();
    QApplication::processEvents();
    // No warning is asked for, yet the focus must still move: the two effects do not depend on
    // each other.
    EXPECT_FALSE(CheckFileNameChars(edit->text(), QStringLiteral("x"), edit, false));
    QApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    // The whole text is selected, so that typing replaces the refused name.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Start|Menu"));
}

TEST(TextCuts, UpToAndIncludingAndBefore)
{
    struct Case { const char *text; const char *marker; const char *upTo; const char *before; };
    // An empty result is ambiguous: "abc" cut before "ab" gives the same as a marker that is not
    // found, so callers who need the difference must search for themselves. In the last row the
    // capital Ä does not match the small one, so the cut before falls at the second word.
    const Case cases[] = {
        {"C:\\Windows\\", "\\", "C:\\", "C:"},
        {"Setup.MSI", ".msi", "", "Setup"},             // only "before" ignores case
        {"Setup.msi", ".msi", "Setup.msi", "Setup"},
        {"abc", "ab", "ab", ""},                        // marker at the very start
        {"no marker here", "#", "", ""},                // not the whole text
        {"", "x", "", ""},
        {"text", "", "", ""},
        {"a.b.c", ".", "a.", "a"},                      // the first occurrence
        {"ÄPFEL.äpfel", "äpfel", "ÄPFEL.äpfel", "ÄPFEL."}, // only A to Z fold their case
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString marker = QString::fromUtf8(c.marker);
        EXPECT_EQ(GetTextUpToAndIncluding(text, marker), QString::fromUtf8(c.upTo)) << c.text << " / " << c.marker;
        EXPECT_EQ(GetTextBefore(text, marker), QString::fromUtf8(c.before)) << c.text << " / " << c.marker;
    }
}
