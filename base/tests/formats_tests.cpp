// The INI reader, CSV writer and date patterns against Python itself; the
// decimal reader and Windows-1252 decoder against tables.
#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "base/csv.h"
#include "base/dates.h"
#include "base/decimal.h"
#include "base/ini.h"
#include "base/tests/python_reference.h"
#include "base/text.h"

using namespace quilmo::base;
using nlohmann::json;

namespace {

// Turns a parse into the shape the Python reference answers with. A refused text becomes null, so
// a refusal on both sides compares equal. Otherwise each section is [name, [[key, value], ...]];
// pairs are arrays rather than object members so that their order is compared too.
json ini_as_json(const IniResult& r) {
    if (!r.file) return nullptr;
    json sections = json::array();
    for (const auto& s : r.file->sections()) {
        json values = json::array();
        // nlohmann reads a braced list as an object only if each element is itself a two-element
        // array that starts with a string. Two plain strings therefore become the array [k, v],
        // while the list returned below becomes an object.
        for (const auto& [k, v] : s.values) values.push_back({k, v});
        sections.push_back({s.name, values});
    }
    return {{"sections", sections}, {"defaults", json::array()}};
}

}  // namespace

// No verdict is written down here: the reference decides for each text and dialect, so a new case
// needs only a new text.
TEST(Ini, BothDialectsAcceptAndRejectWhatConfigparserDoes) {
    const std::vector<std::string> texts = {
        "[APIKey]\nAPIKey = QMabc\n",
        "[APIKey]\r\napikey: \"sk-1\"\r\n",
        "; comment\n# comment\n[A]\nk=v\n  more\n\n  after blank\nx = y = z\n",
        "[A]\nk=v\n\n\n",
        "[A]\nk=v\n   # indented comment\n  continued\n",
        "[A]\nKey=1\nkey=2\n",            // duplicate only when keys fold
        "[A]\nk=1\n[A]\nj=2\n",           // repeated section
        "k=1\n[A]\n",                     // value before any section
        "[A]\njust words\n",              // neither key nor header
        "[A]\n=value\n",                  // empty key
        "[A] trailing\nk=v\n",            // header followed by text
        "[a]b]\nk=v\n[ spaced ]\nk=v\n",  // header names as written
        "[A]\n  k = v \t\n",              // an indented first key
        "[A]\nurl=http://x:8080/a=b\n",   // the first delimiter splits
        "[A]\nk:v\n",                     // ':' is a key only in the key-file dialect
        "[A]\rk=v\rj=w",                  // lone CR line ends
        "[A]\nk=\u00a0v\u3000\n",         // Unicode white space is trimmed
        "[A]\nK\u00c9Y=1\n",              // non-ASCII key lower-cased
        "",
        "\n\n",
        "[DEFAULT]\nd=1\n[A]\nk=v\n",
    };
    json requests = json::array();
    // The answers carry no label and are matched by position, so this nesting must stay the same
    // as in the checking loop below. With 21 texts, expected[0] to expected[20] belong to the
    // first dialect and expected[21] is the first text again under the second.
    for (const IniDialect& d : {ini_key_file_dialect(), ini_legacy_dialect()})
        for (const auto& t : texts)
            requests.push_back({{"kind", "ini"},
                                {"text", t},
                                {"delimiters", d.delimiters},
                                {"lower", d.lower_case_keys}});
    const json expected = quilmo::base::testing::python_reference(requests);
    size_t n = 0;
    for (const IniDialect& d : {ini_key_file_dialect(), ini_legacy_dialect()})
        for (const auto& t : texts) {
            json want = expected[n++];
            // ini_as_json leaves defaults empty, so they are emptied here as well and only
            // sections are compared; the next test looks at defaults. The null of a refused text
            // is not an object and stays null, so a text that Python refuses must be refused here
            // too.
            if (want.is_object()) want["defaults"] = json::array();
            EXPECT_EQ(ini_as_json(parse_ini(t, d)), want)
                << "dialect " << d.delimiters << ": " << t;
        }
}

TEST(Ini, LookupFoldsKeysOnlyInTheKeyFileDialectAndFallsBackToDefaults) {
    const std::string text = "[DEFAULT]\nshared=d\n[APIKey]\nAPIKey = QMxyz\n";
    auto keys = parse_ini(text, ini_key_file_dialect());
    ASSERT_TRUE(keys.file);
    // The name asked for is folded like the names in the file, so a third spelling still finds the
    // value.
    EXPECT_EQ(keys.file->get("APIKey", "APIKEY"), "QMxyz");
    EXPECT_EQ(keys.file->get("APIKey", "shared"), "d");
    EXPECT_FALSE(keys.file->has_section("apikey"));  // section names keep their case
    // The default values can be reached through get(), as "shared" was above, but their section is
    // not listed as one.
    EXPECT_FALSE(keys.file->has_section("DEFAULT"));
    auto legacy = parse_ini(text, ini_legacy_dialect());
    ASSERT_TRUE(legacy.file);
    EXPECT_EQ(legacy.file->get("APIKey", "APIKey"), "QMxyz");
    // Without folding, a key in another case is simply absent: an empty optional and not an empty
    // string.
    EXPECT_EQ(legacy.file->get("APIKey", "apikey"), std::nullopt);
    auto bad = parse_ini("[A]\nk=1\n[A]\n", ini_legacy_dialect());
    EXPECT_FALSE(bad.file);
    // Lines count from 1, and the error points at the second [A] header, not at the first.
    EXPECT_EQ(bad.error_line, 3);
}

TEST(Csv, RowsMatchPythonCsvWriterWithUtf8Sig) {
    // The rows mix what forces quotes (comma, quote, CR, LF) with what does not (tab, outer
    // spaces, single quotes, a leading =). A row of one empty field is a case of its own: Python
    // writes it as a quoted empty string, so that it is not a blank line, while two empty fields
    // are a bare comma.
    const std::vector<std::vector<std::string>> rows = {
        {"Title", "Author", "Notes"},
        {"plain", "with, comma", "say \"hi\""},
        {"line\nbreak", "cr\rend", "crlf\r\nend"},
        {""},
        {"", ""},
        {" lead", "trail ", "tab\there", "'single'", "Straße €"},
        {"=1+2", "@x", "-", "#"},
    };
    json req = {{"kind", "csv"}, {"rows", rows}};
    const json expected = quilmo::base::testing::python_reference(json::array({req}));
    EXPECT_EQ(csv_document(rows), expected[0].get<std::string>());
    // With false the byte order mark that utf-8-sig puts first is left out; the row still ends in
    // CR LF.
    EXPECT_EQ(csv_document({{"a"}}, false), "a\r\n");
}

TEST(Dates, PatternsReadExactlyWhatStrptimeReads) {
    // Many cases sit at an edge. Python reads two-digit years from 69 as 19xx and up to 68 as
    // 20xx, so 1/1/69 is 1969 and 1/1/68 is 2068. %Y wants four digits, so 999 fails. In
    // 2026-01-310 the day takes 31 and the 0 left over refuses the whole text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"03/04/2026", "%m/%d/%Y"},
        {"03/04/2026", "%d/%m/%Y"},
        {"12/31/2026", "%d/%m/%Y"},
        {"12/31/2026", "%m/%d/%Y"},
        {"31/12/26", "%d/%m/%y"},
        {"1/1/69", "%d/%m/%y"},
        {"1/1/68", "%d/%m/%y"},
        {"1/1/999", "%d/%m/%Y"},
        {"1/1/999", "%d/%m/%y"},
        {"2026-3-4", "%Y-%m-%d"},
        {"0000-01-01", "%Y-%m-%d"},
        {"2026-02-29", "%Y-%m-%d"},
        {"2024-02-29", "%Y-%m-%d"},
        {"2026-04-31", "%Y-%m-%d"},
        {"2026-01-310", "%Y-%m-%d"},
        {"5 May 2026", "%d %B %Y"},
        {"5 may 2026", "%d %b %Y"},
        {"May 5, 2026", "%B %d, %Y"},
        {"May 5 2026", "%b %d %Y"},
        {"Sept 5 2026", "%b %d %Y"},
        {"Sep 5 2026", "%b %d %Y"},
        {"SEPTEMBER  5\t2026", "%B %d %Y"},
        {"May  5 2026", "%B %d %Y"},
        {" 5/1/2026", "%d/%m/%Y"},
        {"05/ 1/2026", "%m/%d/%Y"},
        {"00/01/2026", "%d/%m/%Y"},
        {"1/13/2026", "%d/%m/%Y"},
        {"\u0661\u0662/1/2026", "%d/%m/%Y"},
        {"1/1/\u0662\u0660\u0662\u0666", "%d/%m/%Y"},
        {"1.2.2026", "%d.%m.%Y"},
        {"1-2-2026", "%d.%m.%Y"},
        {"2026/1/1 ", "%Y/%m/%d"},
        {"May5 2026", "%B %d %Y"},
        {"5 May\u00a02026", "%d %B %Y"},
    };
    json requests = json::array();
    for (const auto& [text, pattern] : cases)
        requests.push_back({{"kind", "date"}, {"text", text}, {"pattern", pattern}});
    const json expected = quilmo::base::testing::python_reference(requests);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto got = parse_date_with_pattern(cases[i].first, cases[i].second);
        // A date is compared as its ISO text and a refusal as null, so reading a text that Python
        // refuses fails as surely as reading a wrong day.
        EXPECT_EQ(got ? json(got->iso()) : json(nullptr), expected[i])
            << cases[i].first << " with " << cases[i].second;
    }
}

TEST(Dates, LocaleNameAndOrder) {
    struct Env {
        const char *all, *time, *lang, *name;
    };
    // LC_ALL goes before LC_TIME, and that before LANG. The variables are set to empty rather than
    // removed, so the rows also show that an empty one passes the choice on. In the second row
    // LC_TIME wins over LANG and loses its @euro, which gives de_DE; C and POSIX give no name.
    for (const Env& e : std::vector<Env>{{"", "", "en_US.UTF-8", "en_US"},
                                         {"", "de_DE@euro", "en_US.UTF-8", "de_DE"},
                                         {"sv_SE.ISO-8859-1", "de_DE", "en_US", "sv_SE"},
                                         {"", "", "C.UTF-8", ""},
                                         {"POSIX", "", "", ""},
                                         {"", "", "", ""}}) {
        setenv("LC_ALL", e.all, 1);
        setenv("LC_TIME", e.time, 1);
        setenv("LANG", e.lang, 1);
        EXPECT_EQ(user_locale_name(), e.name) << e.all << "|" << e.time << "|" << e.lang;
    }
    // The region decides, whether joined by a hyphen or an underscore, in either case, and also
    // after a script part as in zh-Hans-CN. A language without a region, or an empty name, falls
    // to DMY.
    for (auto [name, order] :
         std::vector<std::pair<const char*, const char*>>{{"sv-SE", "YMD"},
                                                          {"ja-JP", "YMD"},
                                                          {"zh-Hans-CN", "YMD"},
                                                          {"en_US", "MDY"},
                                                          {"fil-PH", "MDY"},
                                                          {"en-GB", "DMY"},
                                                          {"de_DE", "DMY"},
                                                          {"en", "DMY"},
                                                          {"", "DMY"},
                                                          {"EN-us", "MDY"}})
        EXPECT_EQ(date_order_for_locale(name), order) << name;
}

TEST(Decimal, ReadsExactValuesAndRefusesEverythingElse) {
    // An empty second member means the text must be refused. The others give the normal form: no
    // exponent, no trailing zeros, no sign on zero, so 1E-2 reads back as 0.01. An underscore is
    // taken only between two digits, in the exponent too.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"5", "5"},
        {"5.", "5"},
        {".5", "0.5"},
        {"5.25", "5.25"},
        {"  -12.50 ", "-12.5"},
        {"+1e3", "1000"},
        {"1E-2", "0.01"},
        {"1_000", "1000"},
        {"1_0_0", "100"},
        {"1__000", {}},
        {"_1", {}},
        {"1_", {}},
        {"1_.5", {}},
        {"1e1_0", "10000000000"},
        {"\u0661\u0662", "12"},
        {"0.000", "0"},
        {"-0", "0"},
        {".", {}},
        {"", {}},
        {"e5", {}},
        {"1e", {}},
        {"1.2.3", {}},
        {"inf", {}},
        {"NaN", {}},
        {"Infinity", {}},
        {"1 2", {}},
        {"0x10", {}},
        {"12a", {}},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& [text, want] : cases) {
        auto d = parse_decimal(text);
        EXPECT_EQ(d ? std::optional(decimal_text(*d)) : std::nullopt, want) << text;
    }
    // Dereferences without a check, so it is only for texts that must parse.
    auto v = [](const char* t) { return *parse_decimal(t); };
    EXPECT_EQ(v("12.50"), v("12.5"));
    EXPECT_LT(v("-3"), v("-2.5"));
    // Order goes by value; as text, "9" would come after "10".
    EXPECT_LT(v("9"), v("10"));
    EXPECT_LT(v("0.1"), v("1e-0"));
    // The first exponent has 21 digits, more than a 64-bit integer holds, and 1e400 is beyond a
    // double. The comparison must still come out right, so neither may wrap or saturate.
    EXPECT_GT(v("1e999999999999999999999"), v("1e400"));
    EXPECT_TRUE(v("12.0").is_integral());
    // Integral is a matter of value, not spelling: 12.0 has a decimal point and 1e3 an exponent,
    // yet both are whole numbers.
    EXPECT_TRUE(v("1e3").is_integral());
    EXPECT_FALSE(v("12.5").is_integral());
}

TEST(Cp1252, DecodesTheCodePageAndRefusesItsUndefinedBytes) {
    // Bytes from 0x80 to 0x9F are where the code page differs from Latin-1, so 0x80 is the euro
    // sign, while 0xE9 and 0xFF keep their Latin-1 meaning. The result is UTF-8.
    EXPECT_EQ(decode_cp1252("caf\xe9 \x80 \x93x\x94 \x9f\xff"), "café € “x” Ÿÿ");
    // One undefined byte refuses the whole text, even after good characters. The cast makes a
    // failure print 129 rather than -127 where char is signed.
    for (char b : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'})
        EXPECT_EQ(decode_cp1252(std::string("ok") + b), std::nullopt) << int((unsigned char)b);
    EXPECT_EQ(decode_cp1252(""), "");
}

TEST(Text, PythonStripAndLower) {
    // Python also counts the control character 0x1F, the line separator U+2028 and the next-line
    // character U+0085 as white space; the space between a and b stays.
    EXPECT_EQ(python_strip("\u3000\u00a0 a b\x1f\u2028\u0085"), "a b");
    EXPECT_EQ(python_rstrip("  a \u00a0"), "  a");
    EXPECT_EQ(python_strip("\u200b"), "\u200b");  // zero-width space is no white space
    EXPECT_EQ(to_lower_unicode("ÄBC Straße İ"), "äbc straße i̇");
}
