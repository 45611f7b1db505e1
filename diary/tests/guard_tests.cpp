// The diary's guard over the real process list, narrowed to the renamed copies
// of sleep this test starts: JAWS missing is the reason whatever else runs.
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include "diary/variant.h"
#include "shell/jaws_guard.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
namespace platform = quilmo::platform;
using quilmo::shell::testing::TempDir;

namespace {

// Passes on the real process list but keeps only the entries whose pid is in `pids`. A screen
// reader that happens to run on the machine thus cannot change the guard's answer, and with an
// empty set nothing appears to be running.
class DiaryChildrenOnly : public platform::ProcessesBackend {
  public:
    std::vector<platform::ProcessInfo> list_processes() override {
        auto all = real_->list_processes();
        std::erase_if(all, [&](const platform::ProcessInfo& p) { return !pids.count(p.pid); });
        return all;
    }
    std::string process_image_path(int pid) override { return real_->process_image_path(pid); }
    // Refuses every request, so nothing can be opened through this backend.
    bool open_with_shell(const std::string&) override { return false; }
    std::set<int> pids;

  private:
    std::shared_ptr<platform::ProcessesBackend> real_ = platform::make_linux_processes_backend();
};

}  // namespace

TEST(DiaryGuard, JawsIsAskedForFirstThenNvdaAndNarrator) {
    auto backend = std::make_shared<DiaryChildrenOnly>();
    platform::set_processes_for_testing(backend);
    TempDir dir;
    std::vector<std::unique_ptr<platform::ChildProcess>> children;
    auto start = [&](const std::string& name) {
        // The copy carries the name the guard looks for, while the program itself just sleeps for
        // 30 seconds.
        fs::copy_file("/bin/sleep", dir / name);
        children.push_back(std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{(dir / name).string(), "30"}));
        const int pid = children.back()->pid();
        // The pid has to be let through before the wait below, because is_process_running would
        // otherwise not find the new process and the loop would use up its 5 seconds.
        backend->pids.insert(pid);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!quilmo::shell::is_process_running(name) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    };
    const auto& guard = quilmo::diary::quilmo_diary_variant().guard;
    const int nvda = start("nvda.exe");
    // Only NVDA runs here, yet the reason is the missing JAWS.
    EXPECT_EQ(quilmo::shell::check_screen_reader_guard(guard).reason, "jaws_not_running");
    start("jfw.exe");
    EXPECT_EQ(quilmo::shell::check_screen_reader_guard(guard).reason, "nvda_running");
    // The process itself is left running; taking its pid out of the filter is enough to hide it.
    // Narrator can then be the reason.
    backend->pids.erase(nvda);
    start("narrator.exe");
    EXPECT_EQ(quilmo::shell::check_screen_reader_guard(guard).reason, "narrator_running");
    children.clear();
    // The backend is set for the whole process, so the test's filter is taken out before the next
    // test runs.
    platform::set_processes_for_testing(nullptr);
}
