// Saving from the document editor beside pandoc writing the same text: a
// 10,000-character document with a bold word on every line as DOCX, and a
// 200,000-character one as text with its formatted file, each beside `pandoc -f
// markdown -t docx` of that text; and a 500-page Word document (12,500
// paragraphs, 500 headings, a bold word in every seventh paragraph) opened, given
// one typed character and saved, beside `soffice --headless --convert-to docx` of
// its text and `pandoc -f docx -t docx` of the file. Starts the virtual desktop itself. Best of
// three each, soffice on a profile already made.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "shell/scheduler.h"
#include "word/engine/bench/book_document.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_formatting.h"
#include "word/engine/document_opening.h"
#include "word/engine/document_saving.h"
#include "word/engine/document_state.h"
#include "word/engine/docx_writer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo;
using namespace quilmo::word;

namespace {

// Fills a wx editor with text and formatting, times save_current_document on it, then times
// outside converters on the same text or file and reports the ratios. main first makes sure it
// runs inside the virtual desktop, then starts wx by hand, because the editor is a real window
// control. One editor, one DocumentState and one BenchWindow serve all three cases, and each case
// replaces the text, formatting and path before its timed saves.
const int RUNS = quilmo::bench::sized(3, 1);

// Returns the lowest of RUNS times, since other load on the machine tends to make a run slower.
// Whatever the work does beside the save is timed too, so set-up belongs outside it.
double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void shell_run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Lines of about 60 characters, each with one bold word.
std::string text_of(std::size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line)
        text += "Line " + std::to_string(line) + " of the report holds one bold word here\n";
    // Cuts the text to the exact length, so the last line may end midway, without its newline or
    // its bold word. The text is ASCII, which lets byte offsets serve as editor positions.
    text.resize(length);
    return text;
}

void bold_a_word_per_line(DocumentEditor& editor, const std::string& text) {
    wxTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t word = text.find("bold", start);
        if (word == std::string::npos) break;
        editor.SetStyle(static_cast<long>(word), static_cast<long>(word + 4), bold);
        const std::size_t next = text.find('\n', word);
        if (next == std::string::npos) break;
        start = next + 1;
    }
}

// Lets a save run without the main window by supplying a frame, the document and settings.
// Announcements, progress and title updates do nothing here, so they add no time. The frame and
// document are borrowed and must outlive it.
class BenchWindow : public DocumentSaveWindow {
  public:
    explicit BenchWindow(wxFrame* frame, DocumentState& document)
        : frame_(frame), document_(document) {}
    wxWindow* save_window() override { return frame_; }
    DocumentState* active_document() override { return &document_; }
    nlohmann::ordered_json& settings() override { return settings_; }
    void announce(const std::string&) override {}
    void start_progress_messages(const std::string&) override {}
    void stop_progress_messages() override {}
    void update_title() override {}

  private:
    wxFrame* frame_;
    DocumentState& document_;
    nlohmann::ordered_json settings_ = {{"preserve_text_formatting", true}};
};

double pandoc_seconds(const fs::path& folder, const std::string& text) {
    const fs::path source = folder / "peer.md";
    base::atomic_write_file(source, text);
    return best_seconds([&] {
        shell_run("pandoc -f markdown -t docx '" + source.string() + "' -o '" +
                  (folder / "peer.docx").string() + "'");
    });
}

// As a user runs it: on a profile already made (a first, unmeasured run makes it), the best
// of the same count of runs as ours.
double office_seconds(const fs::path& folder, const std::string& text) {
    const fs::path source = folder / "book-text.txt";
    // The input is written before the clock starts. Its name makes the converted file
    // book-text.docx, which leaves the book.docx in the same folder alone.
    base::atomic_write_file(source, text);
    const auto convert = [&] {
        shell_run("cd '" + folder.string() + "' && HOME='" + folder.string() +
                  "' soffice -env:UserInstallation=file://" + (folder / "lo").string() +
                  " --headless --convert-to docx book-text.txt > /dev/null 2>&1");
    };
    convert();
    return best_seconds(convert);
}

}  // namespace

int main(int argc, char** argv) {
    // Without the variable this process only hands its arguments to run_inside_desktop and returns
    // its result; with it, the benchmark itself runs below.
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    // The app object must be set before wxEntryStart, which then uses it. CallOnInit is called by
    // hand because main doesn't go through wxEntry.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::puts("word save: no display");
        return 1;
    }
    wxTheApp->CallOnInit();
    const fs::path folder =
        fs::temp_directory_path() / ("word_save_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    set_active_data_dir(folder / "data");

    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Word save bench", wxDefaultPosition, wxSize(900, 700));
    auto* editor = new DocumentEditor(frame);
    editor->SetFont(wxFont(wxFontInfo(12).FaceName("Consolas")));
    frame->Show();
    DocumentState document(editor);
    BenchWindow window(frame, document);

    struct Case {
        const char* label;
        std::size_t length;
        const char* name;
    };
    for (const Case& c : {Case{"10,000 characters as DOCX", 10000, "short.docx"},
                          Case{"200,000 characters as text", 200000, "long.txt"}}) {
        const std::string text = text_of(c.length);
        // Text first, then styles: the bold ranges are positions in this text.
        editor->SetValue(wxString::FromUTF8(text));
        bold_a_word_per_line(*editor, text);
        document.path = folder / c.name;
        const double ours = best_seconds([&] {
            // Set again for every run, because a successful save may clear it and leave the next
            // run nothing to do.
            document.dirty = true;
            if (!save_current_document(window)) std::fprintf(stderr, "the save failed\n");
        });
        const double peer = pandoc_seconds(folder, text);
        std::printf("%s: save_current_document %.1f ms\n", c.label, ours * 1000);
        std::printf("    pandoc -f markdown -t docx %.1f ms\n", peer * 1000);
        std::printf("    ratio %.2f (goal <= 0.5)\n", ours / peer);
        quilmo::bench::result(std::string(c.label) + " saved", ours * 1000, "ms", "pandoc -t docx",
                              peer * 1000, quilmo::bench::Goal::Ratio, 0.5);
    }
    {
        const fs::path book = folder / "book.docx";
        word::bench::write_book(book);
        const std::string text = extract_document_text(book);
        editor->SetValue(wxString::FromUTF8(text));
        document.path = book;
        restore_document_formatting(book, text, document, window.settings(), folder / "data");
        editor->SetInsertionPoint(static_cast<long>(text.size() / 2));
        const double ours = best_seconds([&] {
            // Each run types one more x, starting from the middle, so every timed save has a real
            // change. The typing is part of the time.
            editor->WriteText("x");
            document.dirty = true;
            if (!save_current_document(window)) std::fprintf(stderr, "the save failed\n");
        });
        // This text is the book as it was opened, without the typed letters, whereas pandoc below
        // reads book.docx after the saves.
        const double peer = office_seconds(folder, text);
        const double pandoc = best_seconds([&] {
            shell_run("pandoc -f docx -t docx '" + book.string() + "' -o '" +
                      (folder / "pandoc-book.docx").string() + "'");
        });
        std::printf(
            "500-page Word document, one character typed: save_current_document %.2f s (best of "
            "%d)\n",
            ours, RUNS);
        std::printf("    soffice --headless --convert-to docx of its text %.2f s\n", peer);
        std::printf("    ratio %.2f (goal <= 1.5)\n", ours / peer);
        quilmo::bench::result("500-page Word document saved", ours, "s",
                              "soffice --convert-to docx", peer, quilmo::bench::Goal::Ratio, 1.5);
        std::printf("    pandoc -f docx -t docx of the file %.2f s\n", pandoc);
        std::printf("    ratio %.2f\n", ours / pandoc);
    }
    // The frame takes its child editor with it, so neither has a delete here. This has to come
    // before wxEntryCleanup shuts wx down.
    frame->Destroy();
    fs::remove_all(folder);
    wxEntryCleanup();
    return 0;
}
