/*
 * Checks the splitting of a Windows command line into arguments and the joining of arguments into
 * one line. Both use tables of literal cases, and the second test also splits each joined line
 * again to show that the two functions undo each other.
 */
#include "base/ms_command_line.h"

#include <gtest/gtest.h>

using namespace quilmo::base;
using Args = std::vector<std::string>;

TEST(CommandLineToArgv, SplitsByTheShellRules) {
    struct Case {
        std::string line;
        Args args;
    };
    // Backslashes matter only before a quote. In a\\\"b the first two make one backslash and the
    // third makes the quote literal, giving a\"b.
    const std::vector<Case> cases = {
        {"", {}},
        {"prog", {"prog"}},
        {R"("C:\Program Files\App\app.exe" /ro x)",
         {R"(C:\Program Files\App\app.exe)", "/ro", "x"}},
        // The program name takes no escapes: the backslash before the quote stays.
        {R"(C:\a\"b c)", {R"(C:\a\"b)", "c"}},
        {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
        {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
        {"p \t a  \t b ", {"p", "a", "b"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p "unclosed tail)", {"p", "unclosed tail"}},
        {R"(notepad C:\My Docs\Notes.txt)", {"notepad", R"(C:\My)", R"(Docs\Notes.txt)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(command_line_to_argv(c.line), c.args) << c.line;
}

TEST(List2CmdLine, QuotesByTheRuntimeRulesAndRoundTrips) {
    struct Case {
        Args args;
        std::string line;
    };
    // Trailing backslashes are doubled only inside added quotes, where the last would otherwise
    // escape the closing quote.
    const std::vector<Case> cases = {
        {{"a b", "c"}, R"("a b" c)"},
        {{""}, R"("")"},
        {{R"(a"b)"}, R"(a\"b)"},
        {{R"(a\"b)"}, R"(a\\\"b)"},
        {{R"(a\b)"}, R"(a\b)"},
        {{R"(ab\\)"}, R"(ab\\)"},
        {{R"(C:\My Docs\)"}, R"("C:\My Docs\\")"},
        {{"/ro", R"(C:\My Docs\Notes.txt)"}, R"(/ro "C:\My Docs\Notes.txt")"},
        {{"tab\there"}, "\"tab\there\""},
        {{"x\"y z\\"}, R"("x\"y z\\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list2cmdline(c.args), c.line);
        // The first word is split without escapes, so a program name must stand before the
        // arguments under test.
        Args expected = {"prog"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(command_line_to_argv("prog " + c.line), expected) << c.line;
    }
}
