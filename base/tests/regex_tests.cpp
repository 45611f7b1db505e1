// Regular expressions: what a search finds, and that the engine giving up (its
// step bound, bad UTF-8) is an error the caller sees, never a quiet "no match".
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/regex.h"

namespace {

using quilmo::base::Regex;

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Regex, SearchesFindAndMissAsPatternsSay) {
    const Regex word(R"(\b(\w+)@(\w+)?)");
    const auto m = word.search("mail: anna@ and bo@home", 6);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text("mail: anna@ and bo@home"), "anna@");
    EXPECT_FALSE(m->groups[1].has_value());
    EXPECT_FALSE(word.search("no at sign here"));
    EXPECT_FALSE(word.search("x@y", 4));
    EXPECT_TRUE(Regex("é+", {.caseless = true}).full_match("ÉéÉ"));
    EXPECT_EQ(Regex("a*").replace("baac", "-"), "-b--c-");
    // A long ordinary subject fits the engine's stack.
    EXPECT_TRUE(Regex(R"(^(?:(a)|b)*$)").full_match(std::string(50000, 'a') + "b"));
}

TEST(Regex, TheEngineGivingUpIsAnErrorNotNoMatch) {
    const std::string runaway = std::string(40, 'a') + "!";
    const std::string bad_utf8 = "caf\xE9 menu";
    const Regex nested("(a+)+$");
    const Regex any("menu");
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { (void)nested.search(runaway); }, "The text is too long or too complex to search."},
        {[&] { (void)nested.full_match(runaway); },
         "The text is too long or too complex to search."},
        {[&] { (void)nested.find_all(runaway); }, "The text is too long or too complex to search."},
        {[&] { (void)any.search(bad_utf8); }, "The text to search is not valid UTF-8."},
        {[&] { (void)any.replace(bad_utf8, "x"); }, "The text to search is not valid UTF-8."},
    };
    for (const auto& [action, message] : cases) EXPECT_EQ(error_of(action), message);
}

}  // namespace
