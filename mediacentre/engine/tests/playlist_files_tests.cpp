/*
 * Checks how local M3U and PLS playlists become lists of absolute file paths and stream addresses.
 * The tests lay out media files and a playlist in a fresh folder, because entries are resolved
 * against the playlist's own folder and checked against what exists there. Expected lists are
 * compared in order.
 */
#include "mediacentre/engine/playlist_files.h"

#include <gtest/gtest.h>

#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

TEST(PlaylistFiles, M3uEntriesResolveAgainstTheirFolder) {
    const fs::path root = fresh_folder("m3u");
    write_bytes(root / "Music" / "a.mp3", "x");
    write_bytes(root / "Music" / "notes.txt", "x");
    write_bytes(root / "lists" / "b.OGG", "x");
    write_bytes(root / "lists" / "mix.m3u",
                "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Title\r\n\"..\\Music\\a.mp3\"\r\n.."
                "\\Music\\notes.txt\r\nmissing.mp3\r\n"
                "icy://host/live\r\nHTTPS://Stream/x\r\nb.OGG\r\n" +
                    (root / "Music" / "a.mp3").string() + "\r\n");
    EXPECT_EQ(read_local_playlist_file(root / "lists" / "mix.m3u"),
              (std::vector<std::string>{(root / "Music" / "a.mp3").string(), "http://host/live",
                                        "HTTPS://Stream/x", (root / "lists" / "b.OGG").string(),
                                        (root / "Music" / "a.mp3").string()}));
}

TEST(PlaylistFiles, Latin1PlaylistsFindAccentedFiles) {
    const fs::path root = fresh_folder("latin1");
    write_bytes(root / "Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0.mp3", "x");
    // A lone 0xE9 is not valid UTF-8 here, so despite the .m3u8 extension the line must be read as
    // Latin-1 to match the UTF-8 file name on disk.
    write_bytes(root / "list.m3u8", "Caf\xe9 d\xe9j\xe0.mp3\n");
    EXPECT_EQ(read_local_m3u_playlist(root / "list.m3u8"),
              std::vector<std::string>{(root / "Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0.mp3").string()});
    EXPECT_THROW(read_local_m3u_playlist(root / "none.m3u"), std::runtime_error);
}

TEST(PlaylistFiles, PlsKeepsFileOrderNotNumbers) {
    const fs::path root = fresh_folder("pls");
    write_bytes(root / "one.flac", "x");
    write_bytes(root / "list.PLS",
                "[playlist]\nNumberOfEntries=2\nFile2=http://second\nTitle2=Second\n; note\n"
                "file1 = one.flac\nLength1=-1\nVersion=2\nFile3=\"\"\n");
    // File2 stands first in the text and so comes first here. The key "file1" matches despite its
    // case and spaces, and the empty File3 adds nothing.
    EXPECT_EQ(read_local_playlist_file(root / "list.PLS"),
              (std::vector<std::string>{"http://second", (root / "one.flac").string()}));
}

}  // namespace
}  // namespace quilmo::media
