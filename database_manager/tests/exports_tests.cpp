// The CSV export against python3's csv module with utf-8-sig, and the text
// export against its lines.
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/text.h"
#include "database_manager/database_store.h"
#include "database_manager/exports.h"

using namespace quilmo::database;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

namespace {

// Record 1 holds a comma, quotes and the three kinds of line break; record 2 has outer spaces, a
// non-ASCII letter and two missing values; record 3 has no values at all. The expected texts below
// depend on these details, so a change here must be carried over to them.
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
    // The same records as books() in their displayed form: the check box value true is "Yes", a
    // missing one "No", and missing text is empty. Python gets finished text, so the comparison
    // covers quoting, line ends and encoding.
    write_all(dir / "rows.json",
              R"([["Title","Notes","Done"],["Rivers, \"Ice\"","a\r\nb\rc\nd","Yes"],)"
              R"(["  Straße ","","No"],["","","No"]])");
    // newline='' stops Python from translating line breaks, so those inside values and the
    // writer's own "\r\n" reach the file unchanged. The utf-8-sig encoding puts a byte order mark
    // in front.
    const std::string script =
        "import csv,json,sys\n"
        "rows=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "with open(sys.argv[2],'w',encoding='utf-8-sig',newline='') as f:\n"
        "    w=csv.writer(f)\n"
        "    [w.writerow(r) for r in rows]\n";
    write_all(dir / "golden.py", script);
    // Fatal, because without a golden file there is nothing to compare with. The test needs
    // python3 at this path.
    ASSERT_EQ(quilmo::base::testing::run_shell("/usr/bin/python3 " + (dir / "golden.py").string() +
                                               " " + (dir / "rows.json").string() + " " +
                                               (dir / "golden.csv").string()),
              0);
    EXPECT_EQ(database_csv_text(books()), read_all(dir / "golden.csv"));
    Json one_field = {{"name", "One"},
                      {"fields", Json::array({starter_field("x", "", "edit")})},
                      {"entries", Json::array()}};
    // A row with a single empty value is written as a quoted empty string, since a blank line
    // would read back as a row without values. The header is the one row here.
    EXPECT_EQ(database_csv_text(one_field), "\xEF\xBB\xBF\"\"\r\n");
}

TEST(Exports, TextLinesWithLineBreaksNormalised) {
    // Unlike the CSV, this form trims outer spaces, writes "Blank" for empty text and turns each
    // of the three line break kinds into "\r\n". An unset check box still reads "No".
    EXPECT_EQ(database_plain_text(books()),
              "Books\r\n\r\nRecord 1\r\nTitle: Rivers, \"Ice\"\r\nNotes: a\r\nb\r\nc\r\nd\r\nDone: "
              "Yes\r\n"
              "\r\nRecord 2\r\nTitle: Straße\r\nNotes: Blank\r\nDone: No\r\n"
              "\r\nRecord 3\r\nTitle: Blank\r\nNotes: Blank\r\nDone: No\r\n");
    Json empty = books();
    empty["entries"] = Json::array();
    EXPECT_EQ(database_plain_text(empty), "Books\r\n\r\nNo records.\r\n");
}

// These fields have a name but no type. The last check accepts 500 of them, so a missing type is
// allowed while an unknown one is an error.
static Json many_fields(size_t n) {
    Json fields = Json::array();
    for (size_t i = 0; i < n; ++i) fields.push_back({{"name", "Field " + std::to_string(i)}});
    return fields;
}

TEST(Templates, RoundTripCreatesTheNameTwoWithNewIdsAndNoRecords) {
    TempDir dir;
    EXPECT_TRUE(ensure_data_file(dir.path).ok());
    DatabaseStore store(dir.path);
    // Copied out of the store, so the later comparison does not depend on what adding a database
    // does to the stored list.
    const Json original = *store.get_database("starter-reading-list");
    const std::string file = database_file_text(database_template(original));
    // Searching the text finds an id at any depth, in the database or in its fields.
    EXPECT_EQ(file.find("\"id\""), std::string::npos);
    const TemplateContent content = template_to_fields(quilmo::base::parse_json(file));
    // unique_database_name expects case-folded names. The original is still in the store, so its
    // name is taken and the copy becomes number 2.
    std::vector<std::string> names;
    for (const auto& db : store.databases())
        names.push_back(quilmo::base::casefold(db["name"].get<std::string>()));
    const std::string name = unique_database_name(names, content.database_name);
    EXPECT_EQ(name, "Sample Reading List 2");
    const std::string id = store.add_database(name, content.fields).id;
    const Json& copy = *store.get_database(id);
    ASSERT_EQ(copy["fields"].size(), original["fields"].size());
    for (size_t i = 0; i < copy["fields"].size(); ++i) {
        EXPECT_EQ(copy["fields"][i]["name"], original["fields"][i]["name"]);
        EXPECT_EQ(copy["fields"][i]["type"], original["fields"][i]["type"]);
        EXPECT_EQ(copy["fields"][i]["choices"], original["fields"][i]["choices"]);
        EXPECT_NE(copy["fields"][i]["id"], original["fields"][i]["id"]);
    }
    EXPECT_TRUE(copy["entries"].empty());
    // A blank name counts as missing, and a blank choice does not count as a choice. A field with
    // a readable name is named in the message; the bare 7 has none, so its place counted from 1 is
    // given.
    for (const auto& [doc, message] : std::vector<std::pair<Json, std::string>>{
             {Json::array(), "The template file is not valid."},
             {{{"database_name", " "}}, "The template does not contain a database name."},
             {{{"database_name", "X"}, {"fields", Json::array()}},
              "The template does not contain any fields."},
             {{{"database_name", "X"}, {"fields", {{{"name", "A"}, {"type", "memo"}}}}},
              "A has an unknown field type."},
             {{{"database_name", "X"},
               {"fields", {{{"name", "B"}, {"type", "combo"}, {"choices", {" "}}}}}},
              "B needs at least one choice."},
             {{{"database_name", "X"}, {"fields", {7}}}, "Field 1 is not valid."},
             {{{"database_name", "X"}, {"fields", many_fields(8000)}},
              "The template has 8000 fields; a database can take at most 500."}}) {
        try {
            template_to_fields(doc);
            // Reached only if the template was accepted, which would otherwise pass unnoticed.
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The limit is inclusive: exactly 500 fields are still accepted.
    EXPECT_EQ(
        template_to_fields({{"database_name", "X"}, {"fields", many_fields(500)}}).fields.size(),
        500u);
}
