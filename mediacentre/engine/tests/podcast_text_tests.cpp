#include "mediacentre/engine/podcast_text.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace quilmo::media {
namespace {

TEST(PodcastText, Durations) {
    const std::pair<const char*, long long> cases[] = {
        {"", 0},         {"90", 90000},        {"1:02:03", 3723000}, {"90:00", 5400000}, {"1::2", 0},
        {"1:2:3:4", 0},  {"abc", 0},           {"-5", 0},            {"1234.5", 1234500}, {" 5:30 ", 330000},
        {"1:05:30", 3930000}, {"0:75", 75000}, {"1.9:30", 90000},    {"nan", 0},          {"1e400", 0},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parse_podcast_duration_ms(text), ms) << text;
}

TEST(PodcastText, PublicationDates) {
    EXPECT_EQ(format_pub_date("Mon, 04 Mar 2024 23:30:00 -0800"), "04 March 2024");
    EXPECT_EQ(format_pub_date("5 Mar 2024 01:00:00 GMT"), "05 March 2024");
    EXPECT_EQ(format_pub_date(" March 2024 "), "March 2024");
    EXPECT_EQ(format_pub_date("31 Feb 2024 10:00:00 +0000"), "31 Feb 2024 10:00:00 +0000");
    EXPECT_EQ(format_pub_date("04 Mar 2024"), "04 Mar 2024");
    EXPECT_EQ(format_pub_date("Tue, 5 Mar 24 07:05 EST"), "05 March 2024");
    EXPECT_EQ(format_pub_date(""), "");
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
    std::string accents;
    for (int i = 0; i < 170; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(safe_filename(accents).size(), 320u);  // 160 characters, not bytes
}

TEST(PodcastText, Extensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/ep.MP3?x=1", ".MP3"},      {"https://h/download", ".mp3"},
        {"https://h/file.longextension", ".mp3"}, {"https://h/a.m4a#t=3", ".m4a"},
        {"https://h/.hidden", ".mp3"},          {"https://h/name.", ".mp3"},
        {"https://h/dir.x/file", ".mp3"},       {"https://h/a.b.ogg", ".ogg"},
    };
    for (const auto& [url, ext] : cases) EXPECT_EQ(extension_from_url(url), ext) << url;
}

TEST(PodcastText, StripHtml) {
    EXPECT_EQ(strip_html("a &lt;b&gt; c"), "a  c");
    EXPECT_EQ(strip_html("x<br/>y</p>z"), "x\ny\n\nz");
    EXPECT_EQ(strip_html("<P>One &amp; two</ P >< BR >three <br class=\"x\">four"), "One & two\n\nthree four");
    EXPECT_EQ(strip_html("a  \n\n\n\nb &#233;&#xE9;&eacute;&nbsp;&bogus; <>"), "a\n\nb \xc3\xa9\xc3\xa9\xc3\xa9\xc2\xa0&bogus; <>");
    EXPECT_EQ(strip_html(""), "");
}

TEST(PodcastText, ShowNotesLayout) {
    std::string words;
    while (words.size() < 250) words += "word ";
    const std::string laid = format_show_notes_for_edit_control(base::trim(words));
    for (const auto& line : base::split(base::replace_all(laid, "\r\n", "\n"), '\n')) {
        EXPECT_LE(line.size(), 100u);
        EXPECT_EQ(line, base::trim(line));
    }
    EXPECT_EQ(laid.find("\r\n\r\n"), std::string::npos);

    const std::string address = "https://example.org/" + std::string(130, 'a');
    EXPECT_EQ(format_show_notes_for_edit_control(address), address);
    const std::string mixed = format_show_notes_for_edit_control("See " + address + " for more about this episode");
    EXPECT_EQ(mixed, "See\r\n" + address + "\r\nfor more about this episode");

    EXPECT_EQ(format_show_notes_for_edit_control("First  \t line\r\nsecond\r\n \r\n\r\n\r\nNext &amp; last\n\n"),
              "First line\r\nsecond\r\n\r\nNext & last");
    EXPECT_EQ(format_show_notes_for_edit_control(" \n "), "");
}

}  // namespace
}  // namespace quilmo::media
