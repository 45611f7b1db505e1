/*
 * Checks the two questions put to typed values: whether they are acceptable, and whether they
 * repeat a cut already in the list. Both answer with the message to show, and an empty string
 * means there is no objection. The duplicate checks all run against one small list of items.
 */
#include "cuts/cut_editing.h"

#include <gtest/gtest.h>

#include "cuts/tests/cuts_test_support.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;

TEST(CutEditing, ValidationAndDuplicateQuestions) {
    EXPECT_EQ(validate_item_values({"", "/x", "file", ""}), "Enter a name.");
    EXPECT_EQ(validate_item_values({"a", "", "file", ""}), "Enter a target.");
    EXPECT_EQ(validate_item_values({"a", "/page.htm", "web", ""}),
              "Enter a web address or application link such as https:// or codex://.");
    EXPECT_EQ(validate_item_values({"a", "codex://thread", "web", ""}), "");
    EXPECT_EQ(validate_item_values({"a", "/not/there", "folder", ""}), "");
    // The third target is built with its length, 4, because a plain literal would end at the NUL
    // and leave the harmless "/a".
    for (const std::string& target :
         std::vector<std::string>{"/srv/a\r\n[Injected]", "/srv/a\nb", std::string("/a\0b", 4)})
        EXPECT_EQ(validate_item_values({"a", target, "folder", ""}),
                  "Enter a target without line breaks.");

    // Fixes what %USERPROFILE% stands for, so the stored "%USERPROFILE%/Documents" and the typed
    // "/home/tester/Documents/" come out as one target.
    ScopedEnv env({{"HOME", "/home/tester"}, {"USERPROFILE", "/home/tester"}});
    const std::vector<CutItem> items = {
        CutItem{"1", "Docs", "%USERPROFILE%/Documents", "folder", "", "", ""},
        CutItem{"2", "Site", "https://Example.org/", "web", "", "", ""},
        CutItem{"3",
                "Stra\xC3\x9F"
                "e",
                "/streets", "file", "", "", ""},
    };
    const char* name = "A QuilmoCut with this name already exists.";
    const char* target = "A QuilmoCut for this target already exists.";
    EXPECT_EQ(duplicate_question(items, {"Other", "/home/tester/Documents/", "folder", ""}),
              target);
    EXPECT_EQ(duplicate_question(items, {"Other", "https://example.org/", "web", ""}), target);
    // The case of the host is ignored above, but a missing final slash makes a different address.
    EXPECT_EQ(duplicate_question(items, {"Other", "https://example.org", "web", ""}), "");
    // Needs full case folding, where the sharp s equals "ss"; plain lower-casing would miss it.
    EXPECT_EQ(duplicate_question(items, {"STRASSE", "/elsewhere", "file", ""}), name);
    // A cut matching the name comes before a later one matching the target.
    EXPECT_EQ(duplicate_question(items, {"site", "/streets", "file", ""}), name);
    // The cut being changed is not its own duplicate.
    EXPECT_EQ(duplicate_question(items, {"docs", "/home/tester/Documents", "folder", ""}, "1"), "");
}
