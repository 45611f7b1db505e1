/*
 * Drives a real MainFrame over temporary folders and checks what the user would see or find on
 * disk. A global environment starts wxWidgets once, with the home and settings folders redirected,
 * before the first test runs. A test then calls open, which writes settings.json and builds the
 * frame, sets the fields, calls a handler directly and reads back the status line, the output
 * field or the saved settings. Folder opening is tested through a recording backend, so no file
 * manager starts.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include "word/format_shifter/main_frame.h"

namespace quilmo::format_shifter {

namespace fs = std::filesystem;

namespace {

class WxEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // Static, so that the arguments outlive SetUp: wxEntryStart takes argc by reference, and
        // the toolkit may go on using argv. The list ends in a null pointer, as main's does.
        static int argc = 1;
        static char name[] = "format_shifter_ui_tests";
        static char* argv[] = {name, nullptr};
        // Nothing the window does may reach a real home or settings folder.
        const std::string home =
            (fs::temp_directory_path() / ("format_shifter_ui_home_" + std::to_string(::getpid())))
                .string();
        // The variables that follow must be set before wxEntryStart, because libraries may read
        // them while starting up. The process id in the path keeps parallel runs apart.
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (home + "/data").c_str(), 1);
        ::setenv("LANG", "en_GB.UTF-8", 1);
        home_ = home;
        // Must come before wxEntryStart, which then uses this object as the application.
        // wxEntryCleanup deletes it.
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        // No main loop is started, so events and deferred deletions are not handled unless a test
        // asks for it.
        wxTheApp->CallOnInit();
    }
    void TearDown() override {
        // Shuts the toolkit down before its home folder is removed, so that late writes still find
        // the folder.
        wxEntryCleanup();
        fs::remove_all(home_);
    }

  private:
    std::string home_;
};

// Registered while globals are initialised, before the tests are run from main. GoogleTest takes
// ownership, so this pointer must not be deleted.
const auto* const WX_ENVIRONMENT = testing::AddGlobalTestEnvironment(new WxEnvironment);

// Stands in for the desktop: it notes the paths it is asked to open and answers with
// opener_succeeds.
class RecordingProcesses : public platform::ProcessesBackend {
  public:
    std::vector<platform::ProcessInfo> list_processes() override { return {}; }
    std::string process_image_path(int) override { return {}; }
    bool open_with_shell(const std::string& path) override {
        // Recorded before the answer is given, so failed attempts count too.
        opened.push_back(path);
        return opener_succeeds;
    }
    std::vector<std::string> opened;
    bool opener_succeeds = true;
};

// Gives the bytes unchanged; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// TEST_F bodies are subclasses of this fixture, and C++ friendship is not inherited, so they reach
// the frame's controls and event handlers through the helpers here. Apart from markdown, the
// helpers need open to have been called first.
class MainFrameTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("format_shifter_ui_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "program");
        fs::create_directories(root_ / "docs");
    }
    void TearDown() override {
        // Destroy only queues a top-level window for deletion; the ProcessIdle call after it frees
        // the frame before the folders go.
        if (frame_) frame_->Destroy();
        wxTheApp->ProcessIdle();
        platform::set_processes_for_testing(nullptr);
        fs::remove_all(root_);
    }
    // The settings file has to exist before the frame is built, since the constructor fills the
    // fields from it. Empty settings write no file, which tests a first start.
    MainFrame& open(const std::string& settings = {}) {
        if (!settings.empty()) std::ofstream(root_ / "program" / "settings.json") << settings;
        frame_ = new MainFrame(root_ / "program");
        return *frame_;
    }
    fs::path markdown(const std::string& name, const std::string& text) {
        const fs::path path = root_ / "docs" / name;
        std::ofstream(path) << text;
        return path;
    }
    void set_paths(const std::string& input, const std::string& output) {
        // FromUTF8 gives an empty string for invalid UTF-8, so paths passed in must be valid.
        frame_->input_field_->SetValue(wxString::FromUTF8(input));
        frame_->output_field_->SetValue(wxString::FromUTF8(output));
    }
    void choose_docx(bool docx) {
        (docx ? frame_->docx_radio_ : frame_->html_radio_)->SetValue(true);
        // Setting a radio button from code sends no event, so the handler is called by hand.
        wxCommandEvent event(wxEVT_RADIOBUTTON);
        frame_->on_format_changed(event);
    }
    wxTextCtrl* input() const { return frame_->input_field_; }
    wxRadioButton* docx_radio() const { return frame_->docx_radio_; }
    wxRadioButton* html_radio() const { return frame_->html_radio_; }
    std::string status() const { return std::string(frame_->status_text_->GetLabel().utf8_str()); }
    std::string output_text() const {
        return std::string(frame_->output_field_->GetValue().utf8_str());
    }
    void convert() { frame_->on_convert(); }
    void open_folder() {
        wxCommandEvent event(wxEVT_BUTTON);
        frame_->on_open_folder(event);
    }
    void close() {
        // Close sends the close event, on which the frame saves its settings; Destroy would skip
        // that. The pointer is then cleared so that TearDown does not destroy the frame again.
        frame_->Close();
        frame_ = nullptr;
    }

    fs::path root_;
    // Owned by wxWidgets, not by the fixture; null before open and after close.
    MainFrame* frame_ = nullptr;
};

TEST_F(MainFrameTest, StartsFromTheSettingsWithReadyStatus) {
    // Neither file exists, yet the status is ready: paths from the settings are not checked at the
    // start.
    open("{\"input_path\": \"in.md\", \"output_path\": \"out.docx\", \"format\": \"docx\"}");
    EXPECT_EQ(std::string(input()->GetValue().utf8_str()), "in.md");
    EXPECT_EQ(output_text(), "out.docx");
    EXPECT_TRUE(docx_radio()->GetValue());
    EXPECT_EQ(status(), "Ready.");
    EXPECT_EQ(frame_->GetTitle(), "Format Shifter");
}

TEST_F(MainFrameTest, ValidationSpeaksTheFirstProblem) {
    open("[1, 2]");  // not an object: empty settings
    const std::string md = markdown("a.md", "text").string();
    // Each row has a single problem. Blanks or an empty pair of quotes count as no path, and a
    // folder does not pass as a Markdown file.
    struct Case {
        std::string input, output, message;
    } cases[] = {
        {"  ", "x.html", "Enter or browse to a Markdown file."},
        {"\"\"", "x.html", "Enter or browse to a Markdown file."},
        {(root_ / "docs").string(), "x.html", "The Markdown file could not be found."},
        {root_.string() + "/missing.md", "x.html", "The Markdown file could not be found."},
        {md, " \"\" ", "Enter or browse to a save location."},
        {md, (root_ / "nowhere" / "x.html").string(), "The save folder could not be found."},
    };
    for (const auto& c : cases) {
        set_paths(c.input, c.output);
        EXPECT_FALSE(frame_->validate_paths()) << c.input << " " << c.output;
        EXPECT_EQ(status(), c.message);
    }
}

TEST_F(MainFrameTest, ValidationCleansQuotesAndCorrectsTheExtension) {
    open();
    const std::string md = markdown("a.md", "text").string();
    const std::string docs = (root_ / "docs").string();
    // What follows the last dot is replaced, so "my.notes" becomes "my.html". An extension that
    // matches apart from case is left as typed.
    struct Case {
        bool docx;
        std::string output, corrected;
    } cases[] = {
        {false, docs + "/report", docs + "/report.html"},
        {false, docs + "/my.notes", docs + "/my.html"},
        {false, docs + "/Upper.HTML", docs + "/Upper.HTML"},
        {true, docs + "/page.html", docs + "/page.docx"},
        {true, "relative.txt", "relative.docx"},  // the working folder always exists
    };
    for (const auto& c : cases) {
        // Sets the buttons without calling the handler, so the corrected extension can only come
        // from validate_paths.
        docx_radio()->SetValue(c.docx);
        html_radio()->SetValue(!c.docx);
        set_paths("  \"" + md + "\" ", c.output);
        const auto checked = frame_->validate_paths();
        ASSERT_TRUE(checked) << c.output << ": " << status();
        EXPECT_EQ(checked->input, md);
        EXPECT_EQ(checked->output, c.corrected);
        EXPECT_EQ(checked->format, c.docx ? "docx" : "html");
        EXPECT_EQ(output_text(), c.corrected);
    }
}

TEST_F(MainFrameTest, ChangingTheFormatReplacesOnlyConvertedOutputs) {
    const std::string out_dir = (root_ / "program").string();
    open("{\"output_dir\": \"" + out_dir + "\"}");
    const std::string md = markdown("notes.md", "text").string();

    // The new path is built from the saved output folder and the input's name, so "/elsewhere" and
    // the capital N both disappear.
    set_paths(md, "/elsewhere/Notes.HTML");
    choose_docx(true);
    EXPECT_EQ(output_text(), out_dir + "/notes.docx");
    choose_docx(false);
    EXPECT_EQ(output_text(), out_dir + "/notes.html");

    // An extension that is neither HTML nor DOCX is taken as the user's own choice and kept.
    set_paths(md, "/elsewhere/notes.txt");
    choose_docx(true);
    EXPECT_EQ(output_text(), "/elsewhere/notes.txt");

    set_paths("", "");
    choose_docx(false);
    EXPECT_EQ(output_text(), "");
}

TEST_F(MainFrameTest, ConversionSavesSettingsAndReportsSections) {
    // A key the program does not use must survive the save.
    open("{\"keep\": true}");
    const fs::path docs = root_ / "docs" / "D\xC3\xA9j\xC3\xA0";
    fs::create_directories(docs);
    const fs::path md = docs / "a.md";
    std::ofstream(md) << "# Heading\n\nParagraph\n";
    set_paths(md.string(), (docs / "a").string());
    convert();
    // The blank line counts as a block, so heading, blank and paragraph make 3. Checking at once
    // relies on the conversion being done when on_convert returns.
    EXPECT_EQ(status(), "Conversion finished. 3 sections saved.");
    EXPECT_TRUE(fs::exists(docs / "a.html"));
    const std::string escaped = (root_ / "docs").string() + "/D\\u00e9j\\u00e0";
    EXPECT_EQ(read_file(root_ / "program" / "settings.json"),
              "{\n  \"keep\": true,\n  \"input_path\": \"" + escaped +
                  "/a.md\",\n"
                  "  \"input_dir\": \"" +
                  escaped +
                  "\",\n"
                  "  \"output_path\": \"" +
                  escaped +
                  "/a.html\",\n"
                  "  \"output_dir\": \"" +
                  escaped + "\",\n  \"format\": \"html\"\n}");
}

TEST_F(MainFrameTest, OpenFolderFallsBackToTheProgramFolder) {
    auto processes = std::make_shared<RecordingProcesses>();
    platform::set_processes_for_testing(processes);
    open();
    open_folder();
    ASSERT_EQ(processes->opened.size(), 1u);
    EXPECT_EQ(processes->opened[0], (root_ / "program").string());
    EXPECT_EQ(status(), "Folder opened.");

    // A missing folder is reported without calling the opener, which the count of 3 below
    // confirms: program folder, docs, and the failed attempt.
    set_paths("", (root_ / "missing" / "x.html").string());
    open_folder();
    EXPECT_EQ(status(), "The folder could not be found.");
    // Only the folder has to exist; out.docx itself is not there.
    set_paths("", (root_ / "docs" / "out.docx").string());
    open_folder();
    EXPECT_EQ(processes->opened.back(), (root_ / "docs").string());

    // The desktop's opener failing is no success.
    processes->opener_succeeds = false;
    open_folder();
    EXPECT_EQ(processes->opened.size(), 3u);
    EXPECT_EQ(status(), "The folder could not be opened.");
}

TEST_F(MainFrameTest, ClosingKeepsTheFieldsAsTheyStand) {
    open("{\"input_dir\": \"/d\", \"format\": \"html\"}");
    set_paths("  \"typed.md\"", "out");
    // The handler is not called, so the saved format must come from the button itself.
    docx_radio()->SetValue(true);
    close();
    // Paths are saved raw, with spaces and quotes, and input_dir is not recalculated. Existing
    // keys keep their place, so format changes in place while the two new keys go to the end.
    EXPECT_EQ(read_file(root_ / "program" / "settings.json"),
              "{\n  \"input_dir\": \"/d\",\n  \"format\": \"docx\",\n"
              "  \"input_path\": \"  \\\"typed.md\\\"\",\n  \"output_path\": \"out\"\n}");
}

}  // namespace quilmo::format_shifter
