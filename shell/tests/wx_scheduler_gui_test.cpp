// The UI scheduler as the program's exit meets it: the toolkit's application is
// gone while work let go still runs.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "shell/tests/gui_support.h"
#include "shell/wx_scheduler.h"

using namespace quilmo::shell;

// With no application a post runs at once on the thread that asks, which is right
// for the UI thread (a command-line run) and never for a worker: what a worker posts
// is UI work, and the exit is destroying what it would touch.
TEST(UiScheduler, APostFromAWorkerWithNoApplicationIsDropped) {
    wxAppConsole* const app = wxApp::GetInstance();
    wxApp::SetInstance(nullptr);
    std::atomic<bool> ran_on_worker{false};
    std::thread worker([&] { ui_scheduler().post([&] { ran_on_worker = true; }); });
    worker.join();
    bool ran_here = false;
    ui_scheduler().post([&] { ran_here = true; });
    wxApp::SetInstance(app);
    EXPECT_FALSE(ran_on_worker);
    EXPECT_TRUE(ran_here);
}
