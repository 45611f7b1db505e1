#include "platform/tests/desk_support.h"
#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"

#include <quilmo/platform/first_layout.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/debug.h>
#include <wx/init.h>

#include <gtk/gtk.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quilmo::platform::testing {
namespace {

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char name[] = "desk_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // GTK and wx read and write settings under the home: keep them off the real one.
        char pattern[] = "/tmp/desk_tests_home.XXXXXX";
        const char* made = mkdtemp(pattern);
        made_home_ = made ? made : "";
        const std::string home = made ? made_home_ : "/tmp";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("QUILMO_DATA_ROOT", (home + "/QuilmoData").c_str(), 1);
        setenv("LANG", "en_GB.UTF-8", 1);
        setenv("GDK_BACKEND", "x11", 1);
        check_test_handlers();
        // A failed wx assertion would open a modal box nobody closes and hold the
        // test until its time runs out: print it instead.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) {
            std::fprintf(stderr, "wx assertion %s:%d: %s %s\n", file.utf8_str().data(), line,
                         cond.utf8_str().data(), msg.utf8_str().data());
        });
        wxApp::SetInstance(new wxApp);  // else wxEntryStart makes a console application
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the wx application";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        // As a program's start has it.
        lay_out_windows_first_at_their_size();
    }
    void TearDown() override {
        wxTheApp->OnExit();
        wxEntryCleanup();
        // Tests may point HOME elsewhere meanwhile: remove the folder made here.
        std::error_code ignored;
        if (!made_home_.empty()) std::filesystem::remove_all(made_home_, ignored);
    }

  private:
    // A link, file or address a test opens must reach the recorders, never the
    // machine's browser, terminal or mail program: without them no test runs.
    static void check_test_handlers() {
        const char* handlers = std::getenv("QUILMO_TEST_HANDLERS");
        std::string problem;
        if (!handlers || !*handlers) {
            problem =
                "QUILMO_TEST_HANDLERS names no recorder handlers: run the tests under "
                "scripts/with-desktop";
        } else {
            const char* path = std::getenv("PATH");
            for (const char* name :
                 {"xdg-open", "xdg-email", "x-www-browser", "x-terminal-emulator"}) {
                std::string found;
                std::stringstream folders(path ? path : "");
                for (std::string folder; found.empty() && std::getline(folders, folder, ':');)
                    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
                        found = folder + "/" + name;
                if (found != std::string(handlers) + "/" + name)
                    problem += std::string(name) + " on PATH is \"" + found +
                               "\", not the tests' recorder. ";
            }
        }
        if (problem.empty()) return;
        std::fprintf(stderr, "desk_tests: %s\n", problem.c_str());
        std::exit(1);
    }
    std::string made_home_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// In a sanitizer tree, what a test starts (a program, and what that one starts)
// writes its sanitizer reports into a folder of this process's, and each report
// fails the test that was running, whatever exit code the program gave: a program
// ended by the test's close, or one whose child made the report, exits 0.
class ChildSanitizerReports : public ::testing::EmptyTestEventListener {
  public:
    // Before the environments start the toolkit's threads, so that none reads the
    // environment while it changes; a run that only lists the tests makes nothing.
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        char pattern[] = "/tmp/quilmo-child-reports.XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) folder_ = made;
        if (folder_.empty()) return;
        const std::string log_path = "log_path=" + (folder_ / "sanitizer").string();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const char* set = std::getenv(name);
            const std::string value =
                set && *set ? std::string(set) + ":" + log_path : std::string(log_path);
            ::setenv(name, value.c_str(), 1);
        }
    }
    static bool sanitizer_tree() {
        std::ifstream cache(quilmo::testing::binary_dir() / "CMakeCache.txt");
        for (std::string line; std::getline(cache, line);)
            if (line.rfind("CMAKE_CXX_FLAGS:", 0) == 0 &&
                line.find("-fsanitize=") != std::string::npos)
                return true;
        return false;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (folder_.empty()) return;
        for (const std::string& report : take_reports())
            ADD_FAILURE() << "a program this test started made a sanitizer report:\n" << report;
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::vector<std::string> take_reports() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder_, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            if (it->path().filename().string().rfind("sanitizer.", 0) == 0)
                files.push_back(it->path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> reports;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << file.filename().string() << ":\n" << in.rdbuf();
            reports.push_back(text.str());
            std::filesystem::remove(file, ec);
        }
        return reports;
    }
    std::filesystem::path folder_;
};

// Appended last, it is told of a test's end first: its failure counts before the
// test's result is printed.
const bool child_reports = [] {
    if (ChildSanitizerReports::sanitizer_tree())
        ::testing::UnitTest::GetInstance()->listeners().Append(new ChildSanitizerReports);
    return true;
}();

}  // namespace

double timeout_scale() { return quilmo::base::testing::timeout_scale(); }

std::chrono::milliseconds scaled(std::chrono::milliseconds timeout) {
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(timeout.count()) * timeout_scale()));
}

std::vector<std::string> handler_calls() {
    std::vector<std::string> out;
    const char* log = std::getenv("QUILMO_HANDLER_LOG");
    std::ifstream in(log ? log : "");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

namespace {

// Waits at most `most` for the toolkit's main context to have something to do,
// leaving it to wxYield to do it. A sleep of fixed length made every question the
// screen reader asks wait out its rest: Orca asks hundreds while it reads a list,
// and took 3 s over a two-row one (0.5 s from a program in its main loop).
void wait_for_events(std::chrono::milliseconds most) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        std::this_thread::sleep_for(most);
        return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                         static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size()))
        fds.resize(static_cast<size_t>(count));
    const gint limit = static_cast<gint>(most.count());
    g_poll(fds.data(), static_cast<guint>(count), timeout < 0 || timeout > limit ? limit : timeout);
    g_main_context_check(context, priority, fds.data(), count);
    g_main_context_release(context);
}

}  // namespace

void pump(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    do {
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wait_for_events(std::chrono::milliseconds(5));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } while (std::chrono::steady_clock::now() < end);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + scaled(timeout);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        pump(std::chrono::milliseconds(10));
    }
    return done();
}

CommandResult run(const std::string& command) {
    auto result = std::async(std::launch::async, [command] {
        CommandResult r;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return r;
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, got);
        int status = pclose(pipe);
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        pump(std::chrono::milliseconds(10));
    }
    return result.get();
}

std::string quoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string bin_dir() { return quilmo::testing::bin_dir().string(); }

bool popup_menu_shown() {
    GtkWidget* grab = gtk_grab_get_current();
    return grab && GTK_IS_MENU(grab) && gtk_widget_get_mapped(grab);
}

CellsTold::CellsTold(wxWindow* list) {
    auto* view = dynamic_cast<wxDataViewCtrl*>(list);
    GtkWidget* tree = view ? view->GtkGetTreeView() : nullptr;
    AtkObject* accessible = tree ? gtk_widget_get_accessible(tree) : nullptr;
    if (!accessible) return;
    accessible_ = g_object_ref(accessible);
    handler_ = g_signal_connect(accessible, "children-changed",
                                G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer counter) {
                                    ++*static_cast<long*>(counter);
                                }),
                                &count_);
}

CellsTold::~CellsTold() {
    if (!accessible_) return;
    g_signal_handler_disconnect(accessible_, handler_);
    g_object_unref(accessible_);
}

bool wait_process_ended(long pid, std::chrono::milliseconds timeout) {
    const auto ended = [pid] {
        std::string stat;
        try {
            // A read of a process that ends meanwhile fails with ESRCH.
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            if (!std::getline(in, stat)) return true;
        } catch (const std::exception&) {
            return true;
        }
        // The state follows the name, which may itself hold ") ".
        const auto close = stat.rfind(") ");
        return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
    };
    if (pid <= 0 || wait_until(ended, timeout)) return true;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    return false;
}

size_t thread_count() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::string test_program(const std::string& name) {
    return (quilmo::testing::test_bin_dir() / name).string();
}

}  // namespace quilmo::platform::testing
