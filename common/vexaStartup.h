// The start-up order of the platform utilities, and the state it leaves behind: the
// program's folders, the log file's name, the language and the culture object are set
// while start-up runs and fixed once it has finished, so that any thread, the build
// worker's included, reads them without a lock.
#pragma once

#include <utility>

// Runs the initialisations of the platform utilities in their fixed order.
// Safe to call more than once; later calls do nothing.
void RunCommonStartup();

namespace common {

// True once RunCommonStartup has finished.
bool startupFinished();

// How every piece of the start-up state is set: SLOT takes VALUE and the answer is
// true while start-up runs; once it has finished nothing changes and the answer is
// false.
template <typename T, typename U>
bool setDuringStartup(T &slot, U &&value)
{
    if (startupFinished())
        return false;
    slot = std::forward<U>(value);
    return true;
}

} // namespace common
