// A generated 500-page Word document with headings and tables opened into a tab of
// the main window (on its worker, with the restorers) and saved with the backup of
// the file on disk, beside `pandoc -f docx -t docx` and `libreoffice --headless
// --convert-to docx` of the same file; and the open alone, from the start of the load to the
// editor with its formatting restored (what the user waits after "Opening"), beside `pandoc
// -t plain` of the file, with the read's own goal. Needs a display (it starts the
// virtual desktop itself). Best of three each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>

#include "base/bench/bench_support.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "word/engine/data_folder.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/command_ids.h"
#include "word/window/document_backups.h"
#include "word/window/quilmo_word_frame.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo;
using namespace quilmo::word;

namespace {

// How often best_seconds repeats each piece of work; the editor and the three outside commands
// share it, so each side gets the same number of tries.
const int RUNS = quilmo::bench::sized(3, 1);
// Handed to the Python generator as its second argument, so it sets the size of the document that
// every side reads.
const int PAGES = quilmo::bench::sized(500, 50);

// Each page: a heading, three paragraphs of about 90 words, a 4 by 3 table and a
// page break; every tenth page opens a chapter with a first-level heading.
constexpr const char* GENERATOR = R"PY(
import random, sys
import docx
from docx.enum.text import WD_BREAK
random.seed(5)
words = [w.strip() for w in open("/usr/share/dict/american-english", encoding="utf-8")
         if w.strip().isalpha()]
document = docx.Document()
pages = int(sys.argv[2])
for page in range(1, pages + 1):
    if page % 10 == 1:
        document.add_heading("Chapter %d" % (page // 10 + 1), level=1)
    document.add_heading("Section %d" % page, level=2)
    for _ in range(3):
        document.add_paragraph(" ".join(random.choice(words) for _ in range(90)) + ".")
    table = document.add_table(rows=4, cols=3)
    for r, row in enumerate(table.rows):
        for c, cell in enumerate(row.cells):
            cell.text = "%s %d.%d" % (random.choice(words), r + 1, c + 1)
    if page < pages:
        document.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
document.save(sys.argv[1])
)PY";

// Takes the fastest run rather than a mean, since other load on the machine can only add time. The
// starting 1e30 lies above any real run, so the first run replaces it. The work is called RUNS
// times and must bear being repeated.
double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

bool shell_run(const std::string& command) {
    // std::system gives the wait status, which is 0 only when the shell ran and the command exited
    // with 0.
    if (std::system(command.c_str()) == 0) return true;
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

// Wraps the path in single quotes so that spaces and most special characters reach the command as
// one argument; the path must hold no single quote itself.
std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text.append(path.string()).push_back('\'');
    return text;
}

// Runs the toolkit's events until `done` holds (at most a minute).
bool run_until(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    // The condition is tested before the deadline and before any event is handled, so one that
    // already holds returns true at once.
    while (!done()) {
        if (Clock::now() > end) return false;
        // The load runs on a worker, and its results reach the window as events, so these must be
        // handled here or the condition would never turn true. The short sleep keeps the loop from
        // taking a whole core from that worker.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts direct entries only. A folder that does not exist sets the error and gives the end
// iterator, so the answer is 0 rather than an exception.
std::size_t backups_in(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before the toolkit is touched: without the variable this process only hands its
    // arguments on and returns the result of the run inside the desktop.
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    // The application object must be set before wxEntryStart, which would otherwise look for one
    // to create; wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::puts("word open and save: no display");
        return 1;
    }
    // wxEntry is not used, so the start-up call it would make is made by hand, and run_until
    // stands in for the main loop.
    wxTheApp->CallOnInit();
    const fs::path folder =
        fs::temp_directory_path() / ("word_open_save_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path source = folder / "book.docx";
    {
        const fs::path script = folder / "make_book.py";
        std::FILE* out = std::fopen(script.c_str(), "w");
        std::fputs(GENERATOR, out);
        std::fclose(out);
        if (!shell_run("/usr/bin/python3 " + quoted(script) + " " + quoted(source) + " " +
                       std::to_string(PAGES))) {
            std::puts("word open and save: python3-docx could not make the document");
            fs::remove_all(folder);
            return 1;
        }
    }
    ::setenv(DATA_DIR_ENV, (folder / "data").c_str(), 1);
    // Set before the window is made, and under the temporary folder, so that the backups written
    // by the saves are removed with it at the end.
    set_active_data_dir(folder / "data");
    shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    // The frame holds a bare pointer to this speaker, so the speaker must outlive it.
    const std::unique_ptr<shell::Speaker> speaker = make_word_speaker();
    auto* frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return ""; }});
    frame->Show();
    run_until([] { return true; });

    int run = 0;
    std::size_t characters = 0;
    bool failed = false;
    double opened = 1e30;
    const double ours = best_seconds([&] {
        // A new name for each run gives each its own backup path to look in, which is what lets
        // the check below expect exactly one backup. The copying falls inside the whole time but
        // before the clock of the open alone.
        const fs::path copy = folder / ("book-" + std::to_string(++run) + ".docx");
        fs::copy_file(source, copy);
        const fs::path backups = backup_folder(data_dir(), copy);
        const auto start = std::chrono::steady_clock::now();
        frame->start_load_document(copy.string());
        // All three conditions are needed: the path check keeps the wait from ending on the
        // document that was active before the load. A timeout marks the failure and the run goes
        // on.
        failed |= !run_until([&] {
            return frame->loads_running() == 0 && !frame->active_document()->loading &&
                   frame->current_path() == copy;
        });
        // best_seconds sees only the whole work, so the best open is kept here. It may come from
        // another run than the best whole: opens of 0.9, 0.8 and 1.0 s leave 0.8.
        opened = std::min(
            opened,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        characters = static_cast<std::size_t>(frame->editor()->GetLastPosition());
        // Nothing was typed, so the document is marked as changed by hand before the save.
        frame->set_dirty(true);
        frame->run_command_id(SAVE_DOCUMENT_ID);
        // Read straight after the command with no events handled between, so the save has to be
        // complete when the command returns.
        failed |= frame->dirty() || backups_in(backups) != 1;
        frame->run_command_id(CLOSE_DOCUMENT_ID);
    });
    frame->Destroy();
    run_until([] { return true; });

    const double pandoc = best_seconds([&] {
        shell_run("pandoc -f docx -t docx " + quoted(source) + " -o " +
                  quoted(folder / "pandoc.docx"));
    });
    const double plain = best_seconds([&] {
        shell_run("pandoc -t plain " + quoted(source) + " -o " + quoted(folder / "pandoc.txt"));
    });
    // A profile of its own keeps the conversion apart from the user's settings and from an
    // instance already running.
    const fs::path profile = folder / "libreoffice-profile";
    const double libreoffice = best_seconds([&] {
        shell_run("libreoffice -env:UserInstallation=file://" + profile.string() +
                  " --headless --convert-to docx --outdir " + quoted(folder / "libreoffice") + " " +
                  quoted(source) + " > /dev/null 2>&1");
    });

    if (failed) std::puts("the open or the save did not finish as it should");
    std::printf("open %d pages (%zu characters) into a tab, save with its backup: %.0f ms\n", PAGES,
                characters, ours * 1000);
    std::printf("pandoc -f docx -t docx:                          %.0f ms\n", pandoc * 1000);
    std::printf("libreoffice --headless --convert-to docx:        %.0f ms\n", libreoffice * 1000);
    std::printf("ratio ours/pandoc: %.2f (goal <= 0.5); ours/libreoffice: %.2f\n", ours / pandoc,
                ours / libreoffice);
    std::printf(
        "open alone, to the restored editor: %.0f ms; pandoc -t plain %.0f ms; ratio %.2f"
        " (goal <= 0.3)\n",
        opened * 1000, plain * 1000, opened / plain);
    // After a failure the times do not stand for finished work, so no figure is given.
    if (failed)
        quilmo::bench::unmeasured("500-page DOCX opened to a restored editor",
                                  "the open or the save did not finish");
    else
        quilmo::bench::result("500-page DOCX opened to a restored editor", opened * 1000, "ms",
                              "pandoc -t plain", plain * 1000, quilmo::bench::Goal::Ratio, 0.3);
    if (failed)
        quilmo::bench::unmeasured("open and save", "the open or the save did not finish");
    else
        quilmo::bench::result("open and save", ours * 1000, "ms", "pandoc -f docx -t docx",
                              pandoc * 1000, quilmo::bench::Goal::Ratio, 0.5);
    fs::remove_all(folder);
    wxEntryCleanup();
    return failed ? 1 : 0;
}
