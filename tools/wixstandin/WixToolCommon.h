// What the WiX compiler and linker stand-ins share: their command line, their
// messages and exit codes, running wixl without a shell, and the XML handling.
//
// The object file that candle.exe writes and light.exe reads is an XML document:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <?dispersa-wixobj version="1"?>
//     <Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"> ... </Wix>
//
// The processing instruction marks the file as ours. The Wix element is the source
// after preprocessing (no <?define?>, <?include?> or <?if?> is left, every variable is
// put in and every "$$" is one '$'), with every payload path (kPayloadAttributes) made
// absolute, so the object no longer depends on the folder the source came from. Its
// texts are final: a "$(" in them is part of a name or value, never a variable, and
// light.exe builds them as they stand.
#pragma once

#include <libxml/tree.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace wixtool {

enum ExitCode : int {
    kExitOk = 0,
    kExitBuildFailed = 1,    // the input is not WiX the stand-ins can build
    kExitBadCommandLine = 2,
    kExitIoFailed = 3,       // a file the run needs cannot be read, or the output cannot be written
    kExitWixlFailed = 4,     // wixl cannot be started, fails, or says anything at all
    kExitStopped = 5,        // a stop signal came; the tool then ends by that signal (StopSignals.h)
};

inline constexpr const char *kWixNamespace = "http://schemas.microsoft.com/wix/2006/wi";
inline constexpr const char *kObjectMarker = "dispersa-wixobj";
inline constexpr const char *kObjectMarkerContent = "version=\"1\"";

// Attributes that name a file on disk whose bytes go into the package.
struct PayloadAttribute {
    const char *element;
    const char *attribute;
};
inline constexpr PayloadAttribute kPayloadAttributes[] = {
    {"File", "Source"},
    {"Binary", "SourceFile"},
    {"Icon", "SourceFile"},
};

// Writes "<tool>: error: <text>" lines to standard error.
class Reporter {
public:
    explicit Reporter(std::string tool) : m_tool(std::move(tool)) {}
    void error(std::string_view text) const;
    // Passes another program's output on, one error line per line of it.
    void relay(std::string_view from, std::string_view output) const;
    const std::string &tool() const { return m_tool; }

private:
    std::string m_tool;
};

struct Arguments {
    std::filesystem::path input;
    std::filesystem::path output;
};

// Accepts "[-nologo] <input> -out <output>" in any order; both paths are made absolute.
std::optional<Arguments> parseArguments(int argc, char **argv, const Reporter &reporter);

// Which file a name stood for at one moment: its device, inode and change time. A
// file another process renamed to that name since is another file, and so is one
// that was changed or that took over the number of a file removed meanwhile.
struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed = {};
    bool operator==(const FileIdentity &other) const;
};

// The regular file at PATH, or a link there to one (then the link); absent for
// anything else.
FileIdentity identifyFile(const std::filesystem::path &path);

// Removes PATH only while it still names the file ONCE stood for; nothing when ONCE
// is absent. A file renamed to PATH between the look and the removal would still go:
// the window is two system calls wide.
void removeIfStill(const std::filesystem::path &path, const FileIdentity &once);

// The frame of both tools: catches the stop signals, reads the command line, runs
// WORK, and when it fails or is stopped removes the file an earlier run left under the
// output's name, so that it cannot pass for this run's result. Only the file that was
// there when the run started goes: another build writing the same name from another
// program folder may have renamed its finished result there meanwhile, and that one
// stays. Answers the exit code, or ends the process by the stop signal that came
// during the run.
int runTool(const char *tool, int argc, char **argv, int (*work)(const Arguments &, const Reporter &));

struct ProcessResult {
    bool stopped = false;  // a stop signal came: the program was ended or never started
    bool started = false;
    int startError = 0;  // errno when not started
    int exitCode = -1;   // when it exited normally
    int signal = 0;      // when a signal ended it
    std::string out;     // standard output
    std::string err;     // standard error
    bool succeededQuietly() const { return started && signal == 0 && exitCode == 0 && out.empty() && err.empty(); }
    std::string describe() const;
};

// Runs a program found on PATH with the given arguments (no shell), standard input
// from /dev/null, and collects everything it writes to each of its outputs. The
// program never outlives this process: a stop signal ends it at once, and the kernel
// kills it when this process dies without a chance to (SIGKILL).
ProcessResult runCaptured(const std::vector<std::string> &argv);

struct XmlDocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

struct XmlParseResult {
    XmlDocPtr doc;
    std::vector<std::string> errors;  // "<name>(<line>): <message>"
};

// Reads the input named on the command line (WHAT says what it is, for messages).
// On failure reports why, sets CODE and answers nothing.
XmlDocPtr readInput(const Arguments &args, const char *what, const Reporter &reporter, int &code);

// Parses without network access; any parser error leaves doc empty.
XmlParseResult parseXmlFile(const std::filesystem::path &path);
XmlParseResult parseXmlMemory(std::string_view text, const std::string &nameForMessages);

// Writes the document to a temporary file beside the target and renames it into place,
// so a failed write never leaves a partial file under the target's name. WRITTEN, when
// given, learns which file it put there.
bool saveXmlAtomically(xmlDoc *doc, const std::filesystem::path &target, std::string &error,
                       FileIdentity *written = nullptr);

std::optional<std::string> attribute(const xmlNode *node, const char *name);
void setAttribute(xmlNode *node, const char *name, const std::string &value);
bool isWixElement(const xmlNode *node, const char *localName = nullptr);
// "Wix/Product/Directory[INSTALLDIR]/Component[MainFiles]", for messages.
std::string elementPath(const xmlNode *node);

// All element nodes below (and including) root, in document order.
std::vector<xmlNode *> elementsOf(xmlNode *root);

std::string errnoText(int error);

// A private folder (mode 0700, under a name no one can foresee or take first) that
// disappears with everything in it.
class ScratchDir {
public:
    ScratchDir() = default;
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir();
    // Below TMPDIR.
    bool create(std::string &error);
    // In FOLDER under a hidden name, so that what is made in it can be renamed into FOLDER.
    bool createHiddenIn(const std::filesystem::path &folder, std::string &error);
    const std::filesystem::path &path() const { return m_path; }

private:
    bool make(std::string pattern);

    std::filesystem::path m_path;
};

// Runs EDIT over every attribute value and every text (CDATA included) of the
// elements below (and including) root, storing what it answers where it changed.
void editTexts(xmlNode *root, const std::function<std::string(const std::string &)> &edit);

// Gives a file the permissions an ordinary new file would have (mkstemp makes it 0600).
void useDefaultPermissions(const std::filesystem::path &path);

} // namespace wixtool
