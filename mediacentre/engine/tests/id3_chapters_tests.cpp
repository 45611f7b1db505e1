/*
 * Writes and parses chapter frames in MP3 files and checks the results by two routes: the
 * project's own parser, and ffprobe or a raw frame reader, so a mistake shared by writer and
 * parser still shows. Inputs are tones made by ffmpeg or tags built byte by byte from short Python
 * snippets. Many cases turn on how a size is stored: a syncsafe byte carries 7 bits and a plain
 * one 8, so the two forms agree only up to 127. The replaced global allocator records the largest
 * single request, which one test resets just before a parse and reads just after it.
 */
#include "mediacentre/engine/id3_chapters.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

// The largest single allocation made since the counter was last reset.
std::atomic<std::size_t>& largest_allocation() {
    // This is reached from inside operator new, possibly before main, so it must not allocate. An
    // atomic with a constant start value needs no run-time setup.
    static std::atomic<std::size_t> largest{0};
    return largest;
}

// Every form of the global new and delete is replaced, so that whatever form the
// library allocates with (stable_sort's nothrow buffer, an over-aligned type) is
// freed by the same allocator.
namespace {

// Shared by the throwing and the nothrow forms: it records the requested size, then allocates, and
// returns null on failure so that the caller decides what failure means.
void* counted_allocation(std::size_t size, std::size_t alignment) noexcept {
    std::size_t seen = largest_allocation().load(std::memory_order_relaxed);
    // When another thread changes the value first, the exchange reloads seen and the loop compares
    // again. It ends once this size is stored or a value at least as large is already there, so
    // the maximum never goes down.
    while (size > seen && !largest_allocation().compare_exchange_weak(seen, size)) {
    }
    // malloc may answer a request for zero bytes with null, which would be taken for a failure,
    // while operator new must return a usable pointer even for size zero.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at alignment 64 become (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// The ordinary forms of new may not return null, so a failed allocation becomes bad_alloc here.
void* counted_or_throw(std::size_t size, std::size_t alignment) {
    if (void* p = counted_allocation(size, alignment)) return p;
    throw std::bad_alloc();
}

}  // namespace

// An alignment of 0 stands for "no special alignment" and leads to plain malloc.
void* operator new(std::size_t size) { return counted_or_throw(size, 0); }
void* operator new[](std::size_t size) { return counted_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return counted_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return counted_or_throw(size, static_cast<std::size_t>(a));
}
// The nothrow forms hand null straight back, because an exception leaving a noexcept function
// would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_allocation(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_allocation(size, static_cast<std::size_t>(a));
}
// free takes memory from both malloc and aligned_alloc, and ignores null, so none of the delete
// forms needs its size or alignment argument.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace quilmo::media {

// GoogleTest finds this through the namespace of Chapter when a comparison fails, so it has to
// stay outside the unnamed namespace below.
void PrintTo(const Chapter& c, std::ostream* out) {
    *out << "{" << c.title << ", " << c.start_ms << ", " << c.element_id << ", " << c.quilmo_created
         << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;
using TitleStart = std::pair<std::string, long long>;

// At 153 bytes in UTF-8 this is over 127, so its frame size is stored differently in tag versions
// 3 and 4. The last letter also checks that text outside ASCII survives.
const std::string LONG_TITLE = std::string(150, 'L') + " ü";

std::vector<TitleStart> titles_and_starts(const std::vector<Chapter>& chapters) {
    std::vector<TitleStart> out;
    for (const auto& c : chapters) out.emplace_back(c.title, c.start_ms);
    return out;
}

// A five-second tone with three chapters written by ffmpeg (its own element ids and CTOC).
fs::path tone_with_ffmpeg_chapters(const fs::path& folder, const std::string& name,
                                   const std::string& version) {
    const fs::path meta = folder / (name + ".ffmeta");
    // A time base of 1/1000 makes START and END milliseconds, the unit that start_ms is compared
    // in.
    write_bytes(meta,
                ";FFMETADATA1\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=" +
                    LONG_TITLE +
                    "\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=5000\ntitle=Ending\n");
    // Index 1 in both map options is the metadata file, the input that follows the tone itself.
    return make_tone(folder, name, 5,
                     {"-i", meta.string(), "-map_metadata", "1", "-map_chapters", "1",
                      "-id3v2_version", version});
}

// An independent reading of the file. Start times arrive as text in seconds and are rounded to
// whole milliseconds, because a product that falls just below a whole number would otherwise be
// cut to the one before.
std::vector<TitleStart> ffprobe_chapters(const fs::path& file) {
    std::vector<TitleStart> out;
    const auto probe = ffprobe_json(file, {"-show_chapters"});
    for (const auto& c : probe["chapters"])
        out.emplace_back(c["tags"]["title"].get<std::string>(),
                         std::llround(std::stod(c["start_time"].get<std::string>()) * 1000));
    return out;
}

std::vector<std::string> toc_ids(const fs::path& file) {
    std::vector<std::string> ids;
    const auto tag = id3_frames(file);
    for (const auto& f : tag["frames"])
        if (f[0] == "CTOC") {
            // A table of contents frame opens with its element id, ended by a zero byte. Without a
            // zero, find gives npos and the whole body is taken.
            const std::string body = f[1].get<std::string>();
            ids.push_back(body.substr(0, body.find('\0')));
        }
    return ids;
}

TEST(Id3Chapters, ChaptersWrittenByFfmpegAreReadInBothTagVersions) {
    const fs::path folder = fresh_folder("chapters-ffmpeg");
    for (const char* version : {"3", "4"}) {
        SCOPED_TRACE(version);
        const auto chapters = parse_id3_chapters(
            tone_with_ffmpeg_chapters(folder, std::string("v") + version + ".mp3", version));
        EXPECT_EQ(titles_and_starts(chapters),
                  (std::vector<TitleStart>{{"Opening", 0}, {LONG_TITLE, 1500}, {"Ending", 3000}}));
        // The ids come from ffmpeg, so none of these chapters may be taken for one of ours.
        for (const auto& c : chapters) EXPECT_FALSE(c.quilmo_created);
    }
}

TEST(Id3Chapters, OwnChaptersAreCleanedWrittenAndReadBackByFfprobe) {
    // Called before anything is written, because the test later looks for the writer's message in
    // the log text.
    use_test_diagnostics();
    const fs::path folder = fresh_folder("chapters-own");
    const fs::path file = make_tone(folder, "Book.mp3", 5);
    const std::string original = read_bytes(file);

    // The list is deliberately unsorted and untidy. It is ordered by start, and of the two
    // chapters at 0 the first one given is kept, which leaves four. The blank title is then second
    // in order and becomes "Chapter 2". The id starting with quilmo_ is trimmed and kept, while
    // the foreign id is replaced by one built from position, start and title.
    const auto [written, backup] =
        write_mp3_chapters(file, {{"  ", 2000, "", false},
                                  {"Intro", 0, "", false},
                                  {"Duplicate start", 0, "", false},
                                  {LONG_TITLE, 3000, " quilmo_custom ", false},
                                  {"Part 1: The Start!", 4000, "other_tool_id", false}});
    EXPECT_EQ(backup, folder / "Book.mp3.bak");
    EXPECT_EQ(read_bytes(backup), original);
    const std::vector<Chapter> expected = {
        {"Intro", 0, "quilmo_001_0_Intro", true},
        {"Chapter 2", 2000, "quilmo_002_2000_Chapter_2", true},
        {LONG_TITLE, 3000, "quilmo_custom", true},
        {"Part 1: The Start!", 4000, "quilmo_004_4000_Part_1_The_Start", true}};
    // The same list must come from the return value, from parsing the file again and, for titles
    // and starts, from ffprobe. The input flags were false, so quilmo_created is set by the writer
    // or parser and not copied from the caller.
    EXPECT_EQ(written, expected);
    EXPECT_EQ(parse_id3_chapters(file), expected);
    EXPECT_EQ(ffprobe_chapters(file), titles_and_starts(expected));
    EXPECT_EQ(toc_ids(file), std::vector<std::string>{"quilmo_toc"});
    EXPECT_EQ(id3_frames(file)["version"], 3);
    EXPECT_THAT(log_text(), ::testing::HasSubstr("MP3 chapters written: file=" + file.string() +
                                                 "; count=4; backup=" + backup.string()));

    // Clearing removes our chapters and table; the backup still holds the first original.
    write_mp3_chapters(file, {});
    EXPECT_TRUE(parse_id3_chapters(file).empty());
    EXPECT_TRUE(ffprobe_chapters(file).empty());
    EXPECT_TRUE(toc_ids(file).empty());
    EXPECT_EQ(read_bytes(backup), original);
}

// Setting 0x80 in the first size byte adds 2^31 to the plain reading, about 2 GB, while a syncsafe
// byte has no use for that bit. Taking the plain size here would treat the whole file as tag and
// drop the sound.
TEST(Id3Chapters, WritingOverATagWhoseSizeHasATopBitKeepsTheAudio) {
    const fs::path folder = fresh_folder("chapters-top-bit");
    const fs::path tone = make_tone(folder, "tone.mp3", 5);
    const fs::path file = folder / "Book.mp3";
    // A syncsafe size with a top bit left set: read plainly it reaches past the file.
    write_id3_fixture(file, tone,
                      "body = chap(b'a', 1, text('TIT2', 'A', 4), 4) + b'\\0' * 64\n"
                      "size = bytearray(ss(len(body))); size[0] |= 0x80\n"
                      "data = b'ID3\\4\\0\\0' + bytes(size) + body\n");
    write_mp3_chapters(file, {{"Intro", 0, "", false}, {"Later", 2000, "", false}});
    const std::string audio = read_bytes(tone);
    const std::string now = read_bytes(file);
    // Checked first because the subtraction below would wrap round if the new file were shorter.
    // The comparison is made from the end, since the tag in front may change length.
    ASSERT_GE(now.size(), audio.size());
    EXPECT_EQ(now.substr(now.size() - audio.size()), audio) << "the audio after the tag was lost";
    // The other tool's chapter stays beside ours.
    EXPECT_EQ(ffprobe_chapters(file),
              (std::vector<TitleStart>{{"A", 1}, {"Intro", 0}, {"Later", 2000}}));
}

TEST(Id3Chapters, ChaptersOfOtherToolsStayBesideOurs) {
    const fs::path file =
        tone_with_ffmpeg_chapters(fresh_folder("chapters-mixed"), "mixed.mp3", "4");
    // The start of 2500 lies between two existing chapters, so index 2 in the parsed list shows
    // that both sets are merged by time and not simply joined.
    write_mp3_chapters(file, {{"Mine", 2500, "", false}});
    const auto chapters = parse_id3_chapters(file);
    EXPECT_EQ(titles_and_starts(chapters),
              (std::vector<TitleStart>{
                  {"Opening", 0}, {LONG_TITLE, 1500}, {"Mine", 2500}, {"Ending", 3000}}));
    EXPECT_TRUE(chapters[2].quilmo_created);
    // One table belongs to ffmpeg and one to us; ours is added without replacing the other.
    EXPECT_EQ(toc_ids(file).size(), 2u);
    EXPECT_EQ(ffprobe_chapters(file).size(), 4u);

    // An empty list removes our chapter alone and leaves the three that ffmpeg wrote.
    write_mp3_chapters(file, {});
    EXPECT_EQ(parse_id3_chapters(file).size(), 3u);
}

TEST(Id3Chapters, FramesOfOtherToolsKeepTheirContentWhenOwnChaptersAreWritten) {
    const fs::path folder = fresh_folder("chapters-foreign");
    // Version 0 tells ffmpeg to write no ID3v2 tag, so the file's bytes can be compared as a whole
    // with the end of each result.
    const fs::path tone = make_tone(folder, "plain.mp3", 5, {"-id3v2_version", "0"});
    const std::string audio = read_bytes(tone);
    // The tag's version and the size form its frames are written in: a version 4 tag
    // with plain sizes is how ffmpeg writes its chapters.
    for (const auto& [v, sizes] : {std::pair{"3", "3"}, {"4", "4"}, {"4", "3"}}) {
        SCOPED_TRACE(std::string("ID3v2.") + v + " with sizes of version " + sizes);
        const fs::path file = folder / (std::string("v") + v + sizes + ".mp3");
        // Another tool's chapter with a title long enough that its sizes differ by version.
        write_id3_fixture(file, tone,
                          std::string("V = ") + v + "\nS = " + sizes +
                              "\ndata = tag([text('TPE1', 'Ann', S), chap(b'toolch', 1000, "
                              "text('TIT2', 'Theirs ' * 30, S), S)], V)\n");
        const std::string before = read_bytes(file);
        // The tag is rewritten around another tool's frames. The title of 30 times 7 = 210
        // characters is over 127, so a size carried over in the wrong form would make a reader
        // miss the next frame.
        write_mp3_chapters(file, {{"Mine", 2500, "", false}});
        const auto chapters = parse_id3_chapters(file);
        ASSERT_EQ(chapters.size(), 2u);
        EXPECT_EQ(chapters[0].element_id, "toolch");
        EXPECT_EQ(chapters[0].start_ms, 1000);
        // The first 13 characters are two words and the space between them, enough to show that
        // the text starts in the right place.
        EXPECT_EQ(chapters[0].title.substr(0, 13), "Theirs Theirs");
        EXPECT_EQ(chapters[1].title, "Mine");
        EXPECT_EQ(ffprobe_chapters(file).size(), 2u);
        EXPECT_EQ(ffprobe_tags(file)["artist"], "Ann");
        const std::string after = read_bytes(file);
        EXPECT_EQ(after.substr(after.size() - audio.size()), audio);
        if (std::string(v) == "3") {
            // The frames of a version 2.3 tag are kept byte for byte.
            const size_t end = before.find(std::string(64, '\0'), 10);
            EXPECT_NE(after.find(before.substr(10, end - 10)), std::string::npos);
        }
    }
}

// Each case is a name, the Python that builds the file, and the chapters expected from it. Files
// without a usable tag give an empty list, and a damaged frame is passed over without losing the
// ones after it. A missing title falls back to the element id, and a missing id as well to
// "Chapter".
TEST(Id3Chapters, HandMadeTagsAreWalkedSafely) {
    const fs::path folder = fresh_folder("chapters-edge");
    // Three sizes show why both readings are needed. A 301-byte frame stored syncsafe has low
    // bytes 2 and 45, so 2 * 128 + 45 = 301, but plainly they read 557. The 1024-byte PRIV frame
    // stored plainly would read as 4 * 128 = 512 and land among its own zeros. The plain tag size
    // 0x150 is 336, but as syncsafe it gives 128 + 80 = 208, which ends inside the first chapter.
    // The extended headers differ too: in version 3 the size 6 leaves out its own four bytes, in
    // version 4 it includes them.
    const std::vector<std::tuple<const char*, std::string, std::vector<TitleStart>>> cases = {
        {"no tag", "data = b'\\xff\\xfb' + b'\\0' * 100\n", {}},
        {"short", "data = b'ID3\\3\\0'\n", {}},
        {"v2.4 sizes above 127",
         "data = tag([frame('TXXX', b'\\3' + b'x' * 300, 4), chap(b'c1', 1000, text('TIT2', 'T' * "
         "200, 4), 4)], 4)\n",
         {{std::string(200, 'T'), 1000}}},
        {"v2.4 chapter stored with a plain size, as ffmpeg writes it",
         "data = tag([chap(b'p', 21, text('TIT2', 'P' * 200, 4), 3), chap(b'q', 22, text('TIT2', "
         "'Q', 4), 4)], 4)\n",
         {{std::string(200, 'P'), 21}, {"Q", 22}}},
        {"no title", "data = tag([chap(b'idonly', 5)])\n", {{"idonly", 5}}},
        {"no id, no title", "data = tag([chap(b'', 7)])\n", {{"Chapter", 7}}},
        {"utf-16 with zero",
         "data = tag([chap(b'u', 9, frame('TIT2', b'\\1' + 'W\\u00f6rd\\0'.encode('utf-16')))])\n",
         {{"Wörd", 9}}},
        {"extended header v2.3",
         "data = tag([chap(b'e', 11, text('TIT2', 'Ext'))], 3, ext=struct.pack('>IHI', 6, 0, 0))\n",
         {{"Ext", 11}}},
        {"extended header v2.4",
         "data = tag([chap(b'e', 13, text('TIT2', 'Ext4', 4), 4)], 4, ext=ss(6) + b'\\1\\0')\n",
         {{"Ext4", 13}}},
        {"damaged chapter skipped",
         "data = tag([frame('CHAP', b'nozero'), chap(b'ok', 3, text('TIT2', 'Ok'))])\n",
         {{"Ok", 3}}},
        {"ordered, equal starts keep order",
         "data = tag([chap(b'b', 2000, text('TIT2', 'B')), chap(b'a', 1000, text('TIT2', 'A')),"
         " chap(b'a2', 1000, text('TIT2', 'A2', enc=0))])\n",
         {{"A", 1000}, {"A2", 1000}, {"B", 2000}}},
        {"size past the end",
         "data = b'ID3\\4\\0\\0' + ss(500) + frame('CHAP', b'x\\0' + b'\\0' * 16)\n",
         {{"x", 0}}},
        // Plain sizes in a version 4 tag: read the way that walks every frame, even
        // where the syncsafe reading would land on letters of a title.
        {"v2.4 chapters all stored with plain sizes",
         "data = tag([chap(b'a', 1, text('TIT2', 'A' * 200, 4), 3), chap(b'b', 2, text('TIT2', 'Q' "
         "* 260, 4), 3),"
         " chap(b'c', 3, text('TIT2', 'C', 4), 3)], 4)\n",
         {{std::string(200, 'A'), 1}, {std::string(260, 'Q'), 2}, {"C", 3}}},
        // A plain size whose syncsafe reading lands among zero bytes of the frame's
        // own data: zeros are padding only when nothing but zeros follows.
        {"v2.4 binary frame with zeros stored with a plain size",
         "data = tag([frame('PRIV', b'owner\\0' + b'\\0' * 1018, 3), chap(b'a', 1, text('TIT2', "
         "'A', 4), 4), chap(b'b', 2, text('TIT2', 'B', 4), 3)], 4)\n",
         {{"A", 1}, {"B", 2}}},
        // Size bytes with their top bit set: neither form is clean, so both readings
        // are tried and the one that lands on the next frame wins.
        {"v2.4 chapter size with a top bit set",
         "c = chap(b'a', 1, text('TIT2', 'A' * 200, 4), 4)\n"
         "c = c[:4] + bytes([c[4] | 0x80]) + c[5:]\n"
         "data = tag([c, chap(b'b', 2, text('TIT2', 'B', 4), 4)], 4)\n",
         {{std::string(200, 'A'), 1}, {"B", 2}}},
        {"v2.4 tag size stored plainly",
         "body = chap(b'a', 1, text('TIT2', 'A' * 120, 4), 4) + chap(b'b', 2, text('TIT2', 'B', "
         "4), 4)\n"
         "data = b'ID3\\4\\0\\0' + struct.pack('>I', len(body)) + body\n",
         {{std::string(120, 'A'), 1}, {"B", 2}}},
        // The tag's own size read both ways as the frames' are, with audio after the
        // padding: a syncsafe size with a top bit left set over chapters of plain sizes,
        // and a plain size of no top bit (0x150) whose syncsafe reading cuts the tag.
        {"v2.4 tag size syncsafe with a top bit set, audio after",
         "body = chap(b'a', 1, text('TIT2', 'A' * 300, 4), 3) + chap(b'b', 2, text('TIT2', 'B', "
         "4), 3) + b'\\0' * 64\n"
         "size = bytearray(ss(len(body))); size[3] |= 0x80\n"
         "data = b'ID3\\4\\0\\0' + bytes(size) + body + b'\\xff\\xfb' + bytes(range(1, 256)) * 8\n",
         {{std::string(300, 'A'), 1}, {"B", 2}}},
        {"v2.4 tag size stored plainly, audio after",
         "body = chap(b'a', 1, text('TIT2', 'A' * 200, 4), 4) + chap(b'b', 2, text('TIT2', 'B', "
         "4), 4)\n"
         "body += b'\\0' * (0x150 - len(body))\n"
         "data = b'ID3\\4\\0\\0' + struct.pack('>I', len(body)) + body + b'\\xff\\xfb' + "
         "bytes(range(1, 256)) * 8\n",
         {{std::string(200, 'A'), 1}, {"B", 2}}},
    };
    int n = 0;
    for (const auto& [name, code, expected] : cases) {
        SCOPED_TRACE(name);
        // Each case gets its own numbered file, so nothing left by one case can affect the next;
        // the case name appears in a failure through the trace.
        const fs::path file = folder / ("case" + std::to_string(++n) + ".mp3");
        write_id3_fixture(file, "", code);
        EXPECT_EQ(titles_and_starts(parse_id3_chapters(file)), expected);
    }
    // A file that does not exist gives an empty list when reading, whereas writing to one is an
    // error, as the last test shows.
    EXPECT_TRUE(parse_id3_chapters(folder / "missing.mp3").empty());
}

TEST(Id3Chapters, ADeclaredSizeBeyondTheFileAllocatesNoMore) {
    const fs::path file = fresh_folder("chapters-huge") / "small.mp3";
    // The declared size, 2^28 - 1, is the largest that four 7-bit bytes can hold, while the file
    // itself is only about 33 KB.
    write_id3_fixture(file, "",
                      "body = chap(b'a', 1, text('TIT2', 'Small', 4), 4) + b'\\0' * 33000\n"
                      "data = b'ID3\\4\\0\\0' + ss(256 * 1024 * 1024 - 1) + body\n");
    // Reset after the fixture is written, so that only allocations from here on count. Anything
    // added between this line and the check below would be measured as well.
    largest_allocation() = 0;
    const auto chapters = parse_id3_chapters(file);
    // The limit of 1 MiB leaves room for ordinary buffers but is far below the 256 MiB declared.
    // It covers the largest single request, not the total.
    EXPECT_LT(largest_allocation(), 1024u * 1024u);
    EXPECT_EQ(titles_and_starts(chapters), (std::vector<TitleStart>{{"Small", 1}}));
}

TEST(Id3Chapters, FrameHelpers) {
    // An id joins a three-digit position, the start and a cleaned title. Runs of other characters
    // shrink to one underscore, and none is left at the end.
    EXPECT_EQ(safe_chapter_element_id(1, "Intro", 0), "quilmo_001_0_Intro");
    EXPECT_EQ(safe_chapter_element_id(12, "Part 1: The Start!", 5000),
              "quilmo_012_5000_Part_1_The_Start");
    // With no usable character left the title part becomes "chapter", and a negative start is
    // raised to 0.
    EXPECT_EQ(safe_chapter_element_id(3, "¡¿!", -10), "quilmo_003_0_chapter");
    // The title part is cut at 40 characters, so 60 letters lose their last 20.
    EXPECT_EQ(safe_chapter_element_id(1, std::string(60, 'a'), 1),
              "quilmo_001_1_" + std::string(40, 'a'));
    // The accented letter is not kept, and together with the space after it gives a single
    // underscore.
    EXPECT_EQ(safe_chapter_element_id(1, "Café au lait", 1), "quilmo_001_1_Caf_au_lait");

    // The first byte selects the encoding: 0 is Latin-1, 1 and 2 are forms of UTF-16, and 3 is
    // UTF-8. Lengths are passed explicitly because the text holds zero bytes that would otherwise
    // end the string early.
    EXPECT_EQ(decode_text_frame(std::string("\0Caf\xe9\0", 6)), "Café");
    EXPECT_EQ(decode_text_frame(std::string("\2\0A\0B", 5)), "AB");
    EXPECT_EQ(decode_text_frame(std::string("\1A\0B\0", 5)),
              "AB");  // no byte-order mark: little-endian
    EXPECT_EQ(decode_text_frame("\3  spaced  "), "spaced");
    // An unknown encoding byte and an empty frame both give empty text, not an error.
    EXPECT_EQ(decode_text_frame("\7text"), "");
    EXPECT_EQ(decode_text_frame(""), "");
    // The two low bytes give 2 * 128 + 1 = 257; a plain reading would be 513.
    EXPECT_EQ(syncsafe_to_int(std::string("\0\0\2\1", 4)), 257u);
    // The suffix is added after the whole file name, so the .mp3 extension stays visible.
    EXPECT_EQ(mp3_chapter_backup_path("/books/Book.mp3"), fs::path("/books/Book.mp3.bak"));
    // After the id and its zero byte only 5 bytes remain, too few for the 16 bytes of times and
    // offsets in a chapter frame, so no chapter is returned.
    EXPECT_FALSE(parse_chap_frame(std::string("id\0short", 8), 3).has_value());
}

TEST(Id3Chapters, WritingRefusesOtherFilesAndMissingOnes) {
    const fs::path folder = fresh_folder("chapters-errors");
    const fs::path wav = make_tone(folder, "a.wav", 1);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {wav, "Embedded chapter writing is only available for MP3 files."},
        {folder / "missing.mp3", "The MP3 file was not found."}};
    for (const auto& [path, message] : cases) {
        try {
            write_mp3_chapters(path, {{"x", 0, "", false}});
            // Without this line a call that throws nothing would let the test pass.
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // The refusal has to come before the backup step, so a failed call leaves no stray file
    // behind.
    EXPECT_FALSE(fs::exists(folder / "missing.mp3.bak"));
}

}  // namespace
}  // namespace quilmo::media
