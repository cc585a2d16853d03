/*
 * Carries a command-line tool from its arguments to its exit code, and gives its work function
 * child processes with captured output, XML reading and writing, and temporary folders. runTool
 * starts the recording of stop signals, parses the arguments, notes which output file exists, and
 * calls the work. runCaptured watches the same recorded signal, so a stop comes back as an
 * ordinary failed result and the callers can clean up. Only then does runTool remove a stale
 * output and end the process by that signal. XML documents are handed out only when parsing
 * reported no error.
 */
#include "WixToolCommon.h"

#include "StopSignals.h"

#include "ChildStart.h"
#include "ProcessRunner.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>


namespace fs = std::filesystem;

namespace wixtool {

// The line is built whole and written with one call, so that it is less likely to be mixed with
// the output of other processes on stderr.
void Reporter::error(std::string_view text) const
{
    std::string line = m_tool + ": error: ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Each non-blank line becomes an error of its own, so "a\n\nb" gives two. A last line without a
// newline counts too.
void Reporter::relay(std::string_view from, std::string_view output) const
{
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            error(std::string(from) + ": " + std::string(line));
        start = end + 1;
    }
}

// The input and -out may come in either order, but each exactly once. Nothing is returned unless
// both are there, and the reason has then been reported.
std::optional<Arguments> parseArguments(int argc, char **argv, const Reporter &reporter)
{
    std::optional<fs::path> input;
    std::optional<fs::path> output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-nologo")
            continue;
        if (arg == "-out") {
            if (i + 1 >= argc || output) {
                reporter.error("-out needs exactly one path after it");
                return std::nullopt;
            }
            output = argv[++i];
            continue;
        }
        // A lone "-" is not an option; it is taken as the name of the input file.
        if (arg.size() > 1 && arg[0] == '-') {
            reporter.error("unknown option '" + std::string(arg) + "'");
            return std::nullopt;
        }
        if (input || arg.empty()) {
            reporter.error("exactly one non-empty input file is expected");
            return std::nullopt;
        }
        input = std::string(arg);
    }
    if (!input || !output || output->empty()) {
        reporter.error("usage: " + reporter.tool() + " -nologo \"<input>\" -out \"<output>\"");
        return std::nullopt;
    }
    std::error_code ec;
    // Absolute, normalized paths let runTool compare input and output as text: "x/../a.wxs" and
    // "a.wxs" become equal. Symbolic links are not resolved here.
    Arguments args{fs::absolute(*input, ec).lexically_normal(), fs::absolute(*output, ec).lexically_normal()};
    if (ec) {
        reporter.error("cannot resolve the paths: " + ec.message());
        return std::nullopt;
    }
    return args;
}

// The inode number alone is not enough, since a file system may reuse it after a deletion. The
// change time also tells a file that was rewritten in place from its earlier state.
bool FileIdentity::operator==(const FileIdentity &other) const
{
    return present == other.present && device == other.device && inode == other.inode
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

namespace {

FileIdentity identityOf(const struct stat &file)
{
    return {true, file.st_dev, file.st_ino, file.st_ctim};
}

} // namespace

// A symbolic link to a regular file counts, but with the identity of the link itself, because that
// is what unlink in removeIfStill would remove. Anything else, such as a folder or a device, is
// treated as absent and so is never removed.
FileIdentity identifyFile(const fs::path &path)
{
    struct stat link = {};
    struct stat target = {};
    if (::lstat(path.c_str(), &link) != 0)
        return {};
    const bool regular = S_ISREG(link.st_mode)
        || (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode));
    return regular ? identityOf(link) : FileIdentity{};
}

void removeIfStill(const fs::path &path, const FileIdentity &once)
{
    if (once.present && identifyFile(path) == once)
        ::unlink(path.c_str());
}

// An output left by an earlier run must not pass for the result of a failed one, so it is deleted
// if it is still the same file. One that was replaced in the meantime has another identity and
// stays.
int runTool(const char *tool, int argc, char **argv, int (*work)(const Arguments &, const Reporter &))
{
    // wixl's exit code decides the run, so it must still be there to read.
    winapi::restoreChildExitStatuses();
    catchStopSignals();
    const Reporter reporter(tool);
    const std::optional<Arguments> args = parseArguments(argc, argv, reporter);
    if (!args)
        return kExitBadCommandLine;
    // Taken before WORK can start anything that takes time.
    const FileIdentity earlier = identifyFile(args->output);
    int code = kExitBadCommandLine;
    if (args->input == args->output)
        reporter.error("the output must not overwrite the input");
    else
        code = work(*args, reporter);
    // A bad command line leaves the output alone. This matters when input and output are the same
    // path: removing the output would delete the user's source.
    if (code != kExitOk && code != kExitBadCommandLine)
        removeIfStill(args->output, earlier);
    // Frees libxml2's global data, so no document or parser may be in use any more.
    xmlCleanupParser();
    // Only now, with WORK's temporary files and child gone. A signal that came after
    // the output was complete and in place leaves it there: it is this run's result.
    if (const int signal = stopSignal())
        endBySignal(signal);
    return code;
}

// CODE is written only on failure, together with a null result; on success the caller's value
// stays. A missing file and a malformed one get different codes.
XmlDocPtr readInput(const Arguments &args, const char *what, const Reporter &reporter, int &code)
{
    std::error_code ec;
    if (!fs::is_regular_file(args.input, ec)) {
        reporter.error(std::string("cannot find the ") + what + " '" + args.input.string() + "'");
        code = kExitIoFailed;
        return nullptr;
    }
    XmlParseResult parsed = parseXmlFile(args.input);
    if (!parsed.doc) {
        for (const std::string &e : parsed.errors)
            reporter.error(e);
        code = kExitBuildFailed;
    }
    return std::move(parsed.doc);
}

// The order matters: a run stopped before its child was started is not marked as started either,
// and would otherwise be described as a failed start.
std::string ProcessResult::describe() const
{
    if (stopped)
        return "was stopped";
    if (!started)
        return "cannot be started: " + errnoText(startError);
    if (signal != 0)
        return "ended by signal " + std::to_string(signal);
    if (exitCode != 0)
        return "ended with exit code " + std::to_string(exitCode);
    // Output counts as a problem even with exit code 0.
    if (!out.empty() || !err.empty())
        return "reported problems";
    return "succeeded";
}

namespace {

using winapi::Descriptor;

// Drains both outputs together, so that neither pipe can fill up and stall the child,
// until the child has ended and closed them; a stop signal ends the child at once.
void awaitChild(pid_t pid, const Descriptor &outRead, const Descriptor &errRead, ProcessResult &result)
{
    // Without a pidfd (an older kernel) the loop ends with the outputs, and waitpid
    // waits for the rest. The system call, as glibc's pidfd_open lacks C linkage in
    // some releases.
    const Descriptor exited{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    // Slots 0 and 1 are the child's outputs, 2 its end and 3 the stop notifier. poll skips
    // negative descriptors, so a missing pidfd or notifier needs no special case.
    pollfd fds[4] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}, {exited.fd, POLLIN, 0},
                     {stopNotifier(), POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[16384];
    // A child may close its outputs and go on running. Staying in the loop until the pidfd reports
    // its end keeps a stop signal effective during that time; a plain waitpid would not notice it.
    while (open > 0 || fds[2].fd >= 0) {
        // A signal that arrives between this test and poll has already put a byte into the
        // notifier, so poll returns at once and the next round sees it.
        if (stopSignal() != 0) {
            ::kill(pid, SIGKILL);
            result.stopped = true;
            return;
        }
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            // Without the loop nobody drains the pipes: a child blocked on a full one
            // would never end, and the wait for it below would never return.
            ::kill(pid, SIGKILL);
            return;
        }
        // The handler records the signal before it writes the byte, so nothing is lost by draining
        // here.
        if (fds[3].revents != 0)
            drainStopNotifier();
        // The pidfd stays readable once the child has ended, and poll would return at once in
        // every round while an output is still open. Only the slot is cleared; EXITED still closes
        // the descriptor.
        if (fds[2].revents != 0)
            fds[2].fd = -1;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // One read for each report from poll, so this does not block while the other pipe
            // fills. A hang-up is reported as well, and the data left in the pipe is read before
            // the 0 that ends it.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file or a real error retires this output; after EINTR it is simply tried
                // again in the next round.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

// ARGV must hold at least the program, as at(0) throws on an empty list. Failures to start are
// returned in startError, not reported here.
ProcessResult runCaptured(const std::vector<std::string> &argv)
{
    ProcessResult result;
    if (stopSignal() != 0) {
        result.stopped = true;
        return result;
    }
    Descriptor outRead, outWrite, errRead, errWrite;
    if (!winapi::makePipe(outRead, outWrite) || !winapi::makePipe(errRead, errWrite)) {
        result.startError = errno;
        return result;
    }
    // wixl reads nothing; it gets /dev/null, which closes again at exec.
    const Descriptor devNull{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    if (devNull.fd < 0) {
        result.startError = errno;
        return result;
    }
    winapi::ChildStart child(winapi::executableCandidates(argv.at(0), true), argv);
    child.setStandardDescriptors(devNull.fd, outWrite.fd, errWrite.fd);
    // A tool killed outright cannot end its child, so the kernel does.
    child.setParentDeathSignal(SIGKILL);
    pid_t pid = -1;
    int error = 0;
    {
        // Between fork and exec the child still has this process's handler, which
        // must not run there.
        const StopSignalsDeferred stopSignals;
        child.setPrepareChild([&stopSignals] { stopSignals.releaseInChild(); });
        // The signals are held back only within this block. One that arrives meanwhile is
        // delivered to this process when the block ends, and awaitChild then finds it recorded.
        pid = child.start(&error);
    }
    if (pid < 0) {
        result.startError = error;
        return result;
    }
    // This process must give up its copies of the write ends, or the pipes would never reach end
    // of file and awaitChild would wait forever.
    outWrite.reset();
    errWrite.reset();
    result.started = true;

    awaitChild(pid, outRead, errRead, result);
    // The child is reaped even after a stop, so that it does not remain as a zombie. The SIGKILL
    // it was sent for the stop is not reported as its own signal.
    const int status = winapi::waitForChild(pid);
    if (result.stopped || status < 0)
        return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

namespace {

// What collectError needs for one parse. ERRORS points into the result being built by parseWith.
struct ParseErrors {
    std::string name;
    std::vector<std::string> *errors;
};

// Warnings are dropped, because any collected entry makes parseWith refuse the document. Trailing
// line ends are cut since Reporter adds its own. An entry reads like "a.wxs(12): message".
void collectError(void *context, xmlErrorPtr error)
{
    auto *sink = static_cast<ParseErrors *>(context);
    if (!error || error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    sink->errors->push_back(sink->name + "(" + std::to_string(error->line) + "): " + message);
}

// Network access is never allowed; entities stay references (libxml2 limits their growth).
constexpr int kParseOptions = XML_PARSE_NONET;

// READ gets the parser context and returns the raw document, which is owned here from then on. The
// error handler is libxml2's global setting and points at a local object, so it must be taken back
// before this function returns.
template <typename Read>
XmlParseResult parseWith(const std::string &name, Read read)
{
    XmlParseResult result;
    ParseErrors sink{name, &result.errors};
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        result.errors.push_back(name + ": out of memory");
        return result;
    }
    xmlSetStructuredErrorFunc(&sink, collectError);
    XmlDocPtr doc(read(ctxt));
    // Read before the context is freed. Freeing the context does not free the document.
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(ctxt);
    // The collected errors are checked as well, because some, such as an undeclared namespace
    // prefix, leave wellFormed set.
    if (!doc || !wellFormed || !result.errors.empty()) {
        if (result.errors.empty())
            result.errors.push_back(name + ": not a well-formed XML document");
        return result;
    }
    if (!xmlDocGetRootElement(doc.get())) {
        result.errors.push_back(name + ": the document has no root element");
        return result;
    }
    result.doc = std::move(doc);
    return result;
}

} // namespace

XmlParseResult parseXmlFile(const fs::path &path)
{
    return parseWith(path.string(), [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadFile(ctxt, path.c_str(), nullptr, kParseOptions);
    });
}

XmlParseResult parseXmlMemory(std::string_view text, const std::string &nameForMessages)
{
    return parseWith(nameForMessages, [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()),
                                 nameForMessages.c_str(), nullptr, kParseOptions);
    });
}

// The document goes to a temporary file beside TARGET, which is then renamed over it, so a reader
// sees either the old file or the complete new one. The same folder is needed because rename does
// not work across file systems. Each failure after the file is created removes it again.
bool saveXmlAtomically(xmlDoc *doc, const fs::path &target, std::string &error, FileIdentity *written)
{
    std::string pattern = (target.parent_path() / ".wixtool-XXXXXX").string();
    // Only the unique name is wanted, which mkstemp writes into PATTERN; libxml2 opens the file
    // again by that name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write into folder '" + target.parent_path().string() + "': " + errnoText(errno);
        return false;
    }
    ::close(fd);
    const fs::path temporary = pattern;
    if (xmlSaveFileEnc(temporary.c_str(), doc, "UTF-8") < 0) {
        ::unlink(temporary.c_str());
        error = "cannot write '" + target.string() + "'";
        return false;
    }
    // mkstemp creates the file readable by its owner only, and the rename would carry that over to
    // the target.
    useDefaultPermissions(temporary);
    // Held through the rename, which changes the file's change time: looked up by its
    // name afterwards, it could already be another build's.
    const winapi::Descriptor renamed{written ? ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC) : -1};
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // The error text is built before unlink, which may change errno.
        error = "cannot write '" + target.string() + "': " + errnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    struct stat file = {};
    // If the file cannot be identified the save still succeeds, but the identity is marked absent,
    // and removeIfStill will then not delete anything for it.
    if (written)
        *written = renamed.fd >= 0 && ::fstat(renamed.fd, &file) == 0 ? identityOf(file) : FileIdentity{};
    return true;
}

// Only attributes without a namespace are found. A missing one gives nullopt and an empty one an
// empty string. libxml2 returns a copy, which has to be freed with xmlFree.
std::optional<std::string> attribute(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

void setAttribute(xmlNode *node, const char *name, const std::string &value)
{
    xmlSetProp(node, reinterpret_cast<const xmlChar *>(name), reinterpret_cast<const xmlChar *>(value.c_str()));
}

// Compares the namespace address, not the prefix, so any prefix will do. A null LOCALNAME accepts
// every element of the namespace.
bool isWixElement(const xmlNode *node, const char *localName)
{
    if (!node || node->type != XML_ELEMENT_NODE || !node->ns || !node->ns->href)
        return false;
    if (std::strcmp(reinterpret_cast<const char *>(node->ns->href), kWixNamespace) != 0)
        return false;
    return !localName || std::strcmp(reinterpret_cast<const char *>(node->name), localName) == 0;
}

// Built from the node upwards, each parent put in front, until the document node ends the walk. A
// File with Id F1 in a Component with Id C1 ends in "Component[C1]/File[F1]".
std::string elementPath(const xmlNode *node)
{
    std::string path;
    for (const xmlNode *n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        std::string step = reinterpret_cast<const char *>(n->name);
        if (auto id = attribute(n, "Id"))
            step += "[" + *id + "]";
        path = path.empty() ? step : step + "/" + path;
    }
    return path;
}

// Lists ROOT and the elements below it in document order; a null ROOT gives an empty list. An
// explicit stack is used, so deep nesting does not use up the call stack.
std::vector<xmlNode *> elementsOf(xmlNode *root)
{
    std::vector<xmlNode *> out;
    std::vector<xmlNode *> stack{root};
    while (!stack.empty()) {
        xmlNode *node = stack.back();
        stack.pop_back();
        if (!node || node->type != XML_ELEMENT_NODE)
            continue;
        out.push_back(node);
        std::vector<xmlNode *> children;
        for (xmlNode *c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                children.push_back(c);
        // Pushed in reverse, so that the first child is popped first: for A holding B and D, with
        // C inside B, the result is A, B, C, D.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// The path is empty until a folder was really created, so nothing else is removed. Errors are
// ignored, as a destructor has no way to report them.
ScratchDir::~ScratchDir()
{
    std::error_code ec;
    if (!m_path.empty())
        fs::remove_all(m_path, ec);
}

// mkdtemp replaces the X's in this function's own copy of the pattern. On failure errno is left
// for the caller's message.
bool ScratchDir::make(std::string pattern)
{
    if (!::mkdtemp(pattern.data()))
        return false;
    m_path = pattern;
    return true;
}

bool ScratchDir::create(std::string &error)
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    if (make((fs::path(tmp && *tmp ? tmp : "/tmp") / "wixtool-XXXXXX").string()))
        return true;
    error = "cannot create a temporary folder: " + errnoText(errno);
    return false;
}

bool ScratchDir::createHiddenIn(const fs::path &folder, std::string &error)
{
    if (make((folder / ".wixtool-XXXXXX").string()))
        return true;
    error = "cannot write into the folder '" + folder.string() + "': " + errnoText(errno);
    return false;
}

// EDIT sees each value unescaped, and the tree is written only where the result differs. The
// element list is complete before the first change, so edits do not disturb the walk.
void editTexts(xmlNode *root, const std::function<std::string(const std::string &)> &edit)
{
    for (xmlNode *node : elementsOf(root)) {
        for (xmlAttr *a = node->properties; a; a = a->next) {
            const char *name = reinterpret_cast<const char *>(a->name);
            // Prefixed attributes such as xml:lang are not found by this lookup and stay as they
            // are.
            const std::optional<std::string> value = attribute(node, name);
            if (!value)
                continue;
            const std::string edited = edit(*value);
            if (edited != *value)
                setAttribute(node, name, edited);
        }
        for (xmlNode *c = node->children; c; c = c->next) {
            if ((c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) || !c->content)
                continue;
            const std::string text = reinterpret_cast<const char *>(c->content);
            const std::string edited = edit(text);
            // For text and CDATA nodes libxml2 takes the content literally, so "&" needs no
            // escaping here. The node itself stays, which keeps c->next valid.
            if (edited != text)
                xmlNodeSetContentLen(c, reinterpret_cast<const xmlChar *>(edited.data()), int(edited.size()));
        }
    }
}

void useDefaultPermissions(const fs::path &path)
{
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.c_str(), 0666 & ~mask);
}

} // namespace wixtool
