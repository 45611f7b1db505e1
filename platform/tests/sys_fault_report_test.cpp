// A fatal fault is reported into the open file and still ends the process with
// its own signal; a disabled report leaves the default action.
#include <quilmo/platform/fault_report.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sys_test_env.h"

using namespace quilmo::platform;

namespace {

class FaultReportTest : public testing_support::TempHomeTest {};

TEST_F(FaultReportTest, AnAbortIsReportedAndStillEndsTheProcessByItsSignal) {
    const std::string file = (root / "faults.txt").string();
    // The block runs in a child process, which the abort ends; what comes back is the signal and
    // the file. An exit code of 9 means the report could not be set up, and fails the signal
    // check.
    EXPECT_EXIT(
        {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (!enable_fault_report(fd)) std::_Exit(9);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Fatal fault: SIGABRT"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Thread (faulting) "), std::string::npos) << text.str();

    // Opened to append and without O_CREAT, so the first report must still be there and anything
    // written now would lengthen it.
    EXPECT_EXIT(
        {
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
            enable_fault_report(fd);
            disable_fault_report();
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::ifstream again(file);
    std::stringstream after;
    after << again.rdbuf();
    // Equal text shows that the second fault wrote nothing.
    EXPECT_EQ(after.str(), text.str());
}

}  // namespace
