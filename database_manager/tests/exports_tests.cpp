// The CSV export against python3's csv module with utf-8-sig, and the text
// export against its lines.
#include <gtest/gtest.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/exports.h"

using namespace quilmo::database;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

namespace {

Json books() {
    return {
        {"id", "b"},
        {"name", "Books"},
        {"fields",
         Json::array({starter_field("t", "Title", "edit"), starter_field("n", "Notes", "multiline"),
                      starter_field("d", "Done", "checkbox")})},
        {"entries",
         Json::array({{{"id", "1"},
                       {"values", {{"t", "Rivers, \"Ice\""}, {"n", "a\r\nb\rc\nd"}, {"d", true}}}},
                      {{"id", "2"}, {"values", {{"t", "  Straße "}}}},
                      {{"id", "3"}, {"values", Json::object()}}})}};
}

}  // namespace

TEST(Exports, CsvEqualsPythonCsvWithUtf8Sig) {
    TempDir dir;
    write_all(dir / "rows.json",
              R"([["Title","Notes","Done"],["Rivers, \"Ice\"","a\r\nb\rc\nd","Yes"],)"
              R"(["  Straße ","","No"],["","","No"]])");
    const std::string script =
        "import csv,json,sys\n"
        "rows=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "with open(sys.argv[2],'w',encoding='utf-8-sig',newline='') as f:\n"
        "    w=csv.writer(f)\n"
        "    [w.writerow(r) for r in rows]\n";
    write_all(dir / "golden.py", script);
    ASSERT_EQ(quilmo::base::testing::run_shell("/usr/bin/python3 " + (dir / "golden.py").string() +
                                               " " + (dir / "rows.json").string() + " " +
                                               (dir / "golden.csv").string()),
              0);
    EXPECT_EQ(database_csv_text(books()), read_all(dir / "golden.csv"));
    Json one_field = {{"name", "One"},
                      {"fields", Json::array({starter_field("x", "", "edit")})},
                      {"entries", Json::array()}};
    EXPECT_EQ(database_csv_text(one_field), "\xEF\xBB\xBF\"\"\r\n");
}

TEST(Exports, TextLinesWithLineBreaksNormalised) {
    EXPECT_EQ(database_plain_text(books()),
              "Books\r\n\r\nRecord 1\r\nTitle: Rivers, \"Ice\"\r\nNotes: a\r\nb\r\nc\r\nd\r\nDone: "
              "Yes\r\n"
              "\r\nRecord 2\r\nTitle: Straße\r\nNotes: Blank\r\nDone: No\r\n"
              "\r\nRecord 3\r\nTitle: Blank\r\nNotes: Blank\r\nDone: No\r\n");
    Json empty = books();
    empty["entries"] = Json::array();
    EXPECT_EQ(database_plain_text(empty), "Books\r\n\r\nNo records.\r\n");
}
