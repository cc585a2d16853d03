// Starting a program in a forked child, shared by the builder's process runner and the
// WiX tool stand-ins. Everything the child needs is prepared before the fork: the
// child of a threaded process may only make async-signal-safe calls, so it allocates
// nothing and calls no library code of ours.
#pragma once

#include "Descriptor.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace winapi {

// The paths execvp would try for FILE, in its order: FILE itself when it holds a '/' or
// SEARCH_PATH is false (then it is taken from the current folder), else each folder of
// PATH (an empty entry is the current folder; no PATH means /bin:/usr/bin).
std::vector<std::string> executableCandidates(const std::string &file, bool searchPath);

class ChildStart
{
public:
    // ARGV[0] is the program, found through CANDIDATES (see executableCandidates).
    ChildStart(std::vector<std::string> candidates, std::vector<std::string> argv);

    // The descriptors the child gets as its standard input, output and error; -1
    // leaves the one it inherits.
    void setStandardDescriptors(int input, int output, int error);
    // A descriptor that stays open in the program, beyond the standard three. Every
    // other descriptor is closed before the program starts.
    void keepOpen(int fd);
    // The signal the child gets when the thread that started it ends (the process
    // dies, killed or not). The program starts with it at its default action and
    // unblocked, whatever this process ignores or blocks, so that it takes effect. A
    // child whose starter ended before this took hold does not run the program at all.
    void setParentDeathSignal(int signal);
    // Runs in the child right after the fork, before anything else changes; it may make
    // async-signal-safe calls only. Used to give the child the signal state it starts
    // with; the parent-death signal's state is set after it.
    void setPrepareChild(std::function<void()> prepare);

    // Forks and runs the program. Answers the child's process id once the program runs
    // in it, or -1 with *ERROR set to why it could not be started (the reason exec or
    // fork gave). A child that could not start has been waited for.
    pid_t start(int *error) const;

private:
    std::vector<std::string> fCandidates;
    std::vector<std::string> fArgv;
    int fStandard[3] = {-1, -1, -1};
    std::vector<int> fKeepOpen;   // above 2, in any order
    int fParentDeathSignal = 0;
    std::function<void()> fPrepare;
};

// Waits for PID to end, through interruptions; answers its wait status, or -1.
int waitForChild(pid_t pid);

} // namespace winapi
