/*
 * Checks how the command line becomes start options, and how those options are handed over as JSON
 * with a time stamp. Parsing does not end the program itself: it returns the options, or an exit
 * code with the text for standard output or standard error. The tables run each line through the
 * parser and compare the whole outcome. The handoff tests then fix the JSON text and the age
 * limits within which it is accepted.
 */
#include "cuts/startup_options.h"

#include <gtest/gtest.h>

using namespace quilmo::cuts;
using Args = std::vector<std::string>;

TEST(CommandLine, SwitchesParseAsArgparseWould) {
    struct Case {
        Args args;
        std::string mode;
        bool from_command;
        std::string target, name, kind, category, name_file;
        bool new_item, from_clipboard;
    };
    // A switch may be shortened while it stays unique, so --fol means --folders, and an exact
    // --files wins although --files-and-folders begins the same way. The last view switch given
    // counts. The equals form lets a value begin with dashes, and after a bare -- everything is a
    // plain word.
    const std::vector<Case> cases = {
        {{}, "files", false, "", "", "", "", "", false, false},
        {{"https://a.org", "--web"}, "web", true, "https://a.org", "", "", "", "", false, false},
        {{"--files", "--web"}, "web", true, "", "", "", "", "", false, false},
        {{"--folders"}, "files", true, "", "", "", "", "", false, false},
        {{"--files-and"}, "files", true, "", "", "", "", "", false, false},
        {{"--fol"}, "files", true, "", "", "", "", "", false, false},
        {{"my", "file.txt", "--target", " t "}, "files", false, "t", "", "", "", "", false, false},
        {{"  my", "report  ", "docs "},
         "files",
         false,
         "my report   docs",
         "",
         "",
         "",
         "",
         false,
         false},
        {{"--new", "--name", " A \n name ", "--kind=web", "--cat", " Work "},
         "files",
         false,
         "",
         "A name",
         "web",
         "Work",
         "",
         true,
         false},
        {{"--name-f", " /tmp/n.txt ", "--from"},
         "files",
         false,
         "",
         "",
         "",
         "",
         "/tmp/n.txt",
         false,
         true},
        {{"--target=--odd"}, "files", false, "--odd", "", "", "", "", false, false},
        {{"--", "--new"}, "files", false, "--new", "", "", "", "", false, false},
    };
    for (const auto& c : cases) {
        const ParsedArguments p = parse_arguments(c.args);
        const std::string where = ::testing::PrintToString(c.args);
        ASSERT_FALSE(p.exit_code) << where << p.err;
        EXPECT_EQ(p.options.mode, c.mode) << where;
        // Tells a view that was asked for from the default: --folders and an empty line both give
        // files, but only the first sets this.
        EXPECT_EQ(p.options.mode_from_command, c.from_command) << where;
        // Plain words are joined with one space and then trimmed at the ends only, so "report  "
        // and "docs " keep three spaces between them. A --target outranks the words.
        EXPECT_EQ(p.options.target, c.target) << where;
        // Runs of white space inside a name, line ends included, shrink to one space: " A \n name
        // " becomes "A name".
        EXPECT_EQ(p.options.name, c.name) << where;
        EXPECT_EQ(p.options.kind, c.kind) << where;
        EXPECT_EQ(p.options.category, c.category) << where;
        EXPECT_EQ(p.options.name_file, c.name_file) << where;
        EXPECT_EQ(p.options.new_item, c.new_item) << where;
        EXPECT_EQ(p.from_clipboard, c.from_clipboard) << where;
    }
}

TEST(CommandLine, BadLinesEndWithCodeTwoAndUsageOnStandardError) {
    struct Case {
        Args args;
        std::string error;
    };
    // An ambiguous short form lists its matches. Plain words must stand together, so b after a
    // switch is left over, and a switch without a value rejects one given with an equals sign.
    const std::vector<Case> cases = {
        {{"--kind", "bogus"},
         "argument --kind: invalid choice: 'bogus' (choose from 'file', 'folder', 'web')"},
        {{"--bogus"}, "unrecognized arguments: --bogus"},
        {{"--f"},
         "ambiguous option: --f could match --files, --folders, --files-and-folders, "
         "--from-clipboard"},
        {{"--n"}, "ambiguous option: --n could match --new, --name, --name-file"},
        {{"--target"}, "argument --target: expected one argument"},
        {{"--name", "--new"}, "argument --name: expected one argument"},
        {{"a", "--new", "b"}, "unrecognized arguments: b"},
        {{"--new=yes"}, "argument --new: ignored explicit argument 'yes'"},
        {{"-x"}, "unrecognized arguments: -x"},
    };
    for (const auto& c : cases) {
        const ParsedArguments p = parse_arguments(c.args);
        ASSERT_EQ(p.exit_code, std::optional<int>(2)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(p.err, usage_text() + "QuilmoCuts: error: " + c.error + "\n");
        EXPECT_TRUE(p.out.empty());
    }
    // Help wins even when an unknown switch follows it.
    for (const Args& help : {Args{"-h"}, Args{"--he"}, Args{"x", "--help", "--bogus"}}) {
        const ParsedArguments p = parse_arguments(help);
        EXPECT_EQ(p.exit_code, std::optional<int>(0));
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(p.out.rfind(usage_text(), 0), 0u);
        EXPECT_NE(p.out.find("Optional file, folder, or web address."), std::string::npos);
    }
}

TEST(Handoff, CarriesTargetKindAndViewAndAStaleOneIsRefused) {
    StartupOptions options;
    options.target = "https://a.org";
    options.mode = "web";
    options.mode_from_command = true;
    const auto json = handoff_json(options, "2026-01-02 03:04:05");
    // The ordered JSON type keeps keys as they were inserted, so this fixes their order too. No
    // kind was set in the options; web is worked out.
    EXPECT_EQ(
        json.dump(),
        R"({"target":"https://a.org","kind":"web","mode":"web","mode_from_command":true,"created":"2026-01-02 03:04:05"})");
    EXPECT_EQ(handoff_json(StartupOptions{}, "")["kind"], "folder");

    // Deriving the base from the same stamp keeps the test independent of the machine's time zone.
    const long long created = *local_time_seconds("2026-01-02 03:04:05");
    EXPECT_TRUE(handoff_is_fresh(json, created + 2));
    // The limit itself is still fresh and one second more is not. A stamp lying 60 seconds ahead
    // is refused as well.
    EXPECT_TRUE(handoff_is_fresh(json, created + HANDOFF_MAX_AGE_SECONDS));
    EXPECT_FALSE(handoff_is_fresh(json, created + HANDOFF_MAX_AGE_SECONDS + 1));
    EXPECT_FALSE(handoff_is_fresh(json, created - 60));
    EXPECT_FALSE(handoff_is_fresh(handoff_json(options, "yesterday"), created));
    // Anything but an object is refused without an exception.
    EXPECT_FALSE(handoff_is_fresh(nlohmann::ordered_json::array(), created));
}
