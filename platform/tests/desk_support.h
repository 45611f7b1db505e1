#pragma once
// Shared by the desktop tests: a wx application for the whole test binary, event
// pumping, polling with time-outs, and running commands while the UI stays live.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace quilmo::platform::testing {

/// What the tests' deadlines are multiplied by: $QUILMO_TEST_TIMEOUT_SCALE, else
/// the machine's load per core over the last minute, from 1 to 4 (the rule of
/// scripts/timeout-scale), so that a loaded machine's slower answers still come in time.
double timeout_scale();
/// `timeout` times timeout_scale().
std::chrono::milliseconds scaled(std::chrono::milliseconds timeout);

/// Runs wx events for about `duration`.
void pump(std::chrono::milliseconds duration);

/// Pumps events until `done` holds or the time-out (scaled) passes; returns `done()`'s
/// last answer.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

/// Whether a toolkit popup menu of this process (a text field's own context menu)
/// is mapped and holds the keyboard: such a menu sends its window no event on showing.
bool popup_menu_shown();

/// Counts the cells a list's accessible object tells the screen reader's bridge of
/// one by one (each cell that comes or goes) while the counter lives: a refill
/// that tells every cell of a large list costs the user seconds. The list is a
/// wxDataViewCtrl whose accessible object is made.
class CellsTold {
  public:
    explicit CellsTold(wxWindow* list);
    ~CellsTold();
    CellsTold(const CellsTold&) = delete;
    CellsTold& operator=(const CellsTold&) = delete;
    long count() const { return count_; }

  private:
    void* accessible_ = nullptr;
    unsigned long handler_ = 0;
    long count_ = 0;
};

/// Threads of this process now: a window's worker thread counts while it runs, so a
/// test can wait for it to end instead of sleeping.
size_t thread_count();

/// Waits (scaled, events pumped) until process `pid` has ended (gone, or a zombie
/// that is not ours to reap); past the deadline it is killed and false comes back.
/// A test that made a program start another ends with it gone, as with-desktop
/// would otherwise end it under the next test.
bool wait_process_ended(long pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output
};

/// Runs a shell command line (a test's own fixed text) with wx events pumped
/// meanwhile, so our own windows keep answering the desktop and AT-SPI.
CommandResult run(const std::string& command);

/// Single-quotes a value for a test's command line.
std::string quoted(const std::string& value);

/// The desktop's handlers (xdg-open, browsers, terminal, mail) that scripts/with-desktop
/// names by QUILMO_TEST_HANDLERS; each call a line of QUILMO_HANDLER_LOG, "name\targs...".
std::vector<std::string> handler_calls();

/// The build's bin folder, where the programs and the test helper programs are.
std::string bin_dir();
std::string test_program(const std::string& name);

}  // namespace quilmo::platform::testing
