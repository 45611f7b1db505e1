/*
 * Runs the podcast text helpers over tables of inputs and expected outputs: durations, dates, file
 * names, extensions, character references, HTML stripping and the layout of show notes. Most tests
 * loop over pairs and print the input when one fails. Character references are measured
 * differently: the test writes a small Python script, sends it the cases as JSON and takes the
 * answers of html.unescape as the expected values, so it needs a Python that can be run.
 */
#include "mediacentre/engine/podcast_text.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

// "names" prints the sorted entity table, one name to a line, and leaves the input unused. Another
// word reads a JSON list from standard input and prints the decoded list in the same order.
std::string run_python_html(const std::string& what, const std::string& input = "") {
    const std::string code =
        what == "names" ? "import html.entities, "
                          "sys\nsys.stdout.write('\\n'.join(sorted(html.entities.html5)))\n"
                        : "import html, json, sys\n"
                          "cases = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                          "sys.stdout.write(json.dumps([html.unescape(c) for c in cases]))\n";
    const std::filesystem::path script = testing::fresh_folder("html-python") / "unescape.py";
    testing::write_bytes(script, code);
    return testing::run_python(script, input);
}

// One Python process handles the whole list. JSON carries the carriage returns and quotes in the
// cases unchanged, but dump() throws on bytes that are not UTF-8, so the cases must be valid
// UTF-8.
std::vector<std::string> python_unescape(const std::vector<std::string>& cases) {
    nlohmann::json list = cases;
    return nlohmann::json::parse(run_python_html("unescape", list.dump()))
        .get<std::vector<std::string>>();
}

TEST(PodcastText, Durations) {
    // Fields count from the right: seconds, minutes, hours. An empty field or a fourth one gives
    // 0, yet "0:75" is accepted as 75 seconds. A fraction counts in the seconds but is dropped
    // from the minutes: "1.9:30" is 60 + 30 seconds. Overflow is possible at each step:
    // 2562047788015216 hours are too many seconds for 64 bits, while 153722867280912930 minutes
    // still fit as seconds and fail when multiplied by 1000.
    const std::pair<const char*, long long> cases[] = {
        {"", 0},
        {"90", 90000},
        {"1:02:03", 3723000},
        {"90:00", 5400000},
        {"1::2", 0},
        {"1:2:3:4", 0},
        {"abc", 0},
        {"-5", 0},
        {"1234.5", 1234500},
        {" 5:30 ", 330000},
        {"1:05:30", 3930000},
        {"0:75", 75000},
        {"1.9:30", 90000},
        {"nan", 0},
        {"1e400", 0},
        // Only decimal numbers: hexadecimal and words that strtod reads are not.
        {"0x10", 0},
        {"0x1p4", 0},
        {"inf", 0},
        {"1:0x10", 0},
        {"+2", 2000},
        {".5", 500},
        {"1e3", 1000000},
        {"5.", 5000},
        // Lengths whose milliseconds no whole number holds are none, never wrapped round.
        {"9007199254740", 9007199254740000},
        {"1e16", 0},
        {"1e300", 0},
        {"2.2e95:00", 0},
        {"2562047788015216:00:00", 0},
        {"-1e300:5", 0},
        {"153722867280912930:0", 0},
        {"1:9223372036854775807", 0},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parse_podcast_duration_ms(text), ms) << text;
}

TEST(PodcastText, PublicationDates) {
    // The day is the sender's: in UTC this moment falls on 5 March.
    EXPECT_EQ(format_pub_date("Mon, 04 Mar 2024 23:30:00 -0800"), "04 March 2024");
    EXPECT_EQ(format_pub_date("5 Mar 2024 01:00:00 GMT"), "05 March 2024");
    // Text that is no date is still trimmed.
    EXPECT_EQ(format_pub_date(" March 2024 "), "March 2024");
    // A day the month does not have is left as text and not rolled over into March.
    EXPECT_EQ(format_pub_date("31 Feb 2024 10:00:00 +0000"), "31 Feb 2024 10:00:00 +0000");
    // Without a time of day the text is not read as a date.
    EXPECT_EQ(format_pub_date("04 Mar 2024"), "04 Mar 2024");
    // A two-digit year, a missing seconds field and a named zone are all accepted.
    EXPECT_EQ(format_pub_date("Tue, 5 Mar 24 07:05 EST"), "05 March 2024");
    EXPECT_EQ(format_pub_date(""), "");
    // A date that cannot be read is kept as it is, whatever its numbers.
    for (const char* odd :
         {"Mon, 04 Mar 2024 99999999999999999999:30:00 +0000",
          "Mon, 04 Mar 2024 23:99999999999999999999 +0000", "04 Mar 2024 123:00:00 GMT"})
        EXPECT_EQ(format_pub_date(odd), odd);
}

TEST(PodcastText, SafeFileNamesStayInsideTheirFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b:c?", "a_b_c_"},
        {"   ", "podcast_episode"},
        {"..", "podcast_episode"},
        {".", "podcast_episode"},
        {" ... ", "podcast_episode"},
        {"Episode 5. ", "Episode 5"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"Tab\tand\n  new line", "Tab_and_ new line"},
        {"caf\xc3\xa9  \xe2\x80\x94 news", "caf\xc3\xa9 \xe2\x80\x94 news"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_filename(in), out) << in;
    EXPECT_EQ(safe_filename(std::string(200, 'x')), std::string(160, 'x'));
    // 120 letters and 50 two-byte characters make 170 characters. Cut to 160, they keep 40 of the
    // accented ones: 120 + 80 = 200 bytes.
    std::string accents(120, 'a');
    for (int i = 0; i < 50; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(safe_filename(accents).size(), 200u);  // 160 characters, not bytes
}

TEST(PodcastText, SafeFileNamesFitAFileNameInBytes) {
    // 300 CJK (3 bytes) or astral (4 bytes) characters: cut at a character boundary.
    std::string cjk, astral;
    for (int i = 0; i < 300; ++i) cjk += "\xe6\x9d\xb1", astral += "\xf0\x9f\x8e\xb5";
    for (const std::string& title : {cjk, astral}) {
        const std::string name = safe_filename(title);
        EXPECT_LE(name.size(), SAFE_FILENAME_MAX_BYTES);
        // A character has at most four bytes, so one that no longer fits leaves at most three
        // unused. A name shorter than that was cut too early.
        EXPECT_GT(name.size(), SAFE_FILENAME_MAX_BYTES - 4);
        EXPECT_TRUE(base::is_valid_utf8(name));
        // The name is a plain beginning of the title: nothing is replaced or added at the cut.
        EXPECT_EQ(title.rfind(name, 0), 0u);
    }
}

TEST(PodcastText, Extensions) {
    // The query and the fragment are cut off first, and the extension keeps its letters as they
    // are. It comes from the last dot of the last path part, so "dir.x" does not count. A leading
    // dot, a dot at the end or a very long ending gives ".mp3".
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/ep.MP3?x=1", ".MP3"},
        {"https://h/download", ".mp3"},
        {"https://h/file.longextension", ".mp3"},
        {"https://h/a.m4a#t=3", ".m4a"},
        {"https://h/.hidden", ".mp3"},
        {"https://h/name.", ".mp3"},
        {"https://h/dir.x/file", ".mp3"},
        {"https://h/a.b.ogg", ".ogg"},
    };
    for (const auto& [url, ext] : cases) EXPECT_EQ(extension_from_url(url), ext) << url;
}

// Character references as the HTML standard reads them, compared with Python's
// html.unescape: the whole named table, the legacy names that stand without ";",
// Windows-1252 for 0x80-0x9F and the rules for odd numbers.
TEST(PodcastText, CharacterReferencesFollowTheHtmlStandard) {
    // "&notit;" is no name as a whole, but it starts with "not", which is allowed without ";", so
    // the longest known beginning has to be found. One literal below is split in two because the
    // "a" of "amp" would otherwise be read as part of the hex escape before it.
    std::vector<std::string> cases = {
        "&amp",
        "&amp;",
        "&ampx;",
        "&nbsp;x",
        "&nbspx",
        "&notit;",
        "&notin",
        "&notin;",
        "&#x80;",
        "&#128;",
        "&#x81;",
        "&#x9F;",
        "&#0;",
        "&#1;",
        "&#x0d;",
        "&#xD800;",
        "&#x110000;",
        "&#99999999999999999999;",
        "&#65",
        "&#x41",
        "&#x;",
        "&#;",
        "&#xG;",
        "&;",
        "& amp;",
        "&NotNestedGreaterGreater;",
        "&fjlig;",
        "&AMP",
        "&apos;",
        "&Aacute",
        "&aacute;b",
        "&ThickSpace;",
        "&caf\xc3\xa9;",
        "&\xc3\xa9"
        "amp;",
        "&" + std::string(40, 'a') + ";",
        "a&b&c",
        "&&amp;",
        "&lt&gt",
        "&#X41;",
        "&#0065;",
        "&#xfffe;",
        "&#x1F600;",
        "&Eacute&eacute",
        "x&amp\rb",
    };
    std::vector<std::string> names = base::split(run_python_html("names"), '\n');
    // The table lists a legacy name twice, with and without ";". The count shows that the output
    // arrived whole and was split correctly before it is used.
    ASSERT_EQ(names.size(), 2231u);
    // The "x" follows the name directly. An entry with ";" ends there, while one without it must
    // be recognised with a letter right behind.
    for (const std::string& name : names) cases.push_back("<&" + name + "x>");
    const std::vector<std::string> expected = python_unescape(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(html_unescape(cases[i]), expected[i]) << cases[i];
    // Stripping decodes by the same rules: 0x80 is the euro sign, and "&amp" works without its
    // ";".
    EXPECT_EQ(strip_html("&#x80; &euro; &amp"), "\xe2\x82\xac \xe2\x82\xac &");
}

TEST(PodcastText, StripHtmlLeavesTextOnly) {
    // Whatever stands between "<" and ">" goes, even in "1 < 2 and 3 > 2". Escaped tags are
    // treated like real ones. A script or comment that is not closed takes the rest of the text
    // with it. "--!>" ends a comment too, and "<!-->" and "<!--->" are complete comments, so the
    // text after them stays. Spaces on both sides of a removed tag remain, which gives "a  d".
    const std::pair<const char*, const char*> cases[] = {
        {"<scr<script>ipt>alert(1)</script>", ""},
        {"A<script><script>alert(1)</script></script>B", "AB"},
        {"<scr<b>ipt>alert(2)</scr</b>ipt> after", "after"},
        {"&lt;script&gt;alert(3)&lt;/script&gt;text", "text"},
        {"<style>p { color: red }</style>Styled", "Styled"},
        {"Before <SCRIPT type='x'>code", "Before"},
        {"a <b <i>c</i>> d", "a  d"},
        {"1 < 2 and 3 > 2", "1  2"},
        {"<description>note</description>", "note"},
        {"Notes <!--<script>alert(4)</script>--> after", "Notes  after"},
        {"<!-- a > b -->kept", "kept"},
        {"open <!-- never closed <b>x</b>", "open"},
        {"<!--<script>alert(3)//-->After nesting", "After nesting"},
        {"<p><!--<script>alert(3)//--></p>After nesting", "After nesting"},
        {"&lt;!--&lt;script&gt;alert(3)//--&gt;After nesting", "After nesting"},
        {"<!--<script>alert(3)//--!>After nesting", "After nesting"},
        {"<a href='<!--<script>alert(3)//-->'>After nesting</a>", "After nesting"},
        {"<!--<scr<script>ipt>alert(3)//</scr</script>ipt>-->After nesting", "After nesting"},
        {"<!---->After nesting", "After nesting"},
        {"<!-->After nesting", "After nesting"},
        {"<!--->After nesting<!-- x", "After nesting"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_html(in), out) << in;
}

TEST(PodcastText, StripHtml) {
    EXPECT_EQ(strip_html("a &lt;b&gt; c"), "a  c");
    // A br gives one line feed, the end of a paragraph two.
    EXPECT_EQ(strip_html("x<br/>y</p>z"), "x\ny\n\nz");
    // Spaces inside a tag and capital letters do not matter. The paragraph end and the br together
    // make three line feeds, which shrink to two. The br with an attribute is removed without a
    // line break.
    EXPECT_EQ(strip_html("<P>One &amp; two</ P >< BR >three <br class=\"x\">four"),
              "One & two\n\nthree four");
    // Spaces before a line break go and four line feeds become two. The no-break space is kept as
    // it is, and so are the unknown name and the empty "<>".
    EXPECT_EQ(strip_html("a  \n\n\n\nb &#233;&#xE9;&eacute;&nbsp;&bogus; <>"),
              "a\n\nb \xc3\xa9\xc3\xa9\xc3\xa9\xc2\xa0&bogus; <>");
    EXPECT_EQ(strip_html(""), "");
}

TEST(PodcastText, ShowNotesLayout) {
    // Fifty words of five bytes each, 250 in all, need at least three lines of up to 100.
    std::string words;
    while (words.size() < 250) words += "word ";
    const std::string laid = format_show_notes_for_edit_control(base::trim(words));
    for (const auto& line : base::split(base::replace_all(laid, "\r\n", "\n"), '\n')) {
        EXPECT_LE(line.size(), 100u);
        EXPECT_EQ(line, base::trim(line));
    }
    // Wrapping must not turn one paragraph into several.
    EXPECT_EQ(laid.find("\r\n\r\n"), std::string::npos);

    // 20 + 130 = 150 characters, more than a line holds. A word this long is not broken but gets a
    // line of its own, as the mixed text below shows.
    const std::string address = "https://example.org/" + std::string(130, 'a');
    EXPECT_EQ(format_show_notes_for_edit_control(address), address);
    const std::string mixed =
        format_show_notes_for_edit_control("See " + address + " for more about this episode");
    EXPECT_EQ(mixed, "See\r\n" + address + "\r\nfor more about this episode");

    // A tab among spaces shrinks to one space, and a single line break stays. Lines with nothing
    // but spaces count as empty, and a row of them becomes one blank line.
    EXPECT_EQ(format_show_notes_for_edit_control(
                  "First  \t line\r\nsecond\r\n \r\n\r\n\r\nNext &amp; last\n\n"),
              "First line\r\nsecond\r\n\r\nNext & last");
    EXPECT_EQ(format_show_notes_for_edit_control(" \n "), "");
}

}  // namespace
}  // namespace quilmo::media
