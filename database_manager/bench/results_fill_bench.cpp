// The results list filled for 20,000 entries of 12 fields: refresh_results with
// the saved date sort and the results list's refill, in a shown main window.
// Needs a display (run it under scripts/with-desktop). The best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/init.h>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "database_manager/bench/generated_database.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo;
using namespace quilmo::database;

namespace {

// The entry count comes from the bench helper, which is given both a large and a small size.
const int ENTRIES = quilmo::bench::sized(20000, 2000);
constexpr double GOAL_MS = 1000;

// Takes the place of a speech output for the Speaker: speak reports success without saying
// anything, so a run neither talks nor waits on a speech engine.
class Silent : public shell::SpeechOutput {
  public:
    bool speak(std::string_view, bool) override { return true; }
};

// The results list: the DataView control that is not a list of its own rows.
wxDataViewCtrl* results_list(wxWindow* root) {
    // Depth first. wxDataViewListCtrl derives from wxDataViewCtrl, so the first cast accepts it as
    // well and the second has to rule it out.
    for (wxWindow* child : root->GetChildren()) {
        auto* list = dynamic_cast<wxDataViewCtrl*>(child);
        if (list && !dynamic_cast<wxDataViewListCtrl*>(child)) return list;
        if (auto* found = results_list(child)) return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this variable the process measures nothing itself: it hands its arguments to
    // run_inside_desktop and returns that result.
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    wxApp::SetInstance(new wxApp);
    // wxEntryStart initialises wx without running an event loop, so main pumps pending events by
    // hand and ends with wxEntryCleanup.
    if (!wxEntryStart(argc, argv)) {
        quilmo::bench::unmeasured("results list fill", "no display");
        return 1;
    }
    // The process id in the name keeps runs at the same time out of each other's directory.
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-results-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The data file has to be in place before the DatabaseStore below is built on this directory.
    base::atomic_write_file(dir / DATA_FILE_NAME,
                            database_file_text(database::bench::generated_database(ENTRIES)));
    setenv("LC_ALL", "en_GB.UTF-8", 1);  // the dates are day first

    shell::SpeechVariant quiet;
    quiet.braille = false;
    quiet.status_bar_fallback = false;
    shell::Speaker speaker(quiet, nullptr, {}, std::make_unique<Silent>());
    shell::ManualScheduler scheduler;
    auto* frame = new MainFrame(speaker, std::make_unique<DatabaseStore>(dir), scheduler);
    frame->Show();
    wxTheApp->ProcessPendingEvents();
    wxDataViewCtrl* list = results_list(frame);

    // Larger than a real run could take, so the first run replaces it.
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        frame->refresh_results();
        // Inside the timed span, so work that the refresh queues as pending events is counted too.
        wxTheApp->ProcessPendingEvents();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // When no list was found the row count prints as 0; the timing is printed all the same.
    std::printf("results list fill (%u rows): %9.1f ms   goal %.0f ms%s\n",
                list ? static_cast<wxDataViewVirtualListModel*>(list->GetModel())->GetCount() : 0u,
                best, GOAL_MS, best > GOAL_MS ? "  (over the goal)" : "");
    quilmo::bench::result("results list fill", best, "ms", "", 0, quilmo::bench::Goal::Figure,
                          GOAL_MS);
    // Destroy only schedules the deletion of a top-level window, so the directory and wx itself go
    // after it.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    fs::remove_all(dir);
    wxEntryCleanup();
    return 0;
}
