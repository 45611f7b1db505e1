// The text utilities against Python's reading of the same rules: document keys,
// decoding files of unknown encoding, the recent-files limit, backup stems, the
// find and replace codes and HTML to text; and the normalisers' own cases.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/regex.h"
#include "base/tests/test_support.h"
#include "word/engine/tests/python_reference.h"
#include "word/engine/text_utilities.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using nlohmann::json;
namespace fs = std::filesystem;

// Builds one request for the Python reference. The tests collect their requests in an array and
// send it in a single call, and the answer for request i is golden[i].
json request(const char* op, json arg) { return {{"op", op}, {"arg", std::move(arg)}}; }

TEST(WordTextUtilities, DocumentKeysMatchPythonAndKeepCaseApart) {
    base::testing::TempDir dir;
    base::testing::write_all(dir / "Report.txt", "x");
    // The link points to the folder that contains it, so link/Report.txt reaches the same file by
    // a second path.
    fs::create_directory_symlink(dir.path, dir / "link");
    // Only Report.txt exists, directly and through the link. The others cover a name differing in
    // case, a .. after a folder that does not exist, a relative path and, as the empty string, a
    // document without a path.
    const std::vector<std::string> paths = {(dir / "Report.txt").string(),
                                            (dir / "report.txt").string(),
                                            (dir / "link" / "Report.txt").string(),
                                            (dir / "missing" / ".." / "new.txt").string(),
                                            "relative/naïve.txt",
                                            ""};
    json requests = json::array();
    for (const auto& p : paths) requests.push_back(request("document_key", p));
    const json golden = word::testing::python_reference(requests);
    // The empty string is turned into nullopt here, because the C++ side takes an optional path
    // where the request carries a string.
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(document_key(paths[i].empty() ? std::nullopt : std::optional<fs::path>(paths[i])),
                  golden[i].get<std::string>())
            << paths[i];
    // Exact paths: two files that differ in case only are two documents; a link
    // to the same file is the same document.
    EXPECT_NE(document_key(dir / "Report.txt"), document_key(dir / "report.txt"));
    EXPECT_EQ(document_key(dir / "Report.txt"), document_key(dir / "link" / "Report.txt"));
    EXPECT_EQ(document_key(std::nullopt), "untitled");
}

TEST(WordTextUtilities, ReadTextFileDecodesAsPythonDoes) {
    base::testing::TempDir dir;
    // Contents with NUL bytes are given with their length, since a plain literal would end at the
    // first NUL. Some literals are split because a hex escape takes in every hex digit that
    // follows: without the split, the A after \xFE would become part of the escape. In
    // odd_tail.txt the text Hi is followed by a lone high surrogate and half a code unit.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf16le.txt", std::string("\xFF\xFEH\0e\0l\0l\0o\0\r\0\n\0\xE9\0", 18)},
        {"utf16be.txt", std::string("\xFE\xFF\0H\0i\0!\0\x20\xAC", 12)},
        {"one_char.txt", std::string("\xFF\xFE"
                                     "A\0",
                                     4)},
        {"odd_tail.txt", std::string("\xFF\xFEH\0i\0\x00\xD8\0", 9)},
        {"cp1252.txt", "caf\xE9 \x93quoted\x94"},
        {"cp1252_undefined.txt", "caf\xE9 \x81"},
        {"crcrlf.txt", "one\r\r\ntwo\r\nthree\rfour\r\r\r\nfive"},
        {"utf8_bom.txt", "\xEF\xBB\xBFna\xC3\xAFve"},
        {"visible_marks.txt", " \xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF\xC3\xBEtext"},
        {"nul.txt", std::string("a\0b\xEF\xBB\xBF"
                                "c",
                                7)},
        {"empty.txt", ""},
    };
    json requests = json::array();
    for (const auto& [name, bytes] : files) {
        // The files are written before the reference is asked, because Python opens the same files
        // by path.
        base::testing::write_all(dir / name, bytes);
        requests.push_back(request("read_text_file", (dir / name).string()));
    }
    const json golden = word::testing::python_reference(requests);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string text = read_text_file(dir / files[i].first);
        // Two stages are compared for each file: the decoded text, and that text after
        // normalize_editable_text.
        EXPECT_EQ(text, golden[i]["text"].get<std::string>()) << files[i].first;
        EXPECT_EQ(normalize_editable_text(text), golden[i]["editable"].get<std::string>())
            << files[i].first;
    }
    // The byte E9 followed by a blank is not valid UTF-8, so the file is read as cp1252, where E9
    // is é and 93 and 94 are the curly quotes.
    EXPECT_EQ(read_text_file(dir / "cp1252.txt"), "café “quoted”");
    // 81 has no character in cp1252, and that changes the reading of the whole file: E9 becomes a
    // replacement character too, not é.
    EXPECT_EQ(read_text_file(dir / "cp1252_undefined.txt"), "caf\uFFFD \uFFFD");
    // After the mark only two bytes remain, and they come back as the two characters A and NUL
    // instead of one UTF-16 letter.
    EXPECT_EQ(read_text_file(dir / "one_char.txt"), std::string("A\0", 2));
    // CR CR LF counts as one line break, not two.
    EXPECT_EQ(normalize_editable_text("a\r\r\nb"), "a\nb");
    EXPECT_THROW(read_text_file(dir / "absent.txt"), std::exception);
}

TEST(WordTextUtilities, RecentFileLimitAndBackupStemMatchPython) {
    // The limit may be absent, a number, a numeric or other string, a boolean, a list or null. The
    // expected values come from Python, so its conversion rules decide.
    const std::vector<json> settings = {json::object(),
                                        {{"recent_file_count", "7"}},
                                        {{"recent_file_count", 0}},
                                        {{"recent_file_count", 200}},
                                        {{"recent_file_count", 2}},
                                        {{"recent_file_count", true}},
                                        {{"recent_file_count", "many"}},
                                        {{"recent_file_count", 12.9}},
                                        {{"recent_file_count", ""}},
                                        {{"recent_file_count", false}},
                                        {{"recent_file_count", " 30 "}},
                                        {{"recent_file_count", "7.5"}},
                                        {{"recent_file_count", json::array({1})}},
                                        {{"recent_file_count", nullptr}}};
    const std::vector<std::string> stems = {"/docs/Résumé (draft).txt",
                                            "/docs/" + std::string(100, 'a') + ".txt",
                                            "/docs/.bashrc",
                                            "/docs/archive.tar.gz",
                                            "/docs/name.",
                                            "/docs/   .txt",
                                            "/docs/***.md",
                                            ""};
    // Both lists go into one request array, settings first. The answer for stem i is therefore at
    // settings.size() + i, and a new setting shifts the stems by itself.
    json requests = json::array();
    for (const auto& s : settings) requests.push_back(request("recent_file_limit", s));
    for (const auto& s : stems) requests.push_back(request("backup_file_stem", s));
    const json golden = word::testing::python_reference(requests);
    for (size_t i = 0; i < settings.size(); ++i)
        EXPECT_EQ(recent_file_limit(settings[i]), golden[i].get<int>()) << settings[i].dump();
    for (size_t i = 0; i < stems.size(); ++i)
        EXPECT_EQ(
            backup_file_stem(stems[i].empty() ? std::nullopt : std::optional<fs::path>(stems[i])),
            golden[settings.size() + i].get<std::string>())
            << stems[i];
    // Each é and each parenthesis becomes one underscore, although é is two bytes in UTF-8, while
    // the blank stays.
    EXPECT_EQ(backup_file_stem(fs::path("Résumé (draft).txt")), "R_sum_ _draft_");
}

// Replaces every case-insensitive match as the main window does: the pattern
// from the find codes, the replacement expanded and taken literally.
json replace_all(const std::string& find, const std::string& replacement,
                 const std::string& document) {
    const base::Regex pattern(find_replace_regex_source(find), {.caseless = true});
    // The replacement is expanded once for the whole document, which is passed along because the
    // expansion takes it into account.
    const std::string expanded = expand_find_replace_replacement(replacement, document);
    const auto matches = pattern.find_all(document);
    // Returning the text from a callback keeps it literal: the replacement $1\0 in the cases below
    // is inserted as it stands and not read as group references.
    return {{"text", pattern.replace(document, [&](const auto&) { return expanded; })},
            {"count", matches.size()}};
}

TEST(WordTextUtilities, FindAndReplaceCodesMatchPython) {
    // Each row holds the find text, the replacement and the document. Some have a caret that
    // starts none of the codes p, t or ^, as in a^b and end^, and one is full of regex characters,
    // which must match as plain text.
    const std::vector<std::array<std::string, 3>> cases = {
        {"^p", "|", "a\r\nb\rc\nd"},
        {"^P", "^p", "one\r\ntwo"},
        {"x^px", "-", "x\nx x\rx"},
        {"^p", "^p", "only\nline feeds\n"},
        {"^p^p", "^p", "one\r\ntwo\r\n\r\nthree\r\n"},
        {"^t", "^^", "a\tb\tc"},
        {"a^b", "ok", "a^b A^B ab"},
        {"end^", "!", "the end^ END"},
        {"^^", "^t", "1^2^^3"},
        {"(1+1)*[x]?", "$1\\0", "(1+1)*[X]? and (1+1)*[x]?"},
        {"naïve.", "NAÏVE", "Naïve! naïveX"},
    };
    json requests = json::array();
    // Three plain strings in braces become a JSON array, so the reference receives them in the
    // order of the row.
    for (const auto& c : cases) requests.push_back(request("replace_all", {c[0], c[1], c[2]}));
    const json golden = word::testing::python_reference(requests);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(replace_all(cases[i][0], cases[i][1], cases[i][2]), golden[i]) << cases[i][0];
    // CR LF is a single match for ^p; counting CR and LF apart would give 2.
    EXPECT_EQ(replace_all("^p", "", "a\r\nb")["count"], 1);
}

TEST(WordTextUtilities, HtmlToTextMatchesPython) {
    // The cases vary the form of the tags: capitals, blanks inside the brackets, a tag left open,
    // a script whose own text holds <p>, and the unknown heading h7. The entities are named,
    // decimal, hexadecimal, unknown or without their semicolon.
    const std::vector<std::string> cases = {
        "<p>One</p><p>Two<br>Three<BR />Four<br/ >x</P >",
        "<h1>Title</h1>Before<script type=\"x\">var a = '<p>';\n</script>After",
        "<STYLE>\np { color: red }\n</style>Text &amp; more &lt;tags&gt; &eacute;&#233;&#x263A; "
        "&notit;",
        "<h7>no</h7><h6>six</h6 ><div class='a'>div</div>",
        "unclosed <b bold",
        "&nbsp;&NotANamedEntity; &amp",
    };
    json requests = json::array();
    for (const auto& c : cases) requests.push_back(request("html_to_text", c));
    const json golden = word::testing::python_reference(requests);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(html_to_text(cases[i]), golden[i].get<std::string>()) << cases[i];
}

TEST(WordTextUtilities, NormalisersAndSmallHelpers) {
    EXPECT_EQ(normalize_pasted_text("a\u2029b\u2028c\vd\fe\r\nf"), "a\nb\nc\nd\ne\nf");
    // Either dash becomes a hyphen with a blank on both sides, a tab becomes four blanks, a
    // no-break space becomes a plain one, and each ligature is spelt out.
    EXPECT_EQ(normalize_basic_text("\u201CHi\u201D \u2018x\u2019 a\u2013b\tc\u00A0d \uFB01nal "
                                   "\uFB00, \uFB03x e\u2014f"),
              "\"Hi\" 'x' a - b    c d final ff, ffix e - f");
    // Ligatures split from their word come back together; a short tail stays apart.
    EXPECT_EQ(normalize_basic_text("fi nal of fl oor and fi x, Ffi cial"),
              "final of floor and fi x, Fficial");
    EXPECT_EQ(clean_path("  \"/a b/c.txt\"  "), "/a b/c.txt");
    // CR LF wins although a lone line feed comes first in the text.
    EXPECT_EQ(preferred_newline_for_text("a\nb\r\nc"), "\r\n");
    EXPECT_EQ(preferred_newline_for_text("a\rb"), "\r");
    EXPECT_EQ(preferred_newline_for_text("a\nb"), "\n");
    // Blanks before a leading mark go together with the marks. In the next check no mark leads the
    // text, so its blanks and the mark at the end all stay.
    EXPECT_EQ(strip_visible_bom_artifacts("  \uFEFF\uFEFFx"), "x");
    EXPECT_EQ(strip_visible_bom_artifacts("  x\uFEFF"), "  x\uFEFF");
}

TEST(WordTextUtilities, WriteTextFileReplacesWholeWithLineFeeds) {
    base::testing::TempDir dir;
    const fs::path file = dir / "out.txt";
    write_text_file(file, "one\r\ntwo\rthree\uFEFF");
    // Both CR LF and a lone CR are written as a line feed, and the mark at the end is dropped.
    EXPECT_EQ(base::testing::read_all(file), "one\ntwo\nthree");
    write_text_file(file, "é", "utf-16");
    // The new content is a little-endian mark and one code unit, 4 bytes in place of the earlier
    // 13, with nothing of the longer text left behind.
    EXPECT_EQ(base::testing::read_all(file), std::string("\xFF\xFE\xE9\0", 4));
    // An unknown encoding is refused without harm to the existing file, whose bytes are compared
    // again afterwards.
    EXPECT_THROW(write_text_file(file, "x", "ebcdic"), std::runtime_error);
    EXPECT_EQ(base::testing::read_all(file), std::string("\xFF\xFE\xE9\0", 4));
    // A folder where the file should be: the write fails and leaves no temporary file.
    fs::create_directory(dir / "taken");
    EXPECT_THROW(write_text_file(dir / "taken", "x"), std::exception);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.path)) left.push_back(entry.path());
    // The two entries are out.txt and the folder taken; a temporary file left by the failed write
    // would be a third.
    EXPECT_EQ(left.size(), 2u);
}

}  // namespace
