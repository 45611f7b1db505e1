/*
 * Small DAISY 2.02 books are written to disk and read back for their title and for the headings of
 * their audio files. The title comes from the metas in ncc.html. A heading follows a chain: a ref
 * in master.smil names a section file, the first usable audio in that section names a sound file,
 * and that file's exact_path_key becomes the map key for the ref's title. A break in the chain
 * costs that one heading, but an unreadable master.smil costs them all. Tests that look at
 * log_text() call use_test_diagnostics() first.
 */
#include "mediacentre/engine/daisy_books.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;
using ::testing::HasSubstr;

// The head element is left open here for ncc() to fill and close. The DOCTYPE names an external
// DTD, as real books do, so a parser that refused every DOCTYPE would fail the ordinary title
// tests.
const char* const NCC_HEAD =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n";

// The metas are pasted in unescaped. They must be closed tags, or the whole page stops being
// well-formed XML, and character references in them reach the parser untouched.
std::string ncc(const std::string& metas) {
    return std::string(NCC_HEAD) + metas +
           "</head><body><h1 class=\"title\" id=\"h1\">Book</h1></body></html>\n";
}

// The wanted source is the third audio element on purpose. The first spells its attribute SRC and
// the second has an empty src, and a reader has to pass over both before it reaches audio_src.
std::string section_smil(const std::string& audio_src) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" "
           "\"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n<smil><head><meta name=\"dc:format\" "
           "content=\"Daisy 2.02\"/></head><body><seq><par endsync=\"last\"><text "
           "src=\"ncc.html#h1\"/>"
           "<seq><AUDIO SRC=\"ignored.mp3\"/><audio src=\"\"/><audio src=\"" +
           audio_src + "\" clip-begin=\"npt=0.000s\"/></seq></par></seq></body></smil>\n";
}

// A small DAISY 2.02 book: four sections, one missing, one a second heading for a01.
fs::path make_book() {
    const fs::path book = fresh_folder("daisy-book");
    // The spaces around Tides must be trimmed, the blank second title must not replace the first,
    // and the upper-case DC: must still count as the creator. Together they give "Tides, Anon".
    write_bytes(book / "ncc.html", ncc("<meta name=\"dc:title\" content=\" Tides \"/>\n"
                                       "<meta name=\"DC:Creator\" content=\"Anon\"/>\n"
                                       "<meta name=\"dc:title\" content=\"  \"/>\n"));
    // Five refs give three headings. For the first, s01.smil#p1 loses its fragment, s01.smil names
    // a01.mp3#t=0, and that fragment goes too, leaving a01.mp3. The prefixed x:ref counts like a
    // plain one, s09.smil is never written, and the empty title leaves a03.mp3 without a heading.
    write_bytes(book / "master.smil",
                "<?xml version=\"1.0\"?>\n<smil xmlns:x=\"urn:x\"><head/><body>\n"
                "<ref title=\"Chapter 1: Sea\" src=\"s01.smil#p1\" id=\"r1\"/>\n"
                "<x:ref title=\"Chapter 2\" src=\"s02.smil\"/>\n"
                "<ref title=\"Lost\" src=\"s09.smil#p\"/>\n"
                "<ref title=\"\" src=\"s03.smil\"/>\n"
                "<ref title=\"Chapter 10\" src=\"s10.smil#x\"/>\n"
                "</body></smil>\n");
    write_bytes(book / "s01.smil", section_smil("a01.mp3#t=0"));
    write_bytes(book / "s02.smil", section_smil("a02.mp3"));
    write_bytes(book / "s03.smil", section_smil("a03.mp3"));
    write_bytes(book / "s10.smil", section_smil("a10.mp3"));
    // The folder scan lists only files that exist, and one byte in each is enough for it.
    for (const char* audio : {"a01.mp3", "a02.mp3", "a03.mp3", "a10.mp3"})
        write_bytes(book / audio, "x");
    return book;
}

TEST(DaisyBooks, ABookGivesItsTitleAndItsHeadingsInOrder) {
    use_test_diagnostics();
    const fs::path book = make_book();
    EXPECT_EQ(daisy_book_title(book), "Tides, Anon");

    const auto headings = daisy_audio_headings(book);
    std::vector<std::string> in_order;
    // The map is sorted by key and says nothing of playing order, so the test walks the playable
    // files and looks up each one. That also shows both sides build the same key for a file.
    for (const auto& path : collect_playable_media_paths_from_folder(book)) {
        const auto it = headings.find(exact_path_key(path));
        in_order.push_back(it == headings.end() ? "(none)" : it->second);
    }
    EXPECT_EQ(in_order,
              (std::vector<std::string>{"Chapter 1: Sea", "Chapter 2", "(none)", "Chapter 10"}));
    EXPECT_THAT(log_text(), HasSubstr("DAISY headings detected: folder=" + book.string() +
                                      "; count=3; book_title=Tides, Anon"));
}

TEST(DaisyBooks, TitleNeedsATitleMetaAndWellFormedXml) {
    use_test_diagnostics();
    // A creator alone makes no title, and dc:title wins over a plain title that comes before it.
    // &#233; is decoded to é. The last page has an unclosed meta and br, which HTML allows but XML
    // does not, so it gives an empty title and the log line checked below.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ncc("<meta name=\"dc:creator\" content=\"Anon\"/>"), ""},
        {ncc("<meta name=\"title\" content=\"Old\"/><meta name=\"dc:title\" content=\"New\"/>"),
         "New"},
        {ncc("<meta name=\"dc:title\" content=\"Caf&#233;\"/>"), "Café"},
        {"<html><head><meta name=\"dc:title\" content=\"Tides\"><br></head></html>", ""},
    };
    for (const auto& [text, title] : cases) {
        const fs::path book = fresh_folder("daisy-title");
        write_bytes(book / "ncc.html", text);
        EXPECT_EQ(daisy_book_title(book), title) << text;
    }
    EXPECT_THAT(log_text(), HasSubstr("Could not parse DAISY ncc title: folder="));
    // A folder without book files is an ordinary case and gives empty results, not an error.
    EXPECT_EQ(daisy_book_title(fresh_folder("daisy-empty")), "");
    EXPECT_TRUE(daisy_audio_headings(fresh_folder("daisy-empty")).empty());
}

TEST(DaisyBooks, BookXmlGetsNoEntitiesDtdsOrOversizedFiles) {
    use_test_diagnostics();
    const fs::path secret = fresh_folder("daisy-secret") / "secret.txt";
    write_bytes(secret, "SECRET");
    // In turn: an entity that names a file outside the book, an entity built from five copies of
    // another, and a page whose padding alone fills DAISY_XML_SIZE_LIMIT, so its markup takes it
    // over. The third is otherwise well-formed, so without the size check its title would be
    // "Big".
    const std::vector<std::string> hostile = {
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY x SYSTEM \"file://" + secret.string() +
            "\">]><html><head><meta name=\"dc:title\" content=\"&x;\"/></head></html>",
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;\">]>"
        "<html><head><meta name=\"dc:title\" content=\"&b;\"/></head></html>",
        "<?xml version=\"1.0\"?><html><head><meta name=\"dc:title\" "
        "content=\"Big\"/></head><body>" +
            std::string(DAISY_XML_SIZE_LIMIT, ' ') + "</body></html>",
    };
    for (const auto& text : hostile) {
        const fs::path book = fresh_folder("daisy-hostile");
        write_bytes(book / "ncc.html", text);
        const std::string title = daisy_book_title(book);
        // The two searches add nothing to the final comparison when it passes. When it fails, they
        // tell which kind of entity was expanded.
        EXPECT_EQ(title.find("SECRET"), std::string::npos);
        EXPECT_EQ(title.find("aaaa"), std::string::npos);
        EXPECT_EQ(title, "");
    }
}

TEST(DaisyBooks, BrokenMasterOrSectionsAreSkipped) {
    use_test_diagnostics();
    const fs::path book = make_book();
    // The unclosed audio spoils only this section, so the three headings drop to two, a01 and a10.
    write_bytes(book / "s02.smil", "<smil><audio src=\"a02.mp3\"></smil>");
    const auto headings = daisy_audio_headings(book);
    EXPECT_EQ(headings.size(), 2u);
    EXPECT_FALSE(headings.contains(exact_path_key(book / "a02.mp3")));

    // The section files are still good, but nothing can reach them without the list of refs, so no
    // headings are left.
    write_bytes(book / "master.smil", "<smil><ref title='x' src='s01.smil'>");
    EXPECT_TRUE(daisy_audio_headings(book).empty());
    EXPECT_THAT(log_text(), HasSubstr("Could not parse DAISY master.smil: folder=" + book.string() +
                                      "; error="));

    // A section can be read without the master. The #t=0 written by make_book is already gone from
    // the answer, and a missing file gives an empty string.
    EXPECT_EQ(first_audio_src_from_smil(book / "s01.smil"), "a01.mp3");
    EXPECT_EQ(first_audio_src_from_smil(book / "missing.smil"), "");
}

// Titles and sources are pasted in as they are, so callers must keep quotes, ampersands and angle
// brackets out of them.
std::string master_smil(const std::vector<std::pair<std::string, std::string>>& refs) {
    std::string text = "<?xml version=\"1.0\"?>\n<smil><body>\n";
    for (const auto& [title, src] : refs)
        text += "<ref title=\"" + title + "\" src=\"" + src + "\"/>\n";
    return text + "</body></smil>\n";
}

TEST(DaisyBooks, ReferencesStayInsideTheBookFolder) {
    use_test_diagnostics();
    const fs::path shelf = fresh_folder("daisy-shelf");
    const fs::path book = shelf / "book", sibling = shelf / "sibling";
    // The sub folder stays empty. It exists so that sub/../s04.smil is a real path on disk.
    fs::create_directories(book / "sub");
    fs::create_directories(sibling);
    // The sibling's files do exist, so these refs are not dropped merely because a file is
    // missing.
    write_bytes(sibling / "s01.smil", section_smil("b01.mp3"));
    write_bytes(sibling / "b01.mp3", "x");
    // The section itself lies in the book and only its audio points outside, so the check is
    // needed at both steps of the chain. s03.smil does the same with an absolute path.
    write_bytes(book / "s02.smil", section_smil("../sibling/b01.mp3"));
    write_bytes(book / "s03.smil", section_smil((sibling / "b01.mp3").string()));
    write_bytes(book / "s04.smil", section_smil("a04.mp3"));
    write_bytes(book / "a04.mp3", "x");
    // The link's own path is inside the book but its target is not, so comparing the written paths
    // would not be enough.
    fs::create_symlink(sibling / "s01.smil", book / "linked.smil");
    write_bytes(book / "master.smil",
                master_smil({{"Sibling", "../sibling/s01.smil"},
                             {"Absolute", (sibling / "s01.smil").string() + "#p"},
                             {"Audio outside", "s02.smil"},
                             {"Absolute audio", "s03.smil"},
                             {"Link out", "linked.smil"},
                             {"Inside", "sub/../s04.smil#p"}}));
    const auto headings = daisy_audio_headings(book);
    EXPECT_EQ(headings,
              (std::map<std::string, std::string>{{exact_path_key(book / "a04.mp3"), "Inside"}}));
    EXPECT_FALSE(daisy_book_file(book, "../sibling/s01.smil").has_value());
    EXPECT_FALSE(daisy_book_file(book, "/etc/hostname").has_value());
    // Staying inside the folder is the only question answered here. A missing file still gets a
    // path, and callers must check for themselves that it exists.
    EXPECT_EQ(daisy_book_file(book, "missing.mp3"), book / "missing.mp3");
}

TEST(DaisyBooks, NamesInAnotherCaseAreFound) {
    use_test_diagnostics();
    const fs::path book = fresh_folder("daisy-upper");
    write_bytes(book / "NCC.HTML", ncc("<meta name=\"dc:title\" content=\"Shouted\"/>"));
    // Parts/S02.smil has to match parts/s02.SMIL, so the folder part is compared without case as
    // well as the file name. The keys must carry the spelling on disk, or they would not match the
    // paths from the folder scan.
    write_bytes(book / "MASTER.SMIL",
                master_smil({{"One", "S01.SMIL#p1"}, {"Two", "Parts/S02.smil"}}));
    write_bytes(book / "s01.smil", section_smil("A01.MP3"));
    fs::create_directories(book / "parts");
    // This section sits in parts but its audio is found in the book's top folder, as A02.mp3.
    write_bytes(book / "parts" / "s02.SMIL", section_smil("a02.mp3"));
    write_bytes(book / "a01.mp3", "x");
    write_bytes(book / "A02.mp3", "x");
    EXPECT_EQ(daisy_book_title(book), "Shouted");
    EXPECT_EQ(daisy_audio_headings(book),
              (std::map<std::string, std::string>{{exact_path_key(book / "a01.mp3"), "One"},
                                                  {exact_path_key(book / "A02.mp3"), "Two"}}));
}

// An ATTLIST can supply values for attributes an element does not have. The meta and the ref here
// carry none of the attributes that matter, so a title or heading could come only from those
// defaults, and both answers must be empty.
TEST(DaisyBooks, DtdDefaultsAreNotAttributesOfTheBook) {
    const fs::path book = fresh_folder("daisy-dtd");
    write_bytes(book / "ncc.html",
                "<?xml version=\"1.0\"?><!DOCTYPE html [<!ATTLIST meta name CDATA \"dc:title\" "
                "content CDATA \"Invented\">]><html><head><meta http-equiv=\"x\"/></head></html>");
    write_bytes(book / "master.smil",
                "<?xml version=\"1.0\"?><!DOCTYPE smil [<!ATTLIST ref title CDATA \"Invented\" "
                "src CDATA \"s01.smil\">]><smil><body><ref id=\"r\"/></body></smil>");
    write_bytes(book / "s01.smil", section_smil("a01.mp3"));
    EXPECT_EQ(daisy_book_title(book), "");
    EXPECT_TRUE(daisy_audio_headings(book).empty());
}

TEST(DaisyBooks, LocalNames) {
    // The namespace has a colon of its own in http:, so cutting at the first colon would give the
    // wrong name. Case is dropped too, which lets Audio and REF match their lower-case forms.
    EXPECT_EQ(xml_local_name("{http://www.w3.org/2001/SMIL20/}Audio"), "audio");
    EXPECT_EQ(xml_local_name("smil:REF"), "ref");
    EXPECT_EQ(xml_local_name("meta"), "meta");
}

}  // namespace
}  // namespace quilmo::media
