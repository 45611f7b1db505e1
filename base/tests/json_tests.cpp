/*
 * Checks the JSON writer against Python's own output, and the reader, file functions and member
 * helpers against fixed expectations. Writer cases are gathered into one list, sent through a
 * temporary file to a python3 script, and the strings that come back are compared by index with
 * what to_python_json gives. The sample values serve twice: for that comparison and for the test
 * that reads written text back. The Python comparisons need /usr/bin/python3 and a source folder
 * that source_dir() can find.
 */
#include "base/json.h"
#include "base/tests/test_paths.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"

using nlohmann::ordered_json;
using namespace quilmo::base;
using quilmo::base::testing::TempDir;

namespace {

// Floats travel to python as {"$f": hex} so the exact double arrives.
ordered_json encode_for_python(const ordered_json& v) {
    if (v.is_number_float()) {
        // The hex form is exact and has no 0x prefix: 1.5 becomes "1.8p+0". to_chars writes no
        // terminating zero, so r.ptr marks where the string ends.
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::hex);
        return ordered_json{{"$f", std::string(buf, r.ptr)}};
    }
    if (v.is_array()) {
        ordered_json a = ordered_json::array();
        for (const auto& x : v) a.push_back(encode_for_python(x));
        return a;
    }
    if (v.is_object()) {
        ordered_json o = ordered_json::object();
        // Members are added in the order they are visited, and ordered_json keeps that order, so
        // Python receives the keys as the C++ value holds them.
        for (const auto& [k, x] : v.items()) o[k] = encode_for_python(x);
        return o;
    }
    return v;
}

// One writer call to compare. A case has no id: its index in the vector is what ties it to
// Python's answer.
struct Case {
    ordered_json value;
    JsonWriteOptions options;
};

// What python3's json.dumps writes for each case, in one interpreter run.
std::vector<std::string> python_dumps(const std::vector<Case>& cases) {
    TempDir dir;
    ordered_json input = ordered_json::array();
    for (const auto& c : cases) {
        // A negative indent goes out as null, Python's None, which asks for the one-line layout.
        // Zero must stay a number, because Python then still breaks lines but indents by nothing.
        input.push_back({{"value", encode_for_python(c.value)},
                         {"indent", c.options.indent < 0 ? ordered_json(nullptr)
                                                         : ordered_json(c.options.indent)},
                         {"ensure_ascii", c.options.ensure_ascii},
                         {"crlf", c.options.crlf},
                         {"final_newline", c.options.final_newline}});
    }
    // dump() throws on invalid UTF-8, so strings in the cases must be valid; the replacement of
    // bad bytes has a test of its own below.
    quilmo::base::testing::write_all(dir / "in.json", input.dump());
    std::string cmd = "/usr/bin/python3 " +
                      (quilmo::testing::source_dir() / "base/tests/python_json.py").string() +
                      " < " + (dir / "in.json").string() + " > " + (dir / "out.json").string();
    // ASSERT_EQ cannot stand in a function that returns a value, so a failed run is recorded and
    // the code goes on; if the script left no valid JSON, parse then throws and ends the test.
    EXPECT_EQ(quilmo::base::testing::run_shell(cmd), 0) << cmd;
    auto out = ordered_json::parse(quilmo::base::testing::read_all(dir / "out.json"));
    return out.get<std::vector<std::string>>();
}

void expect_matches_python(const std::vector<Case>& cases) {
    auto expected = python_dumps(cases);
    // The loop indexes both vectors with one counter, so a short answer from Python has to stop
    // here, before expected[i] reads past the end.
    ASSERT_EQ(expected.size(), cases.size());
    int failures = 0;
    // Stops after ten mismatches, so that one systematic difference does not print hundreds of
    // cases.
    for (size_t i = 0; i < cases.size() && failures < 10; ++i) {
        std::string got = to_python_json(cases[i].value, cases[i].options);
        if (got != expected[i]) {
            ++failures;
            ADD_FAILURE() << "case " << i << " indent=" << cases[i].options.indent
                          << " ascii=" << cases[i].options.ensure_ascii
                          << " crlf=" << cases[i].options.crlf
                          << " final=" << cases[i].options.final_newline
                          << "\n  python: " << expected[i] << "\n  ours:   " << got;
        }
    }
}

ordered_json sample_values() {
    const double inf = std::numeric_limits<double>::infinity();
    return ordered_json::array({
        ordered_json::parse(R"({"zeta": 1, "alpha": {"b": [1, 2, {"c": null}], "a": true},
                               "mid": false, "": "empty key"})"),
        ordered_json::array({"héllo wörld", "日本語", "😀 astral 𝄞", "mixed é😀\u00ff\u0100"}),
        ordered_json{{"clé ü", "välue"}, {"😀", ordered_json::array({"𝄞"})}},
        std::string("\"quote\" \\ / \n\r\t\b\f \x01\x1f\x7f end"),
        ordered_json::array({1.0,
                             0.1,
                             1e15,
                             5.5e15,
                             1e16,
                             1e-5,
                             -0.0,
                             1e308,
                             1e-4,
                             123456789.123,
                             1.5,
                             2.5e-7,
                             9999999999999998.0,
                             1e22,
                             5e-324,
                             0.0,
                             -1.25e-300,
                             1.7976931348623157e308,
                             123456.0,
                             std::nan(""),
                             inf,
                             -inf}),
        ordered_json::array({std::numeric_limits<std::int64_t>::max(),
                             std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::uint64_t>::max(), 0, -1, 42}),
        ordered_json::parse(R"({"a": [], "b": {}, "c": [[]], "d": [{}], "e": [[], {}]})"),
        ordered_json::array(),
        ordered_json::object(),
        "top-level string",
        3.0,
        nullptr,
    });
}

}  // namespace

// Twelve values times 4 indents and three two-way switches give 12 * 32 = 384 cases, still checked
// in a single interpreter run.
TEST(JsonWriter, MatchesPythonJsonDumpForEveryOptionCombination) {
    std::vector<Case> cases;
    for (const auto& value : sample_values())
        for (int indent : {-1, 0, 2, 4})
            for (bool ascii : {true, false})
                for (bool crlf : {false, true})
                    for (bool final_newline : {false, true})
                        cases.push_back({value, {indent, ascii, crlf, final_newline}});
    expect_matches_python(cases);
}

TEST(JsonWriter, MatchesPythonReprForRandomDoubles) {
    // The fixed seed makes the raw generator output repeatable. The distributions below are not
    // specified bit for bit by the standard, so the doubles drawn through them may differ between
    // standard libraries.
    std::mt19937_64 rng(20261215);
    std::vector<Case> cases;
    auto add = [&](double d) { cases.push_back({d, {-1, true, false, false}}); };
    for (int i = 0; i < 800; ++i) {  // any bit pattern
        // Random bits spread the exponent evenly over its whole range, so very large and very
        // small magnitudes turn up, and NaN or subnormals can too.
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        add(d);
    }
    // Python changes to exponent form at 1e16, so about one draw in eleven falls on the plain side
    // and the rest on the other.
    std::uniform_real_distribution<double> wide(1e15, 1e17);
    for (int i = 0; i < 400; ++i) add(wide(rng));  // around the switch to exponent form
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exp10(-8, 20);
    for (int i = 0; i < 500; ++i) add(unit(rng) * std::pow(10.0, exp10(rng)));
    // A whole number of at most a million in size is scaled by a power of ten, such as 123456 /
    // 10^3 = 123.456. The remainder keeps the sign of a negative draw, so the power runs from -5
    // (draw -6) to 7 (draw 20).
    for (int i = 0; i < 300; ++i)  // short decimals such as users type
        add(std::round(unit(rng) * 1e6) / std::pow(10.0, exp10(rng) % 7 + 1));
    expect_matches_python(cases);
}

// Literal expectations that need no Python. They also pin the defaults: an indent of 2, bare \n
// line ends and no final newline.
TEST(JsonWriter, ExactFormsOfTheIndentedLayout) {
    ordered_json v = ordered_json::parse(R"({"b": [1, {}], "a": "x"})");
    EXPECT_EQ(to_python_json(v), "{\n  \"b\": [\n    1,\n    {}\n  ],\n  \"a\": \"x\"\n}");
    // Naming only the first field leaves the other options at their defaults.
    EXPECT_EQ(to_python_json(v, {-1}), R"({"b": [1, {}], "a": "x"})");
    EXPECT_EQ(to_python_json(v, {2, true, true, true}),
              "{\r\n  \"b\": [\r\n    1,\r\n    {}\r\n  ],\r\n  \"a\": \"x\"\r\n}\r\n");
}

TEST(JsonWriter, InvalidUtf8IsWrittenAsReplacementCharacter) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be read as one oversized escape.
    ordered_json v = std::string(
        "a\xff"
        "b");
    // One bad byte becomes one U+FFFD, written as an escape in ASCII mode and as its three UTF-8
    // bytes EF BF BD otherwise. The text around it is kept.
    EXPECT_EQ(to_python_json(v), "\"a\\ufffdb\"");
    EXPECT_EQ(to_python_json(v, {2, false}),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

TEST(JsonReader, ReadsBackWhatTheWriterWrites) {
    for (const auto& value : sample_values()) {
        for (bool ascii : {true, false}) {
            // CRLF and a final newline are on, so the reader must also accept \r between tokens
            // and white space after the value.
            std::string text = to_python_json(value, {2, ascii, true, true});
            ordered_json back = parse_json(text);
            // NaN never equals itself: compare the re-written text instead.
            EXPECT_EQ(to_python_json(back, {2, ascii, true, true}), text);
        }
    }
}

TEST(JsonReader, FollowsPythonRulesForKeysEscapesAndNumbers) {
    // The second "a" replaces the value but not the position, so "a" stays ahead of "b", as in a
    // Python dict.
    ordered_json dup = parse_json(R"({"a": 1, "b": 2, "a": 3})");
    EXPECT_EQ(dup.dump(), R"({"a":3,"b":2})");

    // The raw string leaves the escapes for the reader to decode. The pair d83d de00 joins into
    // U+1F600; the lone d800 below has no valid UTF-8 form and becomes U+FFFD, while the x after
    // it survives.
    EXPECT_EQ(parse_json(R"("\ud83d\ude00 \u00e9\/")").get<std::string>(), "😀 é/");
    EXPECT_EQ(parse_json(R"("\ud800x")").get<std::string>(), "\xEF\xBF\xBDx");

    EXPECT_TRUE(parse_json("5").is_number_unsigned());
    EXPECT_EQ(parse_json("-5").get<std::int64_t>(), -5);
    EXPECT_EQ(parse_json("18446744073709551615").get<std::uint64_t>(),
              std::numeric_limits<std::uint64_t>::max());
    // The lowest 64-bit value is an edge of its own: its digits without the sign are one more than
    // the largest positive int64.
    EXPECT_EQ(parse_json("-9223372036854775808").get<std::int64_t>(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(parse_json("5.0").is_number_float());
    // -0.0 compares equal to 0.0, so only the sign bit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(parse_json("-0.0").get<double>()));
    // Numbers outside the range of a double are not errors: too large gives infinity with its
    // sign, too small gives zero.
    EXPECT_EQ(parse_json("1e400").get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_json("-1E+400").get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_json("1e-400").get<double>(), 0.0);
    EXPECT_TRUE(std::isnan(parse_json("NaN").get<double>()));
    EXPECT_EQ(parse_json("[-Infinity]")[0].get<double>(), -std::numeric_limits<double>::infinity());
}

// Integers beyond 64 bits keep every digit through a read and a write, as the
// files Python writes hold them.
TEST(JsonReader, IntegersBeyondSixtyFourBitsKeepTheirDigits) {
    // "edge" is 2^64, one above the largest unsigned 64-bit value, so it is the first integer that
    // needs the digit-keeping form. The last one is 2^128.
    const std::string text =
        R"({"big": 123456789012345678901234567890, "negative": -98765432109876543210987, )"
        R"("edge": 18446744073709551616, "list": [340282366920938463463374607431768211456]})";
    const ordered_json v = parse_json(text);
    EXPECT_TRUE(is_big_integer(v["big"]));
    EXPECT_EQ(big_integer_digits(v["negative"]), "-98765432109876543210987");
    EXPECT_EQ(big_integer_digits(v["edge"]), "18446744073709551616");
    // The search text has no quotes around the digits and includes the comma, so the number must
    // be written bare and in full.
    const std::string written = to_python_json(v, {2, false, false, true});
    EXPECT_NE(written.find("\"big\": 123456789012345678901234567890,"), std::string::npos)
        << written;
    EXPECT_EQ(parse_json(written), v);
    EXPECT_EQ(json_int(v, "big", 7), 7);  // no 64-bit value to give
}

// A large object reads in time linear in its keys; repeated keys keep their first
// place and last value however many keys come between.
TEST(JsonReader, LargeObjectsReadLinearly) {
    // ordered_json finds a key by scanning its members in turn. Looking up each new key that way
    // would take about 300000^2 / 2, or 45 billion, comparisons.
    std::string text = "{";
    for (int i = 0; i < 300000; ++i)
        text += "\"key " + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"key 5\": \"again\", \"key 299999\": null}";
    const auto start = std::chrono::steady_clock::now();
    const ordered_json v = parse_json(text);
    // The limit is wide so that a slow machine passes while quadratic work would not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The two repeats at the end of the text must not add members, so the count stays at 300000.
    ASSERT_EQ(v.size(), 300000u);
    EXPECT_EQ(v.begin().key(), "key 0");
    EXPECT_EQ(std::next(v.begin(), 5).key(), "key 5");
    EXPECT_EQ(v["key 5"], "again");
    EXPECT_TRUE(v["key 299999"].is_null());
    EXPECT_EQ(std::prev(v.end()).key(), "key 299999");
}

TEST(JsonReader, RejectsMalformedTextWithPythonsMessages) {
    struct Bad {
        std::string text;
        std::string message;  // empty: any message
    };
    const std::vector<Bad> bad = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"{\n  \"a\": 1,\n}",
         "Expecting property name enclosed in double quotes: line 3 column 1 (char 12)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {"1 2", "Extra data: line 1 column 3 (char 2)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"a\x01\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"\"\\x\"", "Invalid \\escape: line 1 column 2 (char 1)"},
        {"\"\\u12g4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"tru", ""},
        {"{'a': 1}", ""},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        {"\"\xff\"", ""},
        {std::string(100000, '['), ""},
    };
    for (const auto& b : bad) {
        try {
            parse_json(b.text);
            // Cut to 40 characters so that the bracket text cannot flood the report.
            ADD_FAILURE() << "accepted: " << b.text.substr(0, 40);
        } catch (const JsonError& e) {
            if (!b.message.empty()) {
                EXPECT_EQ(e.what(), b.message) << b.text;
            }
        }
    }
}

TEST(JsonReader, ByteOrderMarkSkippedOrRejected) {
    const std::string text = "\xEF\xBB\xBF{\"a\": 1}";
    EXPECT_EQ(parse_json(text, BomPolicy::Skip)["a"], 1);
    EXPECT_THROW(parse_json(text, BomPolicy::Reject), JsonError);

    TempDir dir;
    quilmo::base::testing::write_all(dir / "bom.json", text);
    // Without a policy argument the file reader accepts the mark. A refusal comes back as an empty
    // optional here, where parse_json throws.
    EXPECT_TRUE(read_json_file(dir / "bom.json").has_value());
    EXPECT_FALSE(read_json_file(dir / "bom.json", BomPolicy::Reject).has_value());
}

// A missing, cut, empty or unreadable file gives the same empty optional, so a caller cannot tell
// these apart from the result.
TEST(JsonFiles, ReaderGivesNothingForMissingOrDamagedFiles) {
    TempDir dir;
    EXPECT_FALSE(read_json_file(dir / "missing.json").has_value());
    quilmo::base::testing::write_all(dir / "cut.json", "{\"a\": [1, 2");
    EXPECT_FALSE(read_json_file(dir / "cut.json").has_value());
    quilmo::base::testing::write_all(dir / "empty.json", "");
    EXPECT_FALSE(read_json_file(dir / "empty.json").has_value());
    EXPECT_FALSE(read_json_file(dir.path).has_value());  // a folder
}

TEST(JsonFiles, WriteThenReadKeepsOrderAndBytes) {
    TempDir dir;
    ordered_json v = ordered_json::parse(R"({"z": "é", "a": [1.0, 2], "m": {}})");
    JsonWriteOptions o{2, true, true, false};
    write_json_file(dir / "s.json", v, o);
    // Comparing raw bytes shows that the file holds exactly the writer's text, with CRLF kept and
    // no newline added at the end.
    EXPECT_EQ(quilmo::base::testing::read_all(dir / "s.json"), to_python_json(v, o));
    auto back = read_json_file(dir / "s.json");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v);
    EXPECT_EQ(back->begin().key(), "z");

    // A regular file in the place of a folder makes the write fail even for root, which a
    // permission bit would not.
    quilmo::base::testing::write_all(dir / "file", "x");
    try {
        write_json_file(dir / "file" / "s.json", v, o);
        ADD_FAILURE() << "write under a regular file succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("s.json"), std::string::npos) << e.what();
    }
}

TEST(JsonHelpers, DefaultsForMissingOrMistypedMembers) {
    ordered_json o = ordered_json::parse(
        R"({"s": "text", "i": -3, "u": 18446744073709551615, "d": 2.5, "b": true, "n": null})");
    EXPECT_EQ(json_string(o, "s"), "text");
    EXPECT_EQ(json_string(o, "i", "def"), "def");
    EXPECT_EQ(json_int(o, "i"), -3);
    EXPECT_EQ(json_int(o, "u", 7), 7);  // does not fit
    // A fraction is not cut down to 2; the default comes back instead. The other direction is
    // allowed: json_double below turns the integer -3 into -3.0.
    EXPECT_EQ(json_int(o, "d", 7), 7);
    EXPECT_EQ(json_double(o, "i"), -3.0);
    EXPECT_EQ(json_double(o, "d"), 2.5);
    EXPECT_TRUE(json_bool(o, "b"));
    // A null member counts as mistyped, so the default true is returned.
    EXPECT_TRUE(json_bool(o, "n", true));
    // A container that is not an object also yields the default and does not throw.
    EXPECT_EQ(json_string(ordered_json::array(), "s", "def"), "def");
}
