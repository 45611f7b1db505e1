// The document readers on files made by the tools users' files come from: Word
// packages against Python's reading of the same rules, the office suite for the
// older format, PDFs from ReportLab with an outline and a qpdf-encrypted copy,
// Braille from lou_translate, an EPUB with a spine, presentations, RTF, and
// outside packages that must not be trusted.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/regex.h"
#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/zip_reader.h"
#include "word/engine/braille_translation.h"
#include "word/engine/document_opening.h"
#include "word/engine/docx_reader.h"
#include "word/engine/epub_reader.h"
#include "word/engine/html_scan.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/rtf_reader.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using base::testing::read_all;
using base::testing::run_shell;
using base::testing::write_all;
using nlohmann::json;
namespace fs = std::filesystem;

std::string fixtures_script() {
    return (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
}

// Turns a thrown message into a value to compare. When nothing is thrown the result is "(no
// error)", so a test expecting a message fails with a readable difference. Exceptions not derived
// from std::exception pass through.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// The tests share one folder of generated documents, made once per suite because building them
// starts outside programs. Files a test writes stay there for the tests after it, so names must
// not clash by accident.
class WordReaders : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new base::testing::TempDir;
        ASSERT_EQ(
            run_shell("/usr/bin/python3 " + fixtures_script() + " make " + folder_->path.string()),
            0);
    }
    // The pointer is cleared because the parameterized suite below inherits these functions and
    // sets the folder up again for itself.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path fixture(const std::string& name) { return folder_->path / name; }
    // Returns the path, so a file can be written inside the call that reads it.
    static fs::path write(const std::string& name, const std::string& bytes) {
        write_all(fixture(name), bytes);
        return fixture(name);
    }
    static base::testing::TempDir* folder_;
};

base::testing::TempDir* WordReaders::folder_ = nullptr;

// The expected details come from a separate implementation in the Python script, so both readers
// would have to make the same mistake for a wrong result to pass.
json golden_docx(const fs::path& file) {
    base::testing::TempDir dir;
    EXPECT_EQ(run_shell("/usr/bin/python3 " + fixtures_script() + " docx-golden " + file.string() +
                        " > " + (dir / "golden.json").string()),
              0);
    return json::parse(read_all(dir / "golden.json"));
}

TEST_F(WordReaders, WordPackagesGiveWhatPythonReadsInThem) {
    for (const char* name : {"python_docx.docx", "hand.docx"}) {
        const DocxDetails details = read_docx_document_details(fixture(name));
        // The C++ details are dumped and parsed again, so both sides are the same JSON type built
        // by the same parser.
        EXPECT_EQ(json::parse(docx_details_json(details).dump()), golden_docx(fixture(name)))
            << name;
    }
    const DocxDetails made = read_docx_document_details(fixture("python_docx.docx"));
    std::vector<json> sizes;
    // Ranges without a size are skipped; the sizes left must come in document order.
    for (const auto& r : made.character_ranges)
        if (r.style.contains("size")) sizes.push_back(r.style["size"]);
    EXPECT_EQ(sizes, (std::vector<json>{10, 12, 1}));
    ASSERT_EQ(made.headings.size(), 3u);
    EXPECT_EQ(made.headings[1].title, "Third level");
    EXPECT_EQ(
        std::vector<int>({made.headings[0].level, made.headings[1].level, made.headings[2].level}),
        (std::vector<int>{2, 3, 4}));
    ASSERT_EQ(made.tables.size(), 1u);
    EXPECT_EQ(made.tables[0].columns, 3);
    // Cells are parted by tabs and rows by newlines. The two tabs in a row are the empty middle
    // cell of the second row, which keeps r1c2 in its third column.
    EXPECT_NE(made.text.find("r0c0\tr0c1\nr1c0\t\tr1c2\nAfter the table"), std::string::npos);
    EXPECT_EQ(made.text.back(), 'e');  // no trailing empty lines

    const DocxDetails hand = read_docx_document_details(fixture("hand.docx"));
    // The 38 characters are the whole first line with its newline, so stray text after the last
    // "link" would show up here.
    EXPECT_EQ(hand.text.substr(0, 38), "Before control field link strong link\n");
    ASSERT_EQ(hand.headings.size(), 1u);
    EXPECT_EQ(hand.headings[0].title, "Line one line two tabbed");
    EXPECT_EQ(hand.text.find("body control"), std::string::npos);
    // A table in a cell is read in the cell, after the paragraph before it.
    EXPECT_NE(hand.text.find("\nouter nested\ttwo words second\nEnd"), std::string::npos)
        << hand.text;
    // The nested table adds no entry of its own: its words are part of the outer cell's text.
    ASSERT_EQ(hand.tables.size(), 1u);
    EXPECT_EQ(hand.tables[0].cells[0].text, "outer nested");
}

// A package neither reader can open is told in a sentence; the office suite's
// console text (a Java warning, its own error line) is never part of it.
TEST_F(WordReaders, APackageTheOfficeSuiteCannotOpenIsToldWithoutItsConsoleText) {
    // The name and the first bytes promise a package, but nothing after them can be unpacked. The
    // escape ends at 04 because the "g" after it is not a hex digit.
    const fs::path broken = write("broken.docx", "PK\x03\x04garbage that is not a zip archive");
    EXPECT_EQ(message_of([&] { extract_document_text(broken); }),
              "The Word document could not be read.");
}

// The office suite stands in for the Word reader within the reader's bounds: a file
// larger than the reader takes is refused in its words, before anything is copied
// for the suite (the temporary folder here cannot be made).
TEST_F(WordReaders, AFilePastTheReadersBoundIsRefusedBeforeTheOfficeSuiteTakesIt) {
    // The value is copied into a string at once, since setenv may invalidate what getenv returned.
    // The pointer itself serves later just to tell whether the variable was set.
    const char* saved = std::getenv("TMPDIR");
    const std::string tmpdir = saved ? saved : "";
    ::setenv("TMPDIR", (folder_->path / "no such folder").c_str(), 1);
    // One name goes straight to the office suite and the other to the package reader first; the
    // bound has to hold on both ways.
    for (const char* name : {"huge.doc", "huge.docx"}) {
        const fs::path huge = write(name, "not a package");
        // One byte past the limit. The content is no package either, so the "too large" message
        // shows that the size is looked at before the content.
        fs::resize_file(huge, base::ZipLimits{}.max_total_bytes + 1);  // sparse: no disk taken
        EXPECT_EQ(message_of([&] { extract_document_text(huge); }),
                  "The Word document is too large to open.")
            << name;
    }
    // An unset variable is unset again and not left as an empty string, which programs may treat
    // differently.
    if (saved)
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(WordReaders, TrackedInsertionsAndSmartTagsAreText) {
    const DocxDetails details = read_docx_document_details(fixture("tracked.docx"));
    EXPECT_EQ(details.text, "The total is not final.\nMeet me in London today.");
    ASSERT_EQ(details.character_ranges.size(), 1u);
    // The first line has 23 characters and a newline, so the second starts at 24. "Meet me in "
    // takes 11 more, which puts "London" at 35 up to, but not including, 41.
    EXPECT_EQ(details.character_ranges[0].start, 35);
    EXPECT_EQ(details.character_ranges[0].end, 41);
    EXPECT_EQ(extract_document_text(fixture("tracked.docx")), details.text);
}

TEST_F(WordReaders, Utf16WithAByteOrderMarkOpensInEveryScript) {
    // Builds the file's bytes by hand, so the byte order does not depend on the machine. A
    // character outside the basic plane is already two units in the view and is written as two.
    auto utf16 = [](std::u16string_view text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            // Little-endian files put the low byte first: U+0416 becomes 16 04, and in the other
            // order 04 16.
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The last two cases fail as UTF-16 for different reasons. The first has seven bytes, an odd
    // number. The second has an even six, but its first unit, DC00, is the latter half of a
    // surrogate pair with nothing before it; read bytewise, DC is "Ü", and the zero byte is gone
    // from the result. Its string takes an explicit length because a zero byte would otherwise end
    // it. The first literal is split because the "c" of "caf" would be taken as one more hex
    // digit.
    const std::vector<Case> cases = {
        {"russian.txt", utf16(u"Привет, мир!\r\nВторая строка", true),
         "Привет, мир!\nВторая строка"},
        {"chinese.txt", utf16(u"你好，世界。\n第二行", false), "你好，世界。\n第二行"},
        {"emoji.txt", utf16(u"Смайлик \U0001F600 тут", true), "Смайлик \U0001F600 тут"},
        // Not whole UTF-16: the Windows-1252 reading, its visible mark dropped.
        {"odd.txt",
         "\xFF\xFE"
         "caf\xE9!",
         "café!"},
        {"lone_surrogate.txt", std::string("\xFF\xFE\x00\xDC\x41\x42", 6),
         "\xC3\x9C"
         "AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extract_document_text(write(c.name, c.bytes)), c.text) << c.name;
}

// The older format, made from plain text by the office suite: once for the test
// run (the word_older_format_document fixture), else here.
fs::path older_format_document(const fs::path& folder) {
    const fs::path doc = folder / "old.doc";
    // A copy made by an earlier test in this suite is used again, which saves a start of the
    // office suite.
    if (fs::exists(doc)) return doc;
    fs::path made;
    // An empty variable counts as unset.
    if (const char* ready = std::getenv("QUILMO_TEST_FIXTURE_DIR"); ready && *ready) {
        made = ready;
    } else {
        made = folder / "older-format";
        EXPECT_EQ(
            run_shell("/usr/bin/python3 " + fixtures_script() + " older-format " + made.string()),
            0);
    }
    std::error_code ec;
    // The error code form turns a missing file into a failed expectation. The path is returned
    // either way, so callers check that the file exists before going on.
    fs::copy_file(made / "old.doc", doc, ec);
    EXPECT_FALSE(ec) << "no old.doc in " << made;
    return doc;
}

TEST_F(WordReaders, TheOfficeSuiteReadsTheOlderFormat) {
    const fs::path doc = older_format_document(folder_->path);
    ASSERT_TRUE(fs::exists(doc));
    EXPECT_EQ(extract_document_text(doc), "The older Word format.\nSecond paragraph here.");
    ::setenv("QUILMO_OFFICE_PROGRAM", "/nonexistent/soffice", 1);
    // With the program pointed at a path that does not exist, the user is told the suite is
    // unavailable, not that the document is bad.
    EXPECT_EQ(message_of([&] { extract_document_text(doc); }), "Word automation is not available.");
    ::unsetenv("QUILMO_OFFICE_PROGRAM");
}

TEST_F(WordReaders, TheOfficeSuiteReadsAPackageOurReaderCannotOpen) {
    const fs::path doc = older_format_document(folder_->path);
    ASSERT_TRUE(fs::exists(doc));
    // The same older-format file under the newer suffix: the package reader refuses it, and
    // opening then falls back on the office suite. Overwriting lets the test run again in the same
    // folder.
    fs::copy_file(doc, fixture("old.docx"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(message_of([&] { read_docx_document(fixture("old.docx")); }),
              "The Word document could not be read.");
    EXPECT_EQ(extract_document_text(fixture("old.docx")),
              "The older Word format.\nSecond paragraph here.");
}

// Packages neither reader can open are told in a sentence, never the office
// suite's console lines. A case each, as each is a start of the suite.
struct UnreadablePackage {
    // Also the source of the test's name, cut at the first dot.
    const char* name;
    const char* make;  // a shell command run in the fixtures' folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failure would print the raw bytes of the two pointers.
void PrintTo(const UnreadablePackage& package, std::ostream* out) { *out << package.name; }

// Inherits the fixture folder but counts as a suite of its own, so the documents are generated
// again for it.
class WordReadersUnreadable : public WordReaders,
                              public ::testing::WithParamInterface<UnreadablePackage> {};

TEST_P(WordReadersUnreadable, APackageNeitherReaderOpensIsToldInASentence) {
    // The command runs inside the fixture folder, which lets it name its input and output without
    // paths.
    ASSERT_EQ(run_shell("cd " + folder_->path.string() + " && " + GetParam().make), 0);
    EXPECT_EQ(message_of([&] { extract_document_text(fixture(GetParam().name)); }),
              "The Word document could not be read.");
}

// The first package is a sound zip without a document part. The second keeps just the first 2000
// bytes, and a zip's directory is at its end, so the member list is lost.
INSTANTIATE_TEST_SUITE_P(
    Packages, WordReadersUnreadable,
    ::testing::Values(
        UnreadablePackage{"nobody.docx",
                          "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile("
                          "'nobody.docx', 'w'); z.writestr('[Content_Types].xml', '<Types/>'); "
                          "z.close()\""},
        UnreadablePackage{"truncated.docx", "head -c 2000 python_docx.docx > truncated.docx"}),
    [](const ::testing::TestParamInfo<UnreadablePackage>& info) {
        // GoogleTest allows letters, digits and underscores in these names, so "nobody.docx"
        // becomes "nobody". Two packages differing only after the dot would clash.
        const std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

TEST_F(WordReaders, ABlankPackageHasNoTextAndAnOversizedOneIsNotHandedOn) {
    const fs::path empty = write("empty.docx", "");
    (void)empty;
    // A package whose body holds only white space has no text.
    ASSERT_EQ(
        run_shell("cd " + folder_->path.string() +
                  " && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('blank.docx', "
                  "'w'); z.writestr('word/document.xml', '<w:document xmlns:w=\\\"" +
                  std::string(WORDPROCESSINGML_NS) +
                  "\\\"><w:body><w:p><w:r><w:t> </w:t></w:r></w:p></w:body></w:document>'); "
                  "z.close()\""),
        0);
    // The package is well formed and its one run holds a space, so the message is about missing
    // text and not about a file that cannot be read.
    EXPECT_EQ(message_of([&] { read_docx_document(fixture("blank.docx")); }),
              "No readable text was found in this Word document.");
    // A package our reader refuses for its size is not handed to the office suite,
    // which would spend gigabytes on it.
    ASSERT_EQ(run_shell("cd " + folder_->path.string() +
                        " && /usr/bin/python3 -c \"import zipfile\n"
                        "z = zipfile.ZipFile('spaces.docx', 'w', zipfile.ZIP_DEFLATED)\n"
                        "w = z.open('word/document.xml', 'w', force_zip64=True)\n"
                        "for i in range(300): w.write(b' ' * 1048576)\n"
                        "w.close()\nz.close()\""),
              0);
    // The member unpacks to 300 blocks of 1 MiB, yet the file on disk is small because spaces
    // compress well. The bytes are not XML either, so this message shows that the size stopped the
    // reader before any parsing.
    EXPECT_EQ(message_of([&] { extract_document_text(fixture("spaces.docx")); }),
              "The Word document is too large to open.");
}

// Bytes that were never a document come back from the office suite as mojibake;
// that is a failure, not the document's text.
TEST_F(WordReaders, AnOlderFormatFileOfGarbageIsNotReadAsText) {
    // The fixed seed gives the same 20,000 bytes on each run, after a constant start.
    ASSERT_EQ(
        run_shell("cd " + folder_->path.string() +
                  " && /usr/bin/python3 -c \"import random; r = random.Random(7); "
                  "open('garbage.doc', 'wb').write(b'\\xd0\\xcf\\x11\\xe0\\xa1\\xb1\\x1a\\xe1'"
                  " + r.randbytes(20000))\""),
        0);
    EXPECT_EQ(message_of([&] { extract_document_text(fixture("garbage.doc")); }),
              "The Word document could not be read.");
    // One private-use bullet among ordinary words in several scripts is still text.
    EXPECT_TRUE(
        reads_as_text("Plain words, \u00e9t\u00e9, \u4f60\u597d \U0001F600 \uF0B7 one bullet"));
    // Here the private-use characters, the replacement character and the control character make up
    // most of a very short string, which is refused.
    EXPECT_FALSE(reads_as_text("\uE001\uE002 ab\uFFFD\u0001cd"));
}

// The office suite's processes, found by the private folder their profile is in.
std::vector<platform::ProcessInfo> office_processes_under(const fs::path& folder) {
    // Matches on the arguments, not the program's name, so helpers started with the same profile
    // folder are found as well, while an office suite the user has open elsewhere is left out.
    std::vector<platform::ProcessInfo> found;
    for (const auto& info : platform::list_processes())
        for (const auto& argument : info.arguments)
            if (argument.find(folder.string()) != std::string::npos) {
                found.push_back(info);
                // A process naming the folder in several arguments is listed once.
                break;
            }
    return found;
}

// Tells that the suite is really running: a launcher that merely carries the folder in its
// arguments does not count.
bool office_main_process_under(const fs::path& folder) {
    for (const auto& info : office_processes_under(folder))
        if (info.exe_name == "soffice.bin") return true;
    return false;
}

// Polls every 50 ms until the condition holds or the scaled limit has passed. The condition is
// tested before the clock, so it gets one more try after the last sleep, and a condition already
// true succeeds whatever the limit.
bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(
                                               limit * quilmo::base::testing::timeout_scale());
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Documents the suite takes long over: tables nested 400 deep, under the older
// format's suffix so that it goes straight to the suite, and as RTF of empty cells,
// which our parser finds no text in and hands on.
void make_slow_document(const fs::path& file) {
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_EQ(
        run_shell("/usr/bin/python3 " + fixtures_script() + " nested-tables 400 " + file.string()),
        0);
}

void make_slow_rtf(const fs::path& file) {
    ASSERT_EQ(run_shell("/usr/bin/python3 " + fixtures_script() + " nested-rtf-tables 400 " +
                        file.string()),
              0);
}

// Cancelling an opening, or the program's exit, ends the office suite with it:
// no soffice.bin is left running.
TEST_F(WordReaders, TheOfficeSuiteEndsWithACancelledOpeningAndWithTheProgram) {
    make_slow_document(fixture("slow.doc"));
    make_slow_rtf(fixture("slow.rtf"));
    // A temporary folder of this test's own. The office profile is created below it, so its path
    // in the process arguments tells this test's processes from others.
    const fs::path temp = fixture("office-temp");
    fs::create_directories(temp);
    // Copied before setenv changes the environment. Unset and empty are treated alike here, and
    // both end as unset.
    const std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temp.c_str(), 1);

    // A cancelled opening ends with the same sentence as a failed one. The two files reach the
    // suite by different ways, straight from the suffix and after the RTF parser found no text,
    // and the stop flag has to work on both.
    const struct {
        const char* name;
        const char* said;
    } cases[] = {{"slow.doc", "The Word document could not be read."},
                 {"slow.rtf", "The Word document could not be read."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false}, finished{false};
        std::string said;
        std::thread opening([&] {
            // The message is stored before the flag is raised, and the test reads it after the
            // join, so the plain string needs no lock.
            said = message_of([&] { extract_document_text(fixture(c.name), "print", {}, &stop); });
            finished = true;
        });
        // Cancelling before soffice.bin is up would prove nothing about ending it. The result is
        // kept and checked later, because leaving the test here would destroy a running thread.
        const bool started =
            within(std::chrono::seconds(30), [&] { return office_main_process_under(temp); });
        // Set even when the suite never appeared, so that the opening can end and the join below
        // does not hang.
        stop = true;
        EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return finished.load(); }))
            << "the opening ran on after its cancel";
        opening.join();
        EXPECT_TRUE(started);
        EXPECT_EQ(said, c.said);
        // Ended processes may stay listed for a moment after the opening returns, hence a wait and
        // not a single look.
        EXPECT_TRUE(
            within(std::chrono::seconds(5), [&] { return office_processes_under(temp).empty(); }))
            << office_processes_under(temp).size() << " left after the cancel";
    }

    // The program's exit runs in a process started afresh: a fork of this one, whose
    // openings left threads, may not start the opening's thread (or allocate).
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child runs this test again from its start up to this statement.
    // It then exits while a detached thread is still inside the opening, which is the state a user
    // leaves when closing the program. The code 3 tells this planned exit from a crash or an
    // ordinary end.
    EXPECT_EXIT(
        {
            std::thread([&] {
                // An exception leaving the detached thread would terminate the child and change
                // the exit status being tested.
                try {
                    extract_document_text(fixture("slow.doc"));
                } catch (...) {
                }
            }).detach();
            within(std::chrono::seconds(30), [&] { return office_main_process_under(temp); });
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    // The child is gone by now, so any process still listed has outlived the program that started
    // it.
    EXPECT_TRUE(
        within(std::chrono::seconds(5), [&] { return office_processes_under(temp).empty(); }))
        << office_processes_under(temp).size() << " left after the program's exit";
    if (saved_tmpdir.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

// Pages 2 and 5 hold no text and are missing from the result, but the markers keep the real
// numbers: 3 follows 1, and 6 follows 4.
TEST_F(WordReaders, PdfPagesWithoutTextAreLeftOutAndTheOutlineBecomesBookmarks) {
    const std::string text = read_pdf_document(fixture("report.pdf"));
    EXPECT_EQ(text,
              "Page 1\nIntroduction This report opens here.\n\nPage 3\nThe Scope What it "
              "covers.\n\nPage 4\nResults follow.\n\nPage 6\nThe end.");
    // The count takes in the pages without text, so it cannot be had from the markers.
    EXPECT_EQ(pdf_page_count(fixture("report.pdf")), 6);
    // A row is the nesting level from zero, the title and the page number from one.
    EXPECT_EQ(flatten_pdf_outline(fixture("report.pdf")),
              (std::vector<PdfOutlineRow>{{0, "Introduction", 1}, {1, "Scope", 3}}));
    const auto bookmarks = pdf_outline_bookmarks(fixture("report.pdf"), text);
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0]["name"], "Introduction");
    EXPECT_EQ(bookmarks[0]["position"], text.find("Introduction"));
    EXPECT_EQ(bookmarks[0]["line"], 2);
    // The name carries the outline's nesting as two spaces per level.
    EXPECT_EQ(bookmarks[1]["name"], "  Scope");
    EXPECT_EQ(bookmarks[1]["position"], text.find("Scope"));
    EXPECT_EQ(bookmarks[1]["page"], 3);
    // The line around the title is given whole, not just the title.
    EXPECT_EQ(bookmarks[1]["current_line"], "The Scope What it covers.");
    EXPECT_EQ(bookmarks[1]["source"], "pdf_outline");
    // A title missing from its page is placed at the page's marker.
    const std::string without = "Page 1\nIntroduction\n\nPage 3\nOther words";
    EXPECT_EQ(pdf_outline_bookmarks(fixture("report.pdf"), without)[1]["position"],
              without.find("Page 3"));
    // On a file that is no PDF the outline and the page count come back empty, while reading the
    // text throws. Callers can ask for the extras without handling an error.
    EXPECT_TRUE(pdf_outline_bookmarks(fixture("hand.docx"), text).empty());
    EXPECT_EQ(pdf_page_count(fixture("hand.docx")), std::nullopt);
    EXPECT_EQ(message_of([&] { read_pdf_document(fixture("hand.docx")); }),
              "The PDF could not be opened.");
}

// A one-page PDF whose outline is a chain `depth` items deep, each item the
// first child of the one before, then a second top-level item "After".
std::string deep_outline_pdf(int depth) {
    std::string pdf = "%PDF-1.4\n";
    // Byte offsets of the objects, needed for the cross-reference table. An object's number is the
    // list's size after its offset is added, so numbers run from 1 in the order of the calls, and
    // the references written by hand below rely on that order.
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Objects 1 to 4 are the catalog, the page tree, the page and the outline root, so the chain
    // starts at 5. With a depth of 3 the items are 5, 6 and 7, and "After" is object 8.
    const int first = 5, after = first + depth;
    object("<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    object("<< /Type /Outlines /First 5 0 R /Last " + std::to_string(after) + " 0 R >>");
    for (int level = 0; level < depth; ++level) {
        const int self = first + level;
        // The top item's parent is the outline root, object 4; each deeper item's parent is the
        // object just before it.
        std::string item = "<< /Title (Level " + std::to_string(level) + ") /Parent " +
                           std::to_string(level == 0 ? 4 : self - 1) + " 0 R";
        // The deepest item has no child entries; a reference there would point at "After", which
        // belongs to the top level.
        if (level + 1 < depth)
            item += " /First " + std::to_string(self + 1) + " 0 R /Last " +
                    std::to_string(self + 1) + " 0 R";
        // The link to the second top-level item hangs on level 0 alone, so a reader has to come
        // back up from the chain to find it.
        if (level == 0) item += " /Next " + std::to_string(after) + " 0 R";
        object(item + " /Dest [3 0 R /Fit] >>");
    }
    object("<< /Title (After) /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /Fit] >>");
    const size_t xref = pdf.size();
    // One entry more than there are objects, because entry 0 is the head of the free list.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the letter, a space and a newline. The 21st is the terminating zero.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// An outline nested far deeper than any real document is read to a bound, the
// rows past it left out, and the outline goes on after the deep branch.
TEST_F(WordReaders, AnOutlineNestedTooDeepIsReadToABound) {
    // A chain within the bound comes back whole, which shows that the generated file itself is
    // sound.
    const fs::path shallow = write("shallow_outline.pdf", deep_outline_pdf(3));
    EXPECT_EQ(flatten_pdf_outline(shallow),
              (std::vector<PdfOutlineRow>{
                  {0, "Level 0", 1}, {1, "Level 1", 1}, {2, "Level 2", 1}, {0, "After", 1}}));

    // Of 100,000 levels the rows 0 to 63 are kept. With "After" that makes 65 rows, so stopping at
    // the bound does not drop the siblings of the branch.
    const fs::path deep = write("deep_outline.pdf", deep_outline_pdf(100000));
    std::vector<PdfOutlineRow> expected;
    for (int level = 0; level < 64; ++level)
        expected.push_back({level, "Level " + std::to_string(level), 1});
    expected.push_back({0, "After", 1});
    EXPECT_EQ(flatten_pdf_outline(deep), expected);
    // None of the titles occurs in this text, yet each row still becomes a bookmark.
    const auto bookmarks = pdf_outline_bookmarks(deep, "Page 1\nText");
    ASSERT_EQ(bookmarks.size(), 65u);
    // Two spaces for each of 63 levels make 126.
    EXPECT_EQ(bookmarks[63]["name"], std::string(126, ' ') + "Level 63");
    EXPECT_EQ(bookmarks[64]["name"], "After");
}

TEST_F(WordReaders, AnEncryptedPdfAsksForItsPassword) {
    ASSERT_EQ(run_shell("qpdf --encrypt secret owner 256 -- " + fixture("report.pdf").string() +
                        " " + fixture("locked.pdf").string()),
              0);
    std::vector<std::pair<std::string, std::string>> asked;
    // Builds a prompt that notes what it was asked and gives a fixed answer. The answer is
    // captured by value because the returned function outlives the parameter, and the list by
    // reference so that the test sees the entries. No value stands for Cancel.
    auto answering = [&](std::optional<std::string> answer) {
        return [&asked, answer](const fs::path& path, const std::string& type) {
            asked.emplace_back(path.filename().string(), type);
            return answer;
        };
    };
    EXPECT_EQ(
        message_of([&] { read_pdf_document(fixture("locked.pdf"), answering(std::nullopt)); }),
        "The PDF is password protected.");
    // One question for one opening; a cancelled prompt is not asked again.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"locked.pdf", "PDF"}}));
    EXPECT_EQ(message_of([&] { read_pdf_document(fixture("locked.pdf"), answering("wrong")); }),
              "The PDF password was not accepted.");
    // An empty string is an answer, and a wrong one, so its message differs from that of a
    // cancelled prompt.
    EXPECT_EQ(message_of([&] { read_pdf_document(fixture("locked.pdf"), answering("")); }),
              "The PDF password was not accepted.");
    EXPECT_EQ(read_pdf_document(fixture("locked.pdf"), answering("secret")),
              read_pdf_document(fixture("report.pdf")));
    // Without a prompt the result is the same as after Cancel.
    EXPECT_EQ(message_of([&] { read_pdf_document(fixture("locked.pdf")); }),
              "The PDF is password protected.");
    // Opening asks through the same prompt; a locked file has no page count to give.
    EXPECT_EQ(extract_document_text(fixture("locked.pdf"), "print", answering("secret")),
              read_pdf_document(fixture("report.pdf")));
    EXPECT_EQ(pdf_page_count(fixture("locked.pdf")), std::nullopt);
}

TEST(WordPdfCleanup, TheRepairsReadBrokenTextBack) {
    // Many cases come in pairs, one repaired and one close to it left alone. Three lines in
    // capitals are joined, but two are not, nor are three with a full stop among them. "21" and
    // "st" become "21st", while "21" and "street" keep their space. U+E000 is read as "Th" where
    // that makes words such as "That" and "These"; U+E001 stays as it is. A change to one rule is
    // best checked against both halves of its pair.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"W ELCOME to the dungeon", "WELCOME to the dungeon"},
        {"A BOUT the X YZZY cave", "A BOUT the X YZZY cave"},
        {"GOLD\nCOINS\nFOUND", "GOLD COINS FOUND"},
        {"GOLD\nCOINS", "GOLD\nCOINS"},
        {"GOLD\nCOINS.\nFOUND", "GOLD\nCOINS.\nFOUND"},
        {"In the\n21\nst century", "In the 21st century"},
        {"Number\n21\nstreet", "Number 21 street"},
        {"T\nhe cat sat", "The cat sat"},
        {"An exam-\nple of text", "An example of text"},
        {"The results were\nclear .", "The results were clear."},
        {"It ended.\nThen another began", "It ended.\nThen another began"},
        {"SUMMARY OF RESULTS\nthe figures", "SUMMARY OF RESULTS\nthe figures"},
        {"Items:\n1. First item\ncontinues here", "Items:\n1. First item continues here"},
        {"\uE000e cat \uE000at \uE000ese \uE000ing", "The cat That These Thing"},
        {"\uE001e \uE001x \uE001y", "\uE001e \uE001x \uE001y"},
        {"One\n\n\n\nTwo", "One\n\nTwo"},
        {"Broken \uFFFD glyph", "Broken glyph"},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(clean_pdf_extracted_text(raw), clean) << raw;
    // After a line of 120 characters the next line's first letter decides: a capital starts a new
    // paragraph, a small letter continues the sentence.
    const std::string long_paragraph(120, 'x');
    EXPECT_FALSE(should_join_pdf_lines(long_paragraph, "Capital start"));
    EXPECT_TRUE(should_join_pdf_lines(long_paragraph, "lower start"));
    EXPECT_TRUE(is_pdf_boundary_line("Page 12"));
    EXPECT_TRUE(is_pdf_list_start("(a) item"));
    // A star without a space after it is not a bullet.
    EXPECT_FALSE(is_pdf_list_start("*nothing"));
    // The lower score is the better one: broken lines and wide gaps raise it.
    EXPECT_LT(pdf_extraction_score("A clean line of reasonable length for reading."),
              pdf_extraction_score("a\nb\nc          d"));
    // Two candidate readings of a page go in, and an empty one gives way to the other; with both
    // empty the page simply has no text.
    EXPECT_EQ(best_pdf_page_text("", ""), "");
    EXPECT_EQ(best_pdf_page_text("", "Only raw text here."), "Only raw text here.");
}

TEST_F(WordReaders, BrailleFilesReadAsPrintOrCellsAndExportsWrap) {
    const fs::path source = write("source.txt",
                                  "Hello world, this is the source text of a Braille file.\n"
                                  "The second line has more words for the reader.\n\n"
                                  "A new paragraph starts after the blank line.\n");
    // The Braille source is made by the liblouis command-line tool, so the reader is tested on a
    // file our own export did not write.
    ASSERT_EQ(run_shell("lou_translate --forward en-us-brf.dis,en-us-g2.ctb < " + source.string() +
                        " > " + fixture("source.brf").string()),
              0);
    const std::string print = extract_document_text(fixture("source.brf"));
    // Single words are looked for, so a small difference in the back-translation does not fail the
    // test.
    for (const char* word : {"Hello", "world", "source", "Braille", "second", "words", "reader"})
        EXPECT_NE(print.find(word), std::string::npos) << word << " in " << print;
    // Each Braille line is a line of print, so line and page moves still work.
    const std::vector<std::string> lines = base::split(print, '\n');
    // Two lines, the blank one and the last paragraph; the newline at the end adds no fifth.
    ASSERT_EQ(lines.size(), 4u) << print;
    EXPECT_TRUE(lines[0].starts_with("Hello world")) << print;
    EXPECT_TRUE(lines[1].starts_with("The second line")) << print;
    EXPECT_EQ(lines[2], "") << print;
    EXPECT_TRUE(lines[3].starts_with("A new paragraph")) << print;
    const fs::path hello = write("hello.brl", "HELLO hello {\nx");
    // Capitals and small letters give the same cells, and a space gives the blank cell. The brace
    // has no cell here and stays as it is, as does the line break.
    EXPECT_EQ(extract_document_text(hello, "cells"), "⠓⠑⠇⠇⠕⠀⠓⠑⠇⠇⠕⠀{\n⠭");
    // Too short to back-translate: the cells.
    EXPECT_EQ(extract_document_text(write("short.brf", "HELLO"), "print"), "⠓⠑⠇⠇⠕");
    // A score this low keeps the back-translation from being chosen, which is why the short file
    // above shows cells.
    EXPECT_EQ(braille_back_translation_score("short"), -1000);

    const std::string hundred(100, 'A');
    // At a width of 40 the 100 cells fall into 40, 40 and 20, and the last line ends in a newline
    // too.
    EXPECT_EQ(wrap_braille_output(hundred, 40), std::string(40, 'A') + "\n" + std::string(40, 'A') +
                                                    "\n" + std::string(20, 'A') + "\n");
    // A width of 10 is raised to 20, which gives five lines of 20.
    EXPECT_EQ(wrap_braille_output(hundred, 10),
              base::join(std::vector<std::string>(5, std::string(20, 'A')), "\n") + "\n");
    // Zero stands for the default width of 40 and is not raised to the minimum.
    EXPECT_EQ(wrap_braille_output(hundred, 0), wrap_braille_output(hundred, 40));
    // A width of 100 is lowered to 80, leaving 20 for the second line.
    EXPECT_EQ(wrap_braille_output(hundred, 100),
              std::string(80, 'A') + "\n" + std::string(20, 'A') + "\n");
    // The break falls right after the twentieth B. The spaces before "CC" are kept at the start of
    // the new line, those after it are dropped, and the blank line stays.
    EXPECT_EQ(wrap_braille_output(std::string(20, 'B') + "  CC  \n\nD", 20),
              std::string(20, 'B') + "\n  CC\n\nD\n");
    // A page break starts the next line, and takes no cell of its length.
    EXPECT_EQ(wrap_braille_output("A\f" + std::string(20, 'B') + "\n\f\nC\f", 20),
              "A\n\f" + std::string(20, 'B') + "\n\f\nC\n");
    // Blank cells at a line's end are content and stay, unlike ordinary spaces.
    EXPECT_EQ(wrap_braille_output("A\u2800\u2800\n", 20), "A\u2800\u2800\n");
    // The leading comma is the capital sign of Braille ASCII, so one capital letter takes two
    // cells.
    EXPECT_EQ(forward_translate_text_to_braille("Hello", "en-us-g2.ctb", "en-us-brf.dis", 40),
              ",HELLO\n");
    EXPECT_EQ(message_of([] {
                  forward_translate_text_to_braille("  \n ", "en-us-g2.ctb", "en-us-brf.dis", 40);
              }),
              "Braille export did not produce any output.");
    // A long text's translation comes back whole.
    std::string long_text;
    // 3,000 times 20 characters make 60,000, far more than a short output buffer would hold.
    for (int i = 0; i < 3000; ++i) long_text += "the quick brown fox ";
    const std::string braille =
        liblouis_translate_text(long_text, "en-us-g1.ctb", "en-us-brf.dis", false);
    // The last argument turns the direction round. The source ends in a single space, so the
    // expected string is the source itself.
    EXPECT_EQ(liblouis_translate_text(braille, "en-us-g1.ctb", "en-us-brf.dis", true),
              base::python_rstrip(long_text) + " ");
}

TEST_F(WordReaders, AnEpubReadsInSpineOrderWithItsTitlesAsHeadings) {
    const std::string text = read_epub_document(fixture("book.epub"));
    size_t last = 0;
    // Ten chapters are needed to tell the orders apart: sorted by name, 10 would come before 2.
    // The full stop in the search text keeps chapter 1 from matching chapter 10.
    for (int n = 1; n <= 10; ++n) {
        const size_t at = text.find("Words of chapter " + std::to_string(n) + ".");
        ASSERT_NE(at, std::string::npos) << n;
        EXPECT_GT(at, last) << "chapter " << n << " out of order";
        last = at;
    }
    EXPECT_EQ(text.substr(0, 34), "# Chapter 1\n\nWords of chapter 1.\n\n");
    // This chapter has a heading of its own, which keeps its level.
    EXPECT_NE(text.find("\n## Heading of 2\n\nWords of chapter 2."), std::string::npos);
    EXPECT_NE(text.find("\n# Chapter 10\n\nWords of chapter 10."), std::string::npos);
    // The table of contents' link was percent-escaped; the member's name has a space.
    EXPECT_TRUE(text.ends_with("# Spaced & escaped\n\nThe eleventh has no title line.")) << text;
    // The key makes different spellings of one member equal: dot segments are resolved, the
    // percent escape is decoded, letters are lowered and the fragment is dropped.
    EXPECT_EQ(epub_archive_key("OEBPS/Text/../Text/Chapter%201.xhtml#x"),
              "oebps/text/chapter 1.xhtml");
    // A link is resolved against the folder of the file holding it, after its outer spaces are
    // trimmed. A blank link gives an empty path, not that folder.
    EXPECT_EQ(epub_join_path("OEBPS/toc.ncx", " Text/a.xhtml "), "OEBPS/Text/a.xhtml");
    EXPECT_EQ(epub_join_path("OEBPS/toc.ncx", "  "), "");
    // The title is matched against the trimmed line. The marker takes the place of the leading
    // tab, while the spaces after the title stay.
    EXPECT_EQ(text_with_epub_toc_headings("intro\n\tThe Title  \nbody", {"The Title"}),
              "intro\n# The Title  \nbody");
    // The title stands 701 characters into the text, too far down to be taken for the chapter's
    // heading, so the heading goes on top and the line itself is left unchanged.
    EXPECT_EQ(text_with_epub_toc_headings(std::string(700, 'x') + "\nLate", {"Late"}),
              "# Late\n\n" + std::string(700, 'x') + "\nLate");
    // A file that is no archive and a sound archive without chapters get different messages.
    EXPECT_EQ(message_of([&] { read_epub_document(fixture("report.pdf")); }),
              "The EPUB book could not be read.");
    EXPECT_EQ(message_of([&] { read_epub_document(fixture("slides.pptx")); }),
              "No readable text was found in this EPUB book.");
}

// The scans against the patterns they stand for, on the shapes that make patterns
// backtrack: unclosed and nested elements, a quote or '>' far away, odd letter case.
TEST(WordHtmlScans, EachScanMatchesWhatItsPatternMatches) {
    const std::vector<std::string> pages = {
        "",
        "plain <b>bold</b> tail",
        "<h1>One</h1><H2 class='x'>Two</h2 ><h3>Three</h2><h3>Four</H3>",
        "<h1>Open <h1>again</h1> <h2>never closed",
        "<h1x>no</h1> <h12>no</h1> <h1\n>yes\nhere</h1\t\n>",
        "<h7>seven</h7> <h1 <h1 a>b</h1>",
        "<h2/>a<h2/>b</h2>",
        "<h1é>word after</h1> <h1\u00A0>space after</h1\u2003>",
        "<script>x</script>a<SCRIPT type=j>y</Script>b<scripts>z</script>c<script>unclosed",
        "<style>s</style><style x>t</style > <style>u</style>",
        "< no close <b> x <",
        "<a href=\"one.xhtml\">One</a> <A HREF='two.xhtml' id=x>Two <b>bold</b></a >",
        "<a id=\"q\" href='x\">y'>Mixed</a> <a href=\"un>closed\">Link</a>",
        "<a href=\"first\" href=\"second\">Two hrefs</a> <ab href=\"no\">x</a>",
        "<a href=\"nothing after",
        "<a href=\"x\">no closing <a href=\"y\">y</a>",
        "<a <a href=\"z\">z</a>",
        "<a data-href=\"no\" href = 'yes'>Spaced</a> <a xhref=\"no\">n</a>",
        "<a\nhref\n=\n\"x\"\n>Lines</a\n>",
        "<h1 class=x>Attr</h1> <h2>Two</h2 >",
        "<h1>Unclosed <h2>two</h2>",
    };
    // These patterns are the reference the hand-written scans must agree with, whatever they match
    // on malformed pages. Changing a scan on purpose means changing its pattern here too.
    const base::Regex tags("<[^>]*>");
    const base::Regex script(R"(<script\b[^>]*>.*?</script>)", {.caseless = true, .dotall = true});
    // Any heading's end tag closes any heading, so "<h3>Three</h2>" counts as closed.
    const base::Regex any_heading(R"(<h[1-6]\b[^>]*>.*?</h[1-6]\s*>)",
                                  {.caseless = true, .dotall = true});
    // The back-reference asks for an end tag of the same level. From "<h3>Three</h2><h3>Four</H3>"
    // it takes one heading with "Three</h2><h3>Four" as its content.
    const base::Regex heading(R"(<h([1-6])\b[^>]*>(.*?)</h\1\s*>)",
                              {.caseless = true, .dotall = true});
    // Nothing is asked before "href", so an attribute ending in it, such as xhref, matches as
    // well. The back-reference lets a target contain the other kind of quote.
    const base::Regex link(R"(<a\b[^>]*?href=(["'])(.*?)\1[^>]*>(.*?)</a\s*>)",
                           {.caseless = true, .dotall = true});
    // Allows space around the equals sign and wants a word boundary before "href". That rules out
    // xhref but not data-href, as the hyphen is itself a boundary.
    const base::Regex spaced_link(R"(<a\b[^>]*?\bhref\s*=\s*(["'])(.*?)\1[^>]*>(.*?)</a\s*>)",
                                  {.caseless = true, .dotall = true});
    // Takes whatever follows the digit as attributes, so "<h1x>" opens a heading here, and the end
    // tag may hold no space.
    const base::Regex attributed_heading(R"(<h([1-6])([^>]*)>(.*?)</h\1>)",
                                         {.caseless = true, .dotall = true});
    // The dot does not match a newline here, so the content has to end on its own line. What
    // follows the digit must be white space or the closing bracket.
    const base::Regex line_heading(R"(<h([1-6])(?:\s[^>]*)?>(.*?)</h\1\s*>)", {.caseless = true});
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(replace_html_tags(page, "|"), tags.replace(page, "|"));
        EXPECT_EQ(remove_html_elements(page, "script"), script.replace(page, ""));
        EXPECT_EQ(html_has_closed_heading(page), any_heading.search(page).has_value());
        // Level and content are both put into the replacement, so a scan that finds the right
        // place but cuts the content wrongly still fails.
        EXPECT_EQ(replace_html_headings(page,
                                        [](int level, std::string_view content) {
                                            return "[" + std::to_string(level) + ":" +
                                                   std::string(content) + "]";
                                        }),
                  heading.replace(page, [&page](const base::Regex::Match& m) {
                      return "[" + std::string(m.group(page, 1)) + ":" +
                             std::string(m.group(page, 2)) + "]";
                  }));
        // The flag chooses which of the two link patterns the scan has to follow.
        for (const bool spaced : {false, true}) {
            std::vector<std::string> scanned, matched;
            for_each_html_link(
                page,
                [&](std::string_view target, std::string_view content, size_t start, size_t end) {
                    // The start and end offsets are compared as well, since callers get them and a
                    // shifted range would not show in the target or the content.
                    scanned.push_back(std::string(target) + "=" + std::string(content) + "@" +
                                      std::to_string(start) + "-" + std::to_string(end));
                },
                spaced);
            for (const auto& m : (spaced ? spaced_link : link).find_all(page))
                matched.push_back(std::string(m.group(page, 2)) + "=" +
                                  std::string(m.group(page, 3)) + "@" + std::to_string(m.start) +
                                  "-" + std::to_string(m.end));
            EXPECT_EQ(scanned, matched) << spaced;
        }
        std::vector<std::string> elements, expected_elements;
        for_each_html_heading(page, [&](const HtmlHeadingElement& h) {
            elements.push_back(std::to_string(h.level) + "|" + std::string(h.attributes) + "|" +
                               std::string(h.content) + "@" + std::to_string(h.start) + "-" +
                               std::to_string(h.end));
        });
        for (const auto& m : attributed_heading.find_all(page))
            expected_elements.push_back(std::string(m.group(page, 1)) + "|" +
                                        std::string(m.group(page, 2)) + "|" +
                                        std::string(m.group(page, 3)) + "@" +
                                        std::to_string(m.start) + "-" + std::to_string(m.end));
        EXPECT_EQ(elements, expected_elements);
        if (page.find('\n') != std::string::npos) continue;  // one line at a time
        const auto first = first_html_heading_of_line(page);
        const auto expected = line_heading.search(page);
        EXPECT_EQ(first.has_value(), expected.has_value());
        // A mismatch was reported just above; this keeps an empty result from being read.
        if (first && expected) {
            // Turns the matched digit into a number: '3' minus '0' is 3.
            EXPECT_EQ(first->first, expected->group(page, 1)[0] - '0');
            EXPECT_EQ(first->second, expected->group(page, 2));
        }
    }
}

TEST_F(WordReaders, ACraftedEpubOpensInOnePass) {
    // 200,000 unclosed headings, 3,000 empty ones, unclosed scripts, a nav document of
    // unclosed links and a sea of '<': each once cost a rescan to the end per tag.
    ASSERT_EQ(run_shell("cd " + folder_->path.string() + " && /usr/bin/python3 -c \"" +
                        "import zipfile\n"
                        "z = zipfile.ZipFile('crafted.epub', 'w', zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('a1.xhtml', '<p>First words.</p>' + '<h1>' * 200000)\n"
                        "z.writestr('a2.xhtml', ('<h2/>' + 'x' * 95) * 3000 + '</h3>')\n"
                        "z.writestr('a3.xhtml', '<p>Third words.</p>' + '<script>' * 100000 +"
                        " '<style>' * 100000)\n"
                        "z.writestr('a4.xhtml', '<p>Fourth words.</p>' + '<' * 200000)\n"
                        "z.writestr('nav.xhtml', '<a href=\\\"x\\\">' * 100000)\n"
                        "z.close()\""),
              0);
    // The clock starts after the archive is made, so the time is the reader's alone.
    const auto start = std::chrono::steady_clock::now();
    const std::string text = read_epub_document(fixture("crafted.epub"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(text.starts_with("First words.")) << text.substr(0, 80);
    // The third and fourth chapters follow the ones with the unclosed tags; finding their words
    // shows that a malformed chapter does not swallow the rest of the book. The archive has no
    // package file, so the chapters are found from its members.
    EXPECT_NE(text.find("Third words."), std::string::npos);
    EXPECT_NE(text.find("Fourth words."), std::string::npos);
    // The limit grows with the test run's timeout scale, for slower machines and builds.
    EXPECT_LT(took, std::chrono::seconds(3) * quilmo::base::testing::timeout_scale());
}

// A chapter the reader refuses for its size is said to be too large, naming the
// cap, rather than the book having no text.
TEST_F(WordReaders, AnEpubChapterOverTheCapIsRefusedForItsSize) {
    ASSERT_EQ(run_shell("cd " + folder_->path.string() + " && /usr/bin/python3 -c \"" +
                        "import zipfile\n"
                        "z = zipfile.ZipFile('huge.epub', 'w', zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('a1.xhtml', '<p>First words.</p>')\n"
                        "w = z.open('a2.xhtml', 'w', force_zip64=True)\n"
                        "w.write(b'<p>')\n"
                        "for i in range(257): w.write(b' ' * 1048576)\n"
                        "w.close()\nz.close()\""),
              0);
    // The second chapter is the opening tag and 257 MiB of spaces, just past the cap. The first is
    // small and readable, but the whole book is refused so that nobody takes a part for all of it.
    EXPECT_EQ(message_of([&] { read_epub_document(fixture("huge.epub")); }),
              "The EPUB book is too large to open: a chapter in it unpacks to more than 256 MB.");
    EXPECT_EQ(message_of([&] { extract_document_text(fixture("huge.epub")); }),
              "The EPUB book is too large to open: a chapter in it unpacks to more than 256 MB.");
}

TEST(WordRtfReader, TheParserKeepsTheTextAndDropsTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}Hello\par World})",
         "Hello\nWorld"},
        {R"({\rtf1 caf\'e9 \'81 \'zz!})", "caf\u00e9 \uFFFD !"},
        {R"({\rtf1 \u8364\'80 end})", "\u20AC end"},
        {R"({\rtf1\uc0 \u8364\'80 end})", "\u20AC\u20AC end"},
        {R"({\rtf1 \u-4064? x})", "\uF020 x"},
        {R"({\rtf1 a\-b\~c\_d})", "a-b c-d"},
        {R"({\rtf1 keep{\*\generator {nested} dropped} this})", "keep this"},
        // A field shows its result, never its instruction.
        {R"({\rtf1 see {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link text}} after})",
         "see link text after"},
        {R"({\rtf1 {\field{\fldinst PAGE}{\fldrslt 7}}})", "7"},
        {R"({\rtf1 \rquote q\ldblquote\pard  same\line next\tab t\emdash\bullet})",
         "\u2019q\u201C same\nnext t-*"},
        {R"({\rtf1 \ldblquote hi\rdblquote  don\rquote t \lquote x})",
         "\u201Chi\u201D don\u2019t \u2018x"},
        // Binary data is skipped by its count, braces and all.
        {"{\\rtf1 Before {\\pict\\wmetafile8 \\bin12 }\xFF\xFE{{\\par}}}} after}", "Before after"},
        {R"({\rtf1 Q .\par\par What is it?})", "Q. What is it?"},
        {R"({\rtf1 a\\b\{c\}})", "a\\b{c}"},
        {"{\\rtf1 broken}}} \\", "broken"},
    };
    // Parser and cleanup run one after the other, so the expected strings show both: the doubled
    // space left by a dropped group, for one, is closed by the cleanup.
    for (const auto& [rtf, text] : cases)
        EXPECT_EQ(clean_rtf_extracted_text(rtf_text_from_raw(rtf)), text) << rtf;
    EXPECT_EQ(decode_rtf_hex_escape("zz"), " ");
    EXPECT_EQ(decode_rtf_unicode_value("x"), std::nullopt);
}

TEST_F(WordReaders, OpeningDispatchesBySuffixAndRtfByContent) {
    // Slide 2 has no text and is left out, while slide 3 keeps its number.
    EXPECT_EQ(
        extract_document_text(fixture("slides.pptx")),
        "Slide 1\nWelcome\nfirst\nsecond\n\nSpeaker notes\nSay hello\n\nSlide 3\nThird slide");
    // The suffix is unknown, so the content decides, and white space before the RTF header is
    // allowed for.
    EXPECT_EQ(extract_document_text(write("letter.dat", "  {\\rtf1 Dear reader\\par Hi}")),
              "Dear reader\nHi");
    // The four skipped bytes are a brace, two binary bytes and another brace; the next brace
    // closes the picture, and the field after it is still read.
    EXPECT_EQ(extract_document_text(write("picture.rtf",
                                          "{\\rtf1 Before {\\pict\\wmetafile8 \\bin4 }\xFF\xFE}} "
                                          "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}")),
              "Before link");
    EXPECT_TRUE(document_open_needs_processing(fixture("letter.dat")));
    EXPECT_EQ(message_of([&] { extract_document_text(write("other.dat", "plain")); }),
              "This file type is not supported yet.");
    // The suffix is compared without regard to case, and line ends become plain newlines.
    EXPECT_EQ(extract_document_text(write("UPPER.TXT", "one\r\ntwo")), "one\ntwo");
    EXPECT_EQ(extract_document_text(write("page.html", "<p>kept</p>")), "<p>kept</p>");
    EXPECT_FALSE(document_open_needs_processing(fixture("page.html")));
    EXPECT_TRUE(document_open_needs_processing(fixture("report.pdf")));
    // RTF content in a .txt file asks for processing, yet the text comes back as the raw source:
    // for a known text suffix the name wins over the content.
    EXPECT_TRUE(document_open_needs_processing(write("rtf.txt", "{\\rtf1 x}")));
    EXPECT_EQ(extract_document_text(fixture("rtf.txt")), "{\\rtf1 x}");
    // Inline elements keep their place in the text; elements of their own are blocks.
    EXPECT_EQ(extract_document_text(write("data.xml", "<a>one<b>two</b> tail <b>two</b><c/></a>")),
              "one two tail two");
    EXPECT_EQ(extract_document_text(write("inline.xml", "<p>Text <b>bold</b> tail.</p>")),
              "Text bold tail.");
    // The repeated title appears once. The note has elements inside it, so its parts become lines
    // of their own, while the inline element stays within its sentence.
    EXPECT_EQ(extract_document_text(write("book.xml",
                                          "<doc><title>Title</title><title>Title</title>"
                                          "<p>A <i>b</i> c<note><x>n1</x><x>n2</x></note></p>"
                                          "<list><item>one</item><item>two</item></list></doc>")),
              "Title\nA b c\nn1\nn2\none\ntwo");
    // XML that does not parse is shown as its source, so the user can still open and mend it.
    EXPECT_EQ(extract_document_text(write("broken.xml", "<a>not closed")), "<a>not closed");
    // Adding or removing a suffix means changing this number too.
    EXPECT_EQ(OPENABLE_DOCUMENT_EXTENSIONS.size(), 31u);
    // Blank lines shrink to one, and a run of three spaces is taken for a line break: the indent
    // gives the blank line before "Indented", the gap parts it from "apart".
    EXPECT_EQ(collapse_and_split_lines("One\n\n\n\nTwo\n   Indented   apart"),
              "One\n\nTwo\n\nIndented\napart");
    EXPECT_EQ(text_to_html_document(""),
              "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Quilmo "
              "Word</title>\n</head>\n<body>\n\n</body>\n</html>\n");
    // The markup characters and the quote are escaped, and a line break becomes a tag followed by
    // a newline.
    EXPECT_NE(text_to_html_document("a<b & 'c'\nd").find("a&lt;b &amp; &#x27;c&#x27;<br>\nd"),
              std::string::npos);
}

TEST_F(WordReaders, OutsidePackagesAreNotTrusted) {
    // Entities stay unexpanded and nothing outside the file is read.
    const fs::path laughs = write("laughs.xml",
                                  "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                  "<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
                                  "<l>start &c; &secret; end</l>");
    const std::string text = extract_document_text(laughs);
    // Entity b alone would expand to 100 letters and c to 1,000, so a run of 100 would betray even
    // one level of expansion.
    EXPECT_EQ(text.find(std::string(100, 'a')), std::string::npos) << text;
    const std::string host = base::python_strip(read_all("/etc/hostname"));
    // An empty name would be found at position 0 of any text and fail the check for no reason.
    if (!host.empty()) {
        EXPECT_EQ(text.find(host), std::string::npos) << text;
    }
    EXPECT_EQ(xml_text_from_bytes(read_all(laughs)).find(std::string(100, 'a')), std::string::npos);
    // A member that unpacks past the cap is an error, whatever the archive says.
    ASSERT_EQ(
        run_shell("cd " + folder_->path.string() +
                  " && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('bomb.zip', 'w', "
                  "zipfile.ZIP_DEFLATED); z.writestr('word/document.xml', b'0' * 5000000); "
                  "z.close()\""),
        0);
    // Opening succeeds, as there is one member of the ten allowed. The error comes with the read,
    // once the member's five million bytes pass the cap of one million.
    base::ZipReader zip(fixture("bomb.zip"), {.max_members = 10, .max_member_bytes = 1000000});
    EXPECT_THROW(zip.read("word/document.xml"), base::ZipReadError);
    // The 600 bytes are a budget over all reads from this reader. The first member still fits;
    // reading on has to use up the rest and throw, although each member is far below its own cap.
    base::ZipReader few(fixture("slides.pptx"),
                        {.max_members = 100, .max_member_bytes = 1 << 20, .max_total_bytes = 600});
    few.read(0);
    EXPECT_THROW(
        {
            for (size_t i = 1; i < few.names().size(); ++i) few.read(i);
        },
        base::ZipReadError);
    // Too many members are refused when the archive is opened, before anything is read from it.
    EXPECT_THROW(base::ZipReader(fixture("slides.pptx"), {.max_members = 2}), base::ZipReadError);
}

}  // namespace
