/*
 * Moving the data folder is tested on real folders, by comparing names and bytes before and after.
 * What happens depends on the destination: a settings.json there means it is already in use and
 * nothing is copied, and otherwise the source is copied in while files already present are kept.
 * Passing true as the third argument copies regardless and renames each replaced file to a dated
 * backup. The source is copied, not moved.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>
#include <set>

#include "mediacentre/engine/data_migration.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

// Folders are listed as well as files, so Presets and Presets/Preset1.desktop are separate
// entries. A set is used because the directory walk has no fixed order.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(e.path(), folder).string());
    return names;
}

// The "from" value shows later which side a settings.json came from, and the episode two folders
// down makes a copy of only the top level fail.
void fill_source(const fs::path& source) {
    write_bytes(source / "settings.json", "{\"from\": \"source\"}");
    write_bytes(source / "podcasts.json", "[]");
    write_bytes(source / "Presets" / "Preset1.desktop", "preset");
    write_bytes(source / "Downloads" / "show" / "ep.mp3", "audio");
}

TEST(DataMigration, ADestinationWithSettingsIsUsedAsItIs) {
    const fs::path source = fresh_folder("src"), destination = fresh_folder("dst");
    fill_source(source);
    write_bytes(destination / "settings.json", "{\"from\": \"destination\"}");
    migrate_data_location(source, destination);
    // Nothing is merged: even podcasts.json, which the destination lacks, stays behind.
    EXPECT_EQ(names_in(destination), (std::set<std::string>{"settings.json"}));
    EXPECT_EQ(read_bytes(destination / "settings.json"), "{\"from\": \"destination\"}");
}

TEST(DataMigration, MovingToAnEmptyFolderCopiesEverythingButTheDefaultPointer) {
    // This has to be the default folder, since the pointer file is left out of a copy made from
    // there. The folder is deleted whole here and again at the end, so the test run must have its
    // own default folder and not a user's.
    const fs::path source = default_user_data_dir();
    fs::remove_all(source);
    fill_source(source);
    write_bytes(source / "data_location.json", "{\"data_location\": \"/elsewhere\"}");
    // Two days back is far enough that a copy stamped with the present time could not pass for the
    // original.
    const auto old_time = fs::last_write_time(source / "podcasts.json") - std::chrono::hours(48);
    fs::last_write_time(source / "podcasts.json", old_time);
    fs::permissions(source / "podcasts.json", fs::perms::owner_read | fs::perms::owner_write);

    // Neither of the last two folders exists yet, so the move has to create both.
    const fs::path destination = fresh_folder("new") / "QuilmoData" / "MediaCentre";
    migrate_data_location(source, destination);
    EXPECT_EQ(names_in(destination),
              (std::set<std::string>{"settings.json", "podcasts.json", "Presets", "Presets/Preset1.desktop",
                                     "Downloads", "Downloads/show", "Downloads/show/ep.mp3"}));
    EXPECT_EQ(read_bytes(destination / "Downloads" / "show" / "ep.mp3"), "audio");
    EXPECT_EQ(fs::last_write_time(destination / "podcasts.json"), old_time);
    EXPECT_EQ(fs::status(destination / "podcasts.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(source / "settings.json"));  // the source is left as it was
    fs::remove_all(source);
}

TEST(DataMigration, CopyWithoutOverwriteLeavesExistingFilesAlone) {
    const fs::path source = fresh_folder("src"), destination = fresh_folder("dst");
    fill_source(source);
    // There is no settings.json here, only one clashing file. That file is kept, and the missing
    // ones are filled in around it.
    write_bytes(destination / "Presets" / "Preset1.desktop", "mine");
    copy_data_folder(source, destination);
    EXPECT_EQ(read_bytes(destination / "Presets" / "Preset1.desktop"), "mine");
    EXPECT_EQ(read_bytes(destination / "settings.json"), "{\"from\": \"source\"}");
    // Nothing was replaced, so no backup may appear.
    for (const auto& name : names_in(destination)) EXPECT_EQ(name.find(".backup-"), std::string::npos) << name;
}

TEST(DataMigration, RestoringTheDefaultKeepsDatedBackupsOfWhatItReplaces) {
    const fs::path custom = fresh_folder("custom"), default_folder = fresh_folder("default");
    fill_source(custom);
    write_bytes(default_folder / "settings.json", "old settings");
    write_bytes(default_folder / "Presets" / "Preset1.desktop", "old preset");
    write_bytes(default_folder / "only_here.txt", "untouched");

    // The destination has a settings.json, which would stop an ordinary move. With true the copy
    // goes ahead.
    migrate_data_location(custom, default_folder, true);
    EXPECT_EQ(read_bytes(default_folder / "settings.json"), "{\"from\": \"source\"}");
    EXPECT_EQ(read_bytes(default_folder / "only_here.txt"), "untouched");
    std::map<std::string, std::string> backups;
    for (const auto& e : fs::recursive_directory_iterator(default_folder))
        if (e.path().filename().string().find(".backup-") != std::string::npos)
            backups[fs::relative(e.path(), default_folder).string()] = read_bytes(e.path());
    // Only settings.json and Preset1.desktop exist on both sides. podcasts.json and the episode
    // are new, so they replace nothing.
    ASSERT_EQ(backups.size(), 2u);
    // regex_match must cover the whole relative path, so the backup has to lie beside its original
    // and end in an eight-digit date and a six-digit time.
    const std::regex settings_backup(R"(settings\.json\.backup-\d{8}-\d{6})");
    const std::regex preset_backup(R"(Presets/Preset1\.desktop\.backup-\d{8}-\d{6})");
    for (const auto& [name, bytes] : backups) {
        if (std::regex_match(name, settings_backup))
            EXPECT_EQ(bytes, "old settings");
        else if (std::regex_match(name, preset_backup))
            EXPECT_EQ(bytes, "old preset");
        else
            ADD_FAILURE() << "unexpected backup " << name;
    }
}

TEST(DataMigration, BackupsWithinOneSecondGetNumbered) {
    const fs::path folder = fresh_folder("backups");
    // The time is passed in, so all three backups fall within the same second however slowly the
    // test runs.
    const auto when = std::chrono::system_clock::from_time_t(1786543509);  // a fixed second
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // The expected stamp is built in local time, like the backup names, so the test holds in any
    // time zone.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);

    // Each backup renames the file away, so it must be written again before the next round. The
    // first takes the plain stamp, and the later ones find it taken and get -2 and -3.
    for (const char* content : {"first", "second", "third"}) {
        write_bytes(folder / "settings.json", content);
        backup_existing_path(folder / "settings.json", when);
    }
    const std::string base = "settings.json.backup-" + std::string(stamp);
    EXPECT_EQ(read_bytes(folder / base), "first");
    EXPECT_EQ(read_bytes(folder / (base + "-2")), "second");
    EXPECT_EQ(read_bytes(folder / (base + "-3")), "third");
    EXPECT_FALSE(fs::exists(folder / "settings.json"));
    backup_existing_path(folder / "missing.json", when);  // nothing to do
}

TEST(DataMigration, EdgeFolders) {
    const fs::path root = fresh_folder("edges");
    // A missing source is no error, and the destination is still created, empty.
    migrate_data_location(root / "missing", root / "made" / "MediaCentre");
    EXPECT_TRUE(fs::is_directory(root / "made" / "MediaCentre"));
    EXPECT_TRUE(fs::is_empty(root / "made" / "MediaCentre"));

    fill_source(root / "same");
    // The trailing dot spells the same folder another way. Compared as text the two would differ,
    // and with true the move would start replacing the very files it reads from.
    migrate_data_location(root / "same", root / "same" / "." , true);
    EXPECT_EQ(names_in(root / "same").count("settings.json"), 1u);

    // A copy into a folder inside its own source would meet its own output on the way. It is
    // refused before anything is created, as the last check shows.
    EXPECT_THROW(migrate_data_location(root / "same", root / "same" / "QuilmoData" / "MediaCentre"),
                 DataMigrationError);
    EXPECT_FALSE(fs::exists(root / "same" / "QuilmoData"));
}

}  // namespace
}  // namespace quilmo::media
