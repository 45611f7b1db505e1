/*
 * Pins down the text helpers and digest functions with literal inputs and expected results, many
 * of them in tables run through a loop. UTF-8 and Base64 conversions are also read back to the
 * original bytes. The environment test sets or clears the variables it names before expanding
 * anything, so its results do not depend on the machine.
 */
#include "base/digest.h"
#include "base/text.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

using namespace quilmo::base;

TEST(Utf, ConversionsRoundTripAndReplaceInvalidSequences) {
    // One character of each UTF-8 length from one to four bytes, then the highest code point,
    // which takes a surrogate pair in UTF-16.
    const std::string good = "aé€😀\U0010FFFF";
    EXPECT_TRUE(is_valid_utf8(good));
    std::u16string wide = utf8_to_utf16(good);
    EXPECT_EQ(wide, u"aé€😀\U0010FFFF");
    EXPECT_EQ(utf16_to_utf8(wide), good);

    // The number of U+FFFD in utf16 matters as much as their presence: it shows how many bytes the
    // decoder consumed before it started afresh.
    struct Bad {
        std::string bytes;
        std::u16string utf16;
    };
    const std::vector<Bad> bad = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc3", u"\uFFFD"},                                // truncated
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xe2\x82x", u"\uFFFDx"},                          // one replacement for the cut sequence
        {"\xf0\x9f\x98", u"\uFFFD"},
        {"\xf0\x9f\x98\xf0\x9f\x98\x80", u"\uFFFD\U0001F600"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(is_valid_utf8(b.bytes));
        EXPECT_EQ(utf8_to_utf16(b.bytes), b.utf16);
        EXPECT_TRUE(is_valid_utf8(sanitize_utf8(b.bytes)));
        // Both routes decode with the same function, so they must place the same replacements.
        EXPECT_EQ(sanitize_utf8(b.bytes), utf16_to_utf8(b.utf16));
    }
    EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));  // a real U+FFFD
    // A bad byte or a cut sequence anywhere in a long ASCII text, at every alignment.
    for (size_t at = 0; at < 40; ++at) {
        // Forty bytes make five of the validator's eight-byte blocks, so the bad byte visits each
        // offset within a block as well as the first and last position.
        std::string text(40, 'a');
        text[at] = '\xff';
        EXPECT_FALSE(is_valid_utf8(text)) << at;
        text.replace(at, 1, "\xc3\xa9");
        EXPECT_TRUE(is_valid_utf8(text)) << at;
        // Cutting at at + 1 keeps the lead byte C3 and drops its continuation byte.
        EXPECT_FALSE(is_valid_utf8(text.substr(0, at + 1))) << at;
    }

    // A high surrogate followed by a plain letter and a low one at the very end: neither has a
    // partner, and the b between them must survive.
    std::u16string lone{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(utf16_to_utf8(lone), "a\uFFFDb\uFFFD");
}

TEST(Utf, Utf16LittleEndianWithByteOrderMark) {
    // The length is given because the literal holds zero bytes: 2 for the mark, 2 for A, 2 for the
    // euro sign and 4 for the surrogate pair make 10. The literal is split after \xFE because A
    // would otherwise be read as another hex digit.
    EXPECT_EQ(utf16le_with_bom(u"A€😀"), std::string("\xFF\xFE"
                                                    "A\0\xAC\x20\x3D\xD8\x00\xDE",
                                                    10));
    EXPECT_EQ(utf16le_with_bom(u""), "\xFF\xFE");
}

TEST(Text, TrimCaseAndAffixes) {
    EXPECT_EQ(trim(" \t\r\n x y \f\v"), "x y");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim_owned(" \t\r\n x y \f\v"), "x y");
    EXPECT_EQ(trim_owned("x y"), "x y");
    EXPECT_EQ(trim_owned("   "), "");
    EXPECT_EQ(to_lower_ascii("MiXed ÉÈ 123"), "mixed ÉÈ 123");
    EXPECT_TRUE(iequals_ascii("Settings.JSON", "settings.json"));
    EXPECT_FALSE(iequals_ascii("settings.json", "settings.jso"));
    EXPECT_TRUE(istarts_with("HTTP/1.1 200", "http/"));
    // A text shorter than the prefix must give false without reading past its end.
    EXPECT_FALSE(istarts_with("HT", "http"));
    EXPECT_TRUE(iends_with("Song.MP3", ".mp3"));
    EXPECT_FALSE(iends_with("mp3", ".mp3"));
}

TEST(Text, WhiteSpaceRunsCollapseToOneSpace) {
    EXPECT_EQ(collapse_white_space("  Morning\t\r\n Talk \f\v"), "Morning Talk");
    EXPECT_EQ(collapse_white_space(" \n "), "");
    EXPECT_EQ(collapse_white_space("caf\xc3\xa9  bar"), "caf\xc3\xa9 bar");  // bytes of UTF-8 kept
}

TEST(Text, LenientBase64ReadsBothAlphabetsAndRefusesWhatCannotBeBytes) {
    // Each row holds the input, the ascii_only flag and the expected bytes, with nullopt for a
    // refusal. Refusal differs from the empty input, which decodes to an empty string.
    const std::vector<std::tuple<std::string, bool, std::optional<std::string>>> cases = {
        {"c2stYWJj", false, "sk-abc"},
        {"c2st\r\nYWJj==", false, "sk-abc"},  // line ends and padding skipped
        {"-_8", false, "\xfb\xff"},           // the URL-safe alphabet
        {"+/8=", false, "\xfb\xff"},
        {"YWJjZ", false, std::nullopt},        // a lone sextet
        {"YW\xc3\xa9Jj", false, "abc"},        // other bytes skipped
        {"YW\xc3\xa9Jj", true, std::nullopt},  // or refused
        {"", false, ""},
    };
    for (const auto& [text, ascii_only, expected] : cases)
        EXPECT_EQ(decode_base64_lenient(text, ascii_only), expected) << text;
}

TEST(Text, CaseFoldingIsFullUnicodeFolding) {
    EXPECT_EQ(casefold("Move Favourite UP, Alt+U"), "move favourite up, alt+u");
    EXPECT_EQ(casefold("STRASSE"), casefold("Straße"));
    // Capital, small and word-final sigma all fold to the same letter, so the two spellings
    // compare equal.
    EXPECT_EQ(casefold("ΣΊΣΥΦΟΣ"), casefold("σίσυφος"));
    EXPECT_EQ(casefold("ΐ"), "\u03b9\u0308\u0301");  // one letter folds to three
    EXPECT_EQ(casefold(""), "");
}

TEST(Text, SplitLinesAtEveryLineEnd) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_lines("a\nb\r\nc\rd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(split_lines("\r\n"), (V{""}));
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\r\r\nb"), (V{"a", "", "b"}));
    // The \n\r at the end is two line breaks, not a pair: only \r directly followed by \n counts
    // as one.
    std::string text = "a\r\r\nb\rc\n\r";
    unify_line_breaks(text);
    EXPECT_EQ(text, "a\n\nb\nc\n\n");
}

TEST(Text, ReplaceSplitJoin) {
    using V = std::vector<std::string>;
    EXPECT_EQ(replace_all("a..b..", "..", "."), "a.b.");
    EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");  // no rescanning of the replacement
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(split("a,,b,", ','), (V{"a", "", "b", ""}));
    // An empty text still has one empty piece here, whereas split_lines gives no line for it.
    EXPECT_EQ(split("", ','), V{""});
    EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(join(split("x;y;z", ';'), ";"), "x;y;z");
}

TEST(Text, EnvironmentVariablesExpandInEveryFormAndUnknownOnesStay) {
    ::setenv("QUILMO_TEXT_TEST", "/srv/x", 1);
    ::setenv("HOME", "/home/tester", 1);
    ::unsetenv("USERPROFILE");
    ::unsetenv("QUILMO_UNSET_VARIABLE");
    // The braces in the third row end the name; without them the following a would belong to it.
    // USERPROFILE is unset above, so its row exercises the fallback to HOME.
    const struct {
        const char* text;
        bool percent_only;
        const char* expected;
    } cases[] = {
        {"%QUILMO_TEXT_TEST%/a", false, "/srv/x/a"},
        {"$QUILMO_TEXT_TEST/a", false, "/srv/x/a"},
        {"${QUILMO_TEXT_TEST}a", false, "/srv/xa"},
        {"%USERPROFILE%\\Music", false, "/home/tester\\Music"},
        {"%QUILMO_UNSET_VARIABLE%/$QUILMO_UNSET_VARIABLE/${}", false,
         "%QUILMO_UNSET_VARIABLE%/$QUILMO_UNSET_VARIABLE/${}"},
        {"100% $5 %%", false, "100% $5 %%"},
        {"$QUILMO_TEXT_TEST and %QUILMO_TEXT_TEST%", true, "$QUILMO_TEXT_TEST and /srv/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_environment_variables(c.text, c.percent_only), c.expected) << c.text;
}

TEST(Text, MarkupEscapingTakesTheApostropheFormItIsGiven) {
    EXPECT_EQ(escape_markup("a & <b> \"c\" 'd'"), "a &amp; &lt;b&gt; &quot;c&quot; &#x27;d&#x27;");
    EXPECT_EQ(escape_markup("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Text, Base64EncodingPadsAndReadsBack) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\x00z", "//4Aeg=="}};
    for (const auto& [plain, encoded] : vectors) {
        // strlen stops at the zero byte inside the last vector after counting 2, so 2 more are
        // added for that byte and the z.
        const std::string bytes(plain, std::strlen(plain) + (plain[0] == '\xFF' ? 2 : 0));
        EXPECT_EQ(encode_base64(bytes), encoded) << encoded;
        EXPECT_EQ(decode_base64_lenient(encoded), bytes) << encoded;
    }
}

TEST(Text, DigestsAndRandomIdentifiers) {
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string id = uuid4_hex();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // In a version 4 UUID the thirteenth hex digit is the version number.
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(uuid4_hex(), id);
    // Each random byte is written as two hex digits, so 3 bytes give 6 characters.
    EXPECT_EQ(random_hex(3).size(), 6u);
}
