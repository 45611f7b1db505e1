/*
 * Tests desktop entries used as launchers, along with renaming and trashing files. Launchers are
 * written by write_shell_link and then read back twice, once by GLib as an independent judge of
 * the quoting and once by the library's own reader. The command text, field codes and link names
 * are also checked directly with small inputs. The file operations run on real files in the
 * temporary folders and are judged by what is left on disk.
 */
#include <quilmo/platform/shell_files.h>
#include <quilmo/platform/shell_links.h>

#include <glib.h>
#include <sys/stat.h>
#include <fstream>

#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

class ShellTest : public testing_support::TempHomeTest {};

// A file that cannot be opened gives an empty string, so comparing with known contents also proves
// that the file exists.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a desktop does with the file: key-file unescaping, %% to %, then shell-like splitting.
std::vector<std::string> argv_as_glib_reads_it(const fs::path& path) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> argv;
    // If loading or splitting fails, the list stays empty and the caller's comparison fails, since
    // it expects at least the target.
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string command = exec ? exec : "";
        g_free(exec);
        // The search resumes one past the % just written, so that it is not paired again: "%%%%"
        // becomes "%%" and not "%".
        for (size_t at = command.find("%%"); at != std::string::npos;
             at = command.find("%%", at + 1))
            command.replace(at, 2, "%");
        gchar** parts = nullptr;
        if (g_shell_parse_argv(command.c_str(), nullptr, &parts, nullptr)) {
            // GLib ends the array with a null pointer and allocates it only on success, which is
            // why it is freed inside this branch.
            for (gchar** p = parts; *p; ++p) argv.emplace_back(*p);
            g_strfreev(parts);
        }
    }
    g_key_file_free(file);
    return argv;
}

TEST_F(ShellTest, LaunchersKeepEveryArgumentWhole) {
    // Each list holds text that some layer could alter: blanks, quotes, shell signs, backslashes,
    // a tab, field codes such as %f, and an empty argument that must not vanish.
    std::vector<std::vector<std::string>> cases = {
        {"--player-only", "--play-most-recent"},
        {"--play-url", "http://radio.example/stream?a=1&b=2;c=$(rm -rf ~)", "--station-name",
         "Jazz \"FM\" 24/7"},
        {"`id`", "$HOME", "back\\slash", "100%", "%f", "tab\there", "équipe", "a=b", "~", ""},
        {"'single quotes'", "#hash", "semi;colon", "pipe|and&", "<in>out"},
    };
    int n = 0;
    for (const auto& args : cases) {
        // The .lnk ending is turned into .desktop by shell_link_path, so the files are really
        // Preset1.desktop and so on.
        fs::path path = shell_link_path(root / "links", "Preset" + std::to_string(++n) + ".lnk");
        ShellLink link;
        link.target = "/opt/Quilmo Apps/QuilmoMediaCentre";
        link.arguments = args;
        link.working_folder = "/opt/Quilmo Apps";
        link.description = "Quilmo Media Centre preset " + std::to_string(n) + ": Jazz";
        write_shell_link(path, link);

        // The target comes first in the command. Its path contains a space, so it needs quoting
        // just as the arguments do.
        std::vector<std::string> expected{link.target.string()};
        expected.insert(expected.end(), args.begin(), args.end());
        EXPECT_EQ(argv_as_glib_reads_it(path), expected) << read_text(path);

        auto back = read_shell_link(path);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->target, link.target);
        EXPECT_EQ(back->arguments, args);
        EXPECT_EQ(back->working_folder, link.working_folder);
        EXPECT_EQ(back->description, link.description);
        // No name was set on the link; it comes back as the file's name without its ending.
        EXPECT_EQ(back->name, "Preset" + std::to_string(n));
    }
    struct stat info {};
    ASSERT_EQ(::stat(shell_link_path(root / "links", "Preset1.lnk").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must let everybody run
    // the launcher.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(ShellTest, ExecTextAndLinkNames) {
    // Only arguments that need it are quoted: "a b" for its blank and $x with a backslash before
    // the dollar, while 50% has its percent sign doubled.
    EXPECT_EQ(desktop_exec_command({"/usr/bin/mpv", "a b", "$x", "50%", "plain"}),
              R"(/usr/bin/mpv "a b" "\$x" "50%%" plain)");
    // The field code %U disappears because there are no files to pass, the escaped quotes become
    // plain ones and 100%% becomes 100%.
    EXPECT_EQ(parse_desktop_exec(R"(prog %U "a \"b\"" 100%%)"),
              (std::optional<std::vector<std::string>>{{"prog", "a \"b\"", "100%"}}));
    EXPECT_EQ(parse_desktop_exec(R"(prog "unterminated)"), std::nullopt);

    // The entry's own field codes: the icon as two arguments (none without an icon),
    // the translated name and the entry's own file; a lone % stays itself.
    fs::create_directories(root / "apps/nested");
    const fs::path nested = root / "apps/nested/prog.desktop";
    std::ofstream(nested) << "[Desktop Entry]\nType=Application\nName=Prog\nName[de]=Programm\n"
                             "Icon=prog-icon\nExec=prog %i %c %k % 100%%\n";
    // The locale de_DE.UTF-8 has no exact entry, so %c falls back to the one for de and gives
    // Programm.
    EXPECT_EQ(read_desktop_entry(nested, "de_DE.UTF-8")->argv,
              (std::vector<std::string>{"prog", "--icon", "prog-icon", "Programm", nested.string(),
                                        "%", "100%"}));
    std::ofstream(root / "apps/plain.desktop")
        << "[Desktop Entry]\nType=Application\nName=Plain\nExec=plain %i --name=%c %f\n";
    // Without an icon %i leaves no argument at all, not an empty one. A %c inside a word is filled
    // in where it stands, and %f goes away.
    EXPECT_EQ(read_desktop_entry(root / "apps/plain.desktop", "C")->argv,
              (std::vector<std::string>{"plain", "--name=Plain"}));

    EXPECT_EQ(shell_link_path("/x", "Quilmo Media Centre.lnk"),
              fs::path("/x/Quilmo Media Centre.desktop"));
    EXPECT_EQ(shell_link_path("/x", "MostRecent.LNK"), fs::path("/x/MostRecent.desktop"));
    EXPECT_EQ(shell_link_path("/x", "Quilmo Media Centre"),
              fs::path("/x/Quilmo Media Centre.desktop"));

    EXPECT_EQ(read_shell_link(root / "missing.desktop"), std::nullopt);
    // A valid entry of type Link starts no program, so it is not accepted as a launcher.
    std::ofstream(root / "link.desktop") << "[Desktop Entry]\nType=Link\nURL=http://x\n";
    EXPECT_EQ(read_shell_link(root / "link.desktop"), std::nullopt);
}

// An occupied destination is an ordinary false that leaves both files alone; a missing source is
// an error and throws.
TEST_F(ShellTest, RenameNeverReplaces) {
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "b.txt") << "b";
    EXPECT_FALSE(rename_no_replace(root / "a.txt", root / "b.txt"));
    EXPECT_EQ(read_text(root / "a.txt"), "a");
    EXPECT_EQ(read_text(root / "b.txt"), "b");
    EXPECT_TRUE(rename_no_replace(root / "a.txt", root / "c.txt"));
    EXPECT_FALSE(fs::exists(root / "a.txt"));
    EXPECT_EQ(read_text(root / "c.txt"), "a");
    fs::create_directory(root / "folder");
    // An existing folder counts as occupied too: the file is not moved into it.
    EXPECT_FALSE(rename_no_replace(root / "c.txt", root / "folder"));
    EXPECT_THROW(rename_no_replace(root / "missing.txt", root / "d.txt"), std::runtime_error);
}

TEST_F(ShellTest, TrashKeepsTheFileRecoverable) {
    // Pins the data folder to the temporary home, so the trash paths checked below do not depend
    // on the caller's environment.
    env.set("XDG_DATA_HOME", (home / ".local" / "share").string());
    fs::path file = home / "Music" / "old.mp3";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "tune";
    move_to_trash(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_text(home / ".local/share/Trash/files/old.mp3"), "tune");
    // The desktop trash layout pairs each file under files with a record of the same name under
    // info, which is needed to restore it.
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/old.mp3.trashinfo"));
    EXPECT_THROW(move_to_trash(home / "Music" / "missing.mp3"), std::runtime_error);

    // A link to a folder goes to the trash as a link: the folder keeps its files.
    fs::create_directories(home / "Albums" / "One");
    std::ofstream(home / "Albums" / "One" / "t.mp3") << "t";
    fs::create_directory_symlink(home / "Albums" / "One", home / "Music" / "one-link");
    move_to_trash(home / "Music" / "one-link");
    // Read through the real folder, so this fails if the trashing followed the link and moved the
    // contents.
    EXPECT_EQ(read_text(home / "Albums" / "One" / "t.mp3"), "t");
    EXPECT_TRUE(fs::is_symlink(home / ".local/share/Trash/files/one-link"));
}

}  // namespace
