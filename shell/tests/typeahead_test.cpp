// Typed-letter search in a list: the letters, the pause and where the search
// starts and comes round to.
#include <gtest/gtest.h>

#include "shell/typeahead.h"

using namespace quilmo::shell;

namespace {

TEST(TypeAhead, LettersWithinThePauseSearchTogetherFromAfterTheSelection) {
    const std::vector<std::string> names = {"nano", "notepad", "notes", "nmap", "zip"};
    struct Step {
        const char* typed;
        double at;
        std::optional<size_t> current;
        std::optional<size_t> found;
    };
    const std::vector<Step> steps = {
        {"n", 0.1, std::nullopt, 0},  // no selection: from the first
        {"o", 0.5, 0, 1},             // "no" from after nano
        {"t", 0.9, 1, 2},             // "not": notepad is tried last
        {"n", 3.0, 2, 3},             // a pause: a new search from after notes
        {"n", 3.5, 3, 0},             // "nn" finds nothing: "n" again steps on
        {"Z", 6.0, 0, 4},             // case-folded
        {"x", 6.2, 4, std::nullopt},  // nothing at all
    };
    TypeAhead typeahead;
    for (const auto& step : steps)
        EXPECT_EQ(typeahead.type(step.typed, step.at, names, step.current), step.found)
            << step.typed << " at " << step.at;
    typeahead.reset_typeahead();
    EXPECT_EQ(typeahead.type("o", 6.3, names, std::nullopt), std::nullopt);
    EXPECT_EQ(typeahead.text(), "o");
}

TEST(TypeAhead, CyclesRestartsAndForgetsAfterAPause) {
    const std::vector<std::string> names = {"mail", "maps", "music"};
    TypeAhead t({TYPEAHEAD_PAUSE_SECONDS, TypeAheadKeys::Ascii});
    // From Mail: m gives Maps; a second m at once finds no "mm" and starts again at Music.
    auto row = t.type("m", 10.0, names, 0);
    EXPECT_EQ(row, std::optional<size_t>(1));
    row = t.type("m", 10.5, names, row);
    EXPECT_EQ(row, std::optional<size_t>(2));
    EXPECT_EQ(t.text(), "m");

    // m then a from Mail: "ma" is searched after Maps and comes round to Mail.
    t.reset_typeahead();
    row = t.type("m", 20.0, names, 0);
    row = t.type("A", 20.3, names, row);
    EXPECT_EQ(row, std::optional<size_t>(0));
    EXPECT_EQ(t.text(), "ma");

    // A pause of more than 1.2 seconds starts a new word.
    row = t.type("u", 21.6, names, row);
    EXPECT_FALSE(row);
    EXPECT_EQ(no_match_text(t.text()), "No match for u");
    row = t.type("m", 21.7, names, std::nullopt);
    EXPECT_EQ(row, std::optional<size_t>(0));  // "um" fails, "m" from the top
    EXPECT_FALSE(find_typeahead_match({}, std::nullopt, "a"));
}

TEST(TypeAhead, OnlyPrintableCharactersTakePart) {
    const struct {
        char32_t unicode;
        int code;
        TypeAheadKeys keys;
        std::optional<std::string> taken;
    } cases[] = {
        {U'a', 'A', TypeAheadKeys::Printable, "a"},
        {0, '+', TypeAheadKeys::Printable, "+"},
        {U'é', 0, TypeAheadKeys::Printable, "é"},
        {U' ', ' ', TypeAheadKeys::Printable, std::nullopt},
        {U'\t', 9, TypeAheadKeys::Printable, std::nullopt},
        {0, 317, TypeAheadKeys::Printable, std::nullopt},  // an arrow key
        {U'\u00A0', 0, TypeAheadKeys::Printable, std::nullopt},
        {U'!', '!', TypeAheadKeys::Ascii, "!"},
        {U'~', '~', TypeAheadKeys::Ascii, "~"},
        {U' ', ' ', TypeAheadKeys::Ascii, std::nullopt},
        {127, 127, TypeAheadKeys::Ascii, std::nullopt},
        {U'é', 0, TypeAheadKeys::Ascii, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeahead_character(c.unicode, c.code, c.keys), c.taken)
            << static_cast<unsigned>(c.unicode) << " " << c.code;
}

}  // namespace
