// contacts.json: every load fault with its message, the older array form, values
// of other types, the saved bytes against Python's json module, and the rules the
// list is built on (sort order, filter, address block, mailto link), and a save
// that keeps what another program saved since this one read the file.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/test_paths.h"
#include "connect/contact_store.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::connect;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Gives the parser's outcome as text, so that faults and successes can be compared in the same
// way. Only ContactLoadError is caught; an exception of another type escapes and fails the test
// that called.
std::string load_error(const std::string& bytes) {
    try {
        parse_contacts(bytes);
    } catch (const ContactLoadError& error) {
        return error.what();
    }
    return "(loaded)";
}

// Runs a script with the input on its standard input and returns the bytes of its output. Script
// and input go through files, so quotes, line breaks and letters outside ASCII need no shell
// escaping. A script that exits with an error is reported here, but the output is still returned,
// so the caller has to check it.
std::string run_python(const std::string& script, const std::string& input) {
    TempDir dir;
    write_bytes(dir / "script.py", script);
    write_bytes(dir / "input.json", input);
    const std::string command = "/usr/bin/python3 " + (dir / "script.py").string() + " < " +
                                (dir / "input.json").string() + " > " + (dir / "out").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_bytes(dir / "out");
}

}  // namespace

TEST(ContactStore, EachLoadFaultGivesItsMessage) {
    // Only the start of this message is fixed. What follows the blank line is the parser's own
    // description, so these cases compare a prefix.
    const std::string not_json = "The contacts file is not valid JSON.\n\n";
    struct Case {
        std::string bytes;
        std::string message;
        bool prefix_only;
    };
    // Positions in the decoding messages count bytes from 0: in the fourth case the bracket, the
    // quote and "caf" fill 0 to 4, so the cut-off letter is at 5. Entry numbers count from 1, so
    // the text after one good object is entry 2. A byte order mark is refused as invalid JSON, not
    // skipped.
    const std::vector<Case> cases = {
        {"", not_json, true},
        {"\xEF\xBB\xBF[]", not_json, true},
        {"{\"contacts\": [", not_json, true},
        {"[\"caf\xC3", "'utf-8' codec can't decode byte 0xc3 in position 5: unexpected end of data",
         false},
        {"\xFF[]", "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte", false},
        {R"({"custom_fields": "Spouse"})", "The custom_fields entry must contain a JSON list.",
         false},
        {R"({"custom_fields": {"a": 1}})", "The custom_fields entry must contain a JSON list.",
         false},
        {R"({"contacts": null})", "The contacts entry must contain a JSON list.", false},
        {R"({"contacts": {}})", "The contacts entry must contain a JSON list.", false},
        {"42", "The contacts file must contain a JSON list or object.", false},
        {"null", "The contacts file must contain a JSON list or object.", false},
        {R"([{}, "Ann"])", "Entry 2 in the contacts file is not a JSON object.", false},
        {R"([{"custom_fields": ["Team"]}])", "Entry 1 custom_fields value must be a JSON object.",
         false},
        {R"({"contacts": [{}, {}, {"custom_fields": "x"}]})",
         "Entry 3 custom_fields value must be a JSON object.", false},
    };
    for (const Case& c : cases) {
        const std::string got = load_error(c.bytes);
        if (c.prefix_only) {
            // rfind with position 0 can match only at the start, so a result of 0 means "starts
            // with".
            EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.bytes << " gave " << got;
            // The fixed text alone is not enough; some description of the fault has to follow it.
            EXPECT_GT(got.size(), c.message.size()) << "no parser description for " << c.bytes;
        } else {
            EXPECT_EQ(got, c.message) << c.bytes;
        }
    }
    // Empty values of any kind are no fault.
    for (const char* fine : {"[]", "{}", R"({"custom_fields": null, "contacts": []})",
                             R"({"custom_fields": ""})", R"([{"custom_fields": []}])"})
        EXPECT_EQ(load_error(fine), "(loaded)") << fine;

    TempDir dir;
    fs::create_directories(dir / "contacts.json");  // a folder cannot be read as a file
    // A try block and not EXPECT_THROW, because the message is checked as well as the type.
    // ADD_FAILURE covers the case in which nothing is thrown.
    try {
        ContactStore(dir / "contacts.json").load();
        ADD_FAILURE() << "a folder loaded";
    } catch (const ContactLoadError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Unable to read the contacts file.\n\n", 0), 0u);
    }
    // A file that does not exist is an empty list and no error, and loading must not create it.
    EXPECT_TRUE(ContactStore(dir / "missing.json").load().contacts.empty());
    EXPECT_FALSE(fs::exists(dir / "missing.json"));
}

TEST(ContactStore, TheOlderArrayFormSavesAsTheObjectFormWithValuesAsText) {
    TempDir dir;
    const fs::path file = dir / "data" / "contacts.json";
    // The values cover the conversions to text: 42 and 7 become "42" and "7", while 0 becomes
    // empty. The custom name with spaces is trimmed to "Team", and the entry with an empty name is
    // dropped.
    write_bytes(file, R"([{"first_name": "Bob", "home_phone": 42, "birthday": 0,
                           "custom_fields": {" Team ": 7, "": "gone"}},
                          {"first_name": "anna", "custom_fields": {"Spouse": "Lee"}}])");
    ContactStore store(file);
    const LoadedContacts loaded = store.load();
    EXPECT_EQ(read_bytes(file).front(), '[');  // a load never writes
    ASSERT_EQ(loaded.contacts.size(), 2u);
    // Compared byte by byte, "Bob" would come first, since capitals precede small letters.
    EXPECT_EQ(loaded.contacts[0].first_name, "anna");  // sorted after folding
    EXPECT_EQ(loaded.contacts[1].home_phone, "42");
    EXPECT_EQ(loaded.contacts[1].birthday, "");
    ASSERT_TRUE(store.save(loaded.custom_field_names, loaded.contacts).ok());
    const std::string saved = read_bytes(file);
    // The array form has no list of names, so it is gathered from the contacts. Team comes first
    // because Bob stands first in the file, although anna is sorted ahead of him.
    EXPECT_EQ(
        saved.rfind("{\r\n  \"custom_fields\": [\r\n    \"Team\",\r\n    \"Spouse\"\r\n  ],", 0),
        0u)
        << saved;
    EXPECT_NE(saved.find("\"home_phone\": \"42\","), std::string::npos);
    // Bob had no Spouse value, yet his saved map has the name with empty text, as a contact is
    // written with the full list of names.
    EXPECT_NE(
        saved.find("\"custom_fields\": {\r\n        \"Team\": \"7\",\r\n        \"Spouse\": \"\""),
        std::string::npos)
        << saved;
}

TEST(ContactStore, TheSavedFileEqualsPythonsJsonByteForByte) {
    // Unsorted, with letters outside ASCII, notes over two lines, a custom value
    // for a name outside the list (dropped) and one contact without a map.
    const std::string input = R"({"custom_fields": ["Spouse", "Équipe"], "contacts": [
      {"first_name": "Zoë", "last_name": "Ångström", "notes": "line one\nline two",
       "custom_fields": {"Spouse": "Ann", "Équipe": "Nord"}},
      {"company_name": "Acme", "work_email": "b@acme.example"},
      {"first_name": "ann", "city": "Straße", "custom_fields": {"Spouse": "", "Équipe": "日本"}},
      {"first_name": "Ann", "work_email": "a@x.org"},
      {"first_name": "  ", "company_name": " Acme ", "mobile_phone": "+44 1"}
    ]})";
    // Builds the expected file separately from the C++ code: FIELDS fixes the order of the keys,
    // and absent values become empty text. The replace changes only the line ends of the layout,
    // because json.dumps writes the break inside the notes as a backslash and an n.
    // ensure_ascii=False keeps the accented and Japanese letters as plain UTF-8.
    const std::string golden_script = R"PY(
import json, sys
FIELDS = ["first_name", "last_name", "company_name", "pronouns", "website_url", "birthday",
          "address_line_1", "address_line_2", "city", "state_county_province", "postal_code",
          "country", "work_phone", "home_phone", "mobile_phone", "work_email", "home_email",
          "x_username", "mastodon_username", "notes"]
data = json.load(sys.stdin)
names = data["custom_fields"]
def display(c):
    name = " ".join(p for p in (c.get("first_name", "").strip(), c.get("last_name", "").strip()) if p)
    return name or c.get("company_name", "").strip() or "Unnamed contact"
def key(c):
    return (display(c).casefold(), c.get("company_name", "").casefold(),
            c.get("work_email", "").casefold())
out = {"custom_fields": names, "contacts": []}
for c in sorted(data["contacts"], key=key):
    entry = {f: c.get(f, "") for f in FIELDS}
    entry["custom_fields"] = {n: c.get("custom_fields", {}).get(n, "") for n in names}
    out["contacts"].append(entry)
text = json.dumps(out, indent=2, ensure_ascii=False).replace("\n", "\r\n") + "\r\n"
sys.stdout.buffer.write(text.encode("utf-8"))
)PY";
    TempDir dir;
    // Neither folder exists yet, so the save has to create both.
    ContactStore store(dir / "new" / "folder" / "contacts.json");
    // Parsed straight from the text, so this store saves without having loaded anything first.
    const LoadedContacts loaded = parse_contacts(input);
    ASSERT_TRUE(store.save(loaded.custom_field_names, loaded.contacts).ok());
    const std::string golden = run_python(golden_script, input);
    // Empty output means that the script failed, and comparing against it would only hide that
    // cause.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_bytes(store.path()), golden);
    // Nothing but the file is left in its folder (the temporary file went).
    EXPECT_EQ(std::distance(fs::directory_iterator(store.path().parent_path()), {}), 1);
}

TEST(ContactStore, AFileThatFailedToLoadIsSetAsideBeforeAnySave) {
    TempDir dir;
    const fs::path file = dir / "contacts.json";
    write_bytes(file, "{broken");
    ContactStore store(file);
    // The failed load leaves the file where it is; moving it takes the separate call that follows.
    EXPECT_THROW(store.load(), ContactLoadError);
    const auto first = store.set_aside_unreadable("not JSON");
    EXPECT_EQ(first.state, quilmo::shell::DataFileRead::State::SetAside);
    EXPECT_EQ(first.kept_as.filename().string().rfind("contacts.json.unreadable-", 0), 0u);
    // A second bad file takes the same path at once, so the two may be set aside within the same
    // second and a name built from the time alone could clash.
    write_bytes(file, "[1]");
    const auto second = store.set_aside_unreadable("entry 1");
    EXPECT_NE(second.kept_as, first.kept_as);  // two in one second keep both
    EXPECT_EQ(read_bytes(first.kept_as), "{broken");
    EXPECT_EQ(read_bytes(second.kept_as), "[1]");
    // Each file was moved and not copied, so the path is free for a new save.
    EXPECT_FALSE(fs::exists(file));
}

TEST(ContactStore, HostileFilesAreRefusedWholeAndALinkIsMovedNotFollowed) {
    TempDir dir;
    const fs::path file = dir / "contacts.json";
    // The brackets balance, so the only trouble is the depth. A parser that calls itself for each
    // level could run out of stack here; the load has to end in the ordinary load error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The depth is tried at the top level and again below "contacts". The last two are shallow
    // files with a value of the wrong type, which must fail the load and not be skipped.
    for (const std::string& bytes : {deep, "{\"contacts\": " + deep + "}",
                                     std::string(R"({"contacts": [{"custom_fields": [1]}]})"),
                                     std::string(R"({"custom_fields": {"a": 1}})")}) {
        write_bytes(file, bytes);
        EXPECT_THROW(ContactStore(file).load(), ContactLoadError) << bytes.substr(0, 30);
    }
    // A link in the data file's place: setting it aside moves the link, and a save
    // replaces it; the file it named is never written.
    write_bytes(dir / "elsewhere.txt", "outside");
    fs::remove(file);
    fs::create_symlink(dir / "elsewhere.txt", file);
    ContactStore store(file);
    // Reading does follow the link, and the text it reaches is not JSON, hence the error.
    EXPECT_THROW(store.load(), ContactLoadError);
    const auto kept = store.set_aside_unreadable("not JSON");
    // The kept entry is itself still a link, so the link was moved and not the content it leads
    // to.
    EXPECT_TRUE(fs::is_symlink(kept.kept_as));
    // The first link now has its set-aside name, so a new one is needed to test saving over a
    // link.
    fs::create_symlink(dir / "elsewhere.txt", file);
    EXPECT_TRUE(store.save({}, {}).ok());
    // A regular file now stands in the link's place. Writing through the link would have left the
    // link there and changed the other file.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read_bytes(dir / "elsewhere.txt"), "outside");
}

TEST(Contact, NamesOrderFilterAddressAndMailto) {
    Contact acme;
    acme.company_name = "Acme";
    EXPECT_EQ(acme.display_name(), "Acme");
    EXPECT_EQ(Contact{}.display_name(), "Unnamed contact");

    // Ignoring case the names are bob, anna, anna and ann. A shorter name precedes a longer one
    // that starts with it, so Ann comes first, and only the two Annas need the company to settle
    // their order.
    std::vector<Contact> list(4);
    list[0].first_name = "Bob";
    list[1].first_name = "Anna";
    list[2].first_name = "anna";
    list[2].company_name = "B";
    list[3].first_name = "Ann";
    sort_contacts(list);
    EXPECT_EQ(list[0].first_name, "Ann");
    EXPECT_EQ(list[1].first_name, "Anna");  // company "" before "b"
    EXPECT_EQ(list[2].first_name, "anna");
    EXPECT_EQ(list[3].first_name, "Bob");

    Contact ann;
    ann.first_name = "Ann";
    ann.last_name = "Lee";
    ann.city = "Straße";
    ann.postal_code = "AB1";
    ann.notes = "secret";
    ann.custom_fields = {{"Team", "Blue"}};
    // Matching folds case in full, so ß equals "ss" and STRASSE finds Straße. "ann lee" spans the
    // first and last name, "blue" is a custom value, and an empty filter matches any contact.
    for (const char* found : {"STRASSE", "ann lee", "blue", ""})
        EXPECT_TRUE(ann.matches(found)) << found;
    // The postal code, the notes and the names of custom fields are not searched. "lee ann" fails
    // because the filter is looked for as one run of text, not word by word.
    for (const char* missed : {"AB1", "secret", "Team", "lee ann"})
        EXPECT_FALSE(ann.matches(missed)) << missed;
    // Fields that are empty leave no blank line in the block.
    EXPECT_EQ(ann.formatted_address(), "Ann Lee\nStraße\nAB1");

    Contact home_only;
    home_only.home_email = " h@x.org ";
    // With no work email the home address is used, trimmed.
    EXPECT_EQ(home_only.best_email(), "h@x.org");
    // The space becomes %20 and the plus sign %2B, so neither can be read as the other, while the
    // @ stays as it is.
    EXPECT_EQ(mailto_link("a+b c@x.org"), "mailto:a%2Bb%20c@x.org");
    // é is escaped as its two UTF-8 bytes. Escaping the question mark and the equals sign keeps
    // text in an address from adding a field such as attach to the link.
    EXPECT_EQ(mailto_link("é?attach=/etc"), "mailto:%C3%A9%3Fattach%3D%2Fetc");
}

namespace {

// A contacts list as one line per contact: first name, city, then each custom
// field's name and value.
std::vector<std::string> described(const LoadedContacts& loaded) {
    std::vector<std::string> lines;
    for (const Contact& c : loaded.contacts) {
        // The space is there even when the city is empty, which is why expected lines read "Cara "
        // or, with a custom field after it, "Cara  Team=" with two spaces. The last name is left
        // out, as all contacts here share it.
        std::string line = c.first_name + " " + c.city;
        for (const auto& [name, value] : c.custom_fields) line += " " + name + "=" + value;
        lines.push_back(line);
    }
    return lines;
}

// The last name is the one used in the starting file, so the first name alone decides where a
// contact sorts.
Contact named(const std::string& first, const std::string& city) {
    Contact c;
    c.first_name = first;
    c.last_name = "Lee";
    c.city = city;
    return c;
}

// Gives the new contact an empty value for each name in the list, so that its map has the same
// names as those of the loaded contacts.
void add(LoadedContacts& l, Contact c) {
    for (const std::string& name : l.custom_field_names) c.custom_fields.emplace_back(name, "");
    l.contacts.push_back(std::move(c));
}

// Returns a reference into the vector, so a later add or erase can make it invalid. A missing name
// throws, so a mistake in a case fails the test and does not change the wrong contact.
Contact& find(LoadedContacts& l, const std::string& first) {
    for (Contact& c : l.contacts)
        if (c.first_name == first) return c;
    throw std::logic_error("no contact " + first);
}

void erase(LoadedContacts& l, const std::string& first) {
    // Removes every contact with that first name, and does nothing when there is none.
    std::erase_if(l.contacts, [&](const Contact& c) { return c.first_name == first; });
}

}  // namespace

// Two stores read the same file, then each makes its own change and saves. The second save meets a
// file that is no longer the one it read, so it has to bring both changes together and report the
// merge.
TEST(ContactStore, ASaveKeepsWhatAnotherProgramSavedSinceThisOneRead) {
    using Change = std::function<void(LoadedContacts&)>;
    struct Case {
        const char* what;
        Change first, second;  // each on its own store, saved in this order
        std::vector<std::string> names;
        std::vector<std::string> contacts;
        int kept_twice;
    };
    // The expected contacts are in sorted order. When both sides changed the same contact in
    // different ways, both versions are kept, the one already in the file first, and kept_twice
    // counts 1. The same change made on both sides leaves one contact and counts 0.
    const Case cases[] = {
        {"each adds one",
         [](auto& l) { add(l, named("Cara", "")); },
         [](auto& l) { add(l, named("Dan", "")); },
         {"Team"},
         {"Ann Leeds Team=Red", "Bob York Team=", "Cara  Team=", "Dan  Team="},
         0},
        {"an edit there, a delete here",
         [](auto& l) { find(l, "Ann").city = "Hull"; },
         [](auto& l) { erase(l, "Bob"); },
         {"Team"},
         {"Ann Hull Team=Red"},
         0},
        {"a delete there, an edit here",
         [](auto& l) { erase(l, "Ann"); },
         [](auto& l) { find(l, "Bob").city = "Ely"; },
         {"Team"},
         {"Bob Ely Team="},
         0},
        {"one contact changed in both",
         [](auto& l) { find(l, "Ann").city = "Hull"; },
         [](auto& l) { find(l, "Ann").city = "Ely"; },
         {"Team"},
         {"Ann Hull Team=Red", "Ann Ely Team=Red", "Bob York Team="},
         1},
        {"the same change in both",
         [](auto& l) { find(l, "Ann").city = "Hull"; },
         [](auto& l) { find(l, "Ann").city = "Hull"; },
         {"Team"},
         {"Ann Hull Team=Red", "Bob York Team="},
         0},
        {"a field added there, a contact edited here",
         [](auto& l) {
             // The name goes into the list first, then the contacts are aligned to it, and only
             // then is a value set for it.
             l.custom_field_names.push_back("Room");
             align_custom_fields(l.contacts, l.custom_field_names);
             find(l, "Ann").set_custom_value("Room", "5");
         },
         [](auto& l) { find(l, "Bob").city = "Ely"; },
         {"Team", "Room"},
         {"Ann Leeds Team=Red Room=5", "Bob Ely Team= Room="},
         0},
        {"a field removed there, a contact added and one edited here",
         [](auto& l) {
             // Aligning to an empty list takes the Team values out of the contacts as well.
             l.custom_field_names.clear();
             align_custom_fields(l.contacts, l.custom_field_names);
         },
         [](auto& l) {
             // This side still lists Team, so Cara is added with an empty Team value. The merge
             // has to drop that, along with Ann's Red, because the other side removed the field.
             find(l, "Ann").city = "Ely";
             add(l, named("Cara", ""));
         },
         {},
         {"Ann Ely", "Bob York", "Cara "},
         0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir / "contacts.json";
        // Bob has no map of his own and so shows as "Team=" with no value in the expected lines.
        write_bytes(file, R"({"custom_fields": ["Team"], "contacts": [
          {"first_name": "Ann", "last_name": "Lee", "city": "Leeds", "custom_fields": {"Team": "Red"}},
          {"first_name": "Bob", "last_name": "Lee", "city": "York"}]})");
        ContactStore first(file), second(file);
        // Both loads come before either save, so the second store works from contents that the
        // first save makes out of date.
        LoadedContacts mine = first.load(), theirs = second.load();
        c.first(mine);
        ASSERT_TRUE(first.save(mine.custom_field_names, mine.contacts).ok()) << c.what;
        // The file was still as this store had read it, so there was nothing to merge.
        EXPECT_FALSE(first.take_merge()) << c.what;
        c.second(theirs);
        ASSERT_TRUE(second.save(theirs.custom_field_names, theirs.contacts).ok()) << c.what;
        const std::optional<ContactsMerge> merge = second.take_merge();
        // An ASSERT, because the merge is dereferenced below.
        ASSERT_TRUE(merge) << c.what;
        EXPECT_EQ(merge->kept_twice, c.kept_twice) << c.what;
        // Read through a new store, so the check rests on the file and not on what the second
        // store remembers.
        const LoadedContacts saved = ContactStore(file).load();
        EXPECT_EQ(saved.custom_field_names, c.names) << c.what;
        EXPECT_EQ(described(saved), c.contacts) << c.what;
        EXPECT_EQ(described(merge->contents), c.contacts) << c.what;  // what the window shows

        // Saved again with nothing changed anywhere since: written as it holds it.
        ASSERT_TRUE(second.save(saved.custom_field_names, saved.contacts).ok()) << c.what;
        EXPECT_FALSE(second.take_merge()) << c.what;
    }
}
