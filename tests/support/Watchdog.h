// Turns a test that hangs (a deadlock between the window and its worker, a wait that
// never ends) into a failure that names it: a test still running after kTestLimit is
// reported, every process it started is killed, and the test program ends with a
// failure, well before ctest's own timeout would end it without a word.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// Far beyond what any test takes under the sanitizers; short enough that a hang costs
// two minutes, not the suite.
inline constexpr std::chrono::seconds kTestLimit{120};

class Watchdog : public ::testing::EmptyTestEventListener
{
public:
    Watchdog();
    ~Watchdog() override;

    void OnTestStart(const ::testing::TestInfo &test) override;
    void OnTestEnd(const ::testing::TestInfo &test) override;

private:
    void watch();

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::string fTest;   // the running test, empty between tests
    std::chrono::steady_clock::time_point fDeadline;
    bool fStopping = false;
    std::thread fThread;
};

// Ends every process descended from this one (SIGTERM, then SIGKILL): the probes,
// tools and helper programs a test started and could not end itself.
void killDescendants();

} // namespace testsupport
