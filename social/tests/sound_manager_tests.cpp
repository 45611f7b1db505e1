// Sound packs on a player that records and holds each play: the file an event
// finds, the queue of twelve, scaled copies and their samples.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/sound.h>

#include "social/core/sound_manager.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

namespace {

// Plays nothing: records each file and holds the player until released.
class HeldPlayer : public quilmo::platform::SoundBackend {
  public:
    // Leaves no entry in played_, so a sound sent this way would show up as a missing play, with
    // wait_for_plays running out its time.
    bool play_async(const fs::path&) override { return false; }
    void stop() override {}
    bool playing() override { return false; }
    bool play_blocking(const fs::path& file) override {
        std::unique_lock lock(mutex_);
        // The entry is made and announced before the wait below, so a test can learn that a play
        // has begun while the player is still held.
        played_.push_back(file.string());
        changed_.notify_all();
        // Waiting gives up the mutex, so hold, played and wait_for_plays can run on the test's
        // thread meanwhile. With hold_ false it returns at once.
        changed_.wait(lock, [&] { return !hold_; });
        return true;
    }
    // Writes the count of frames, not of single samples: 800 samples in 2 channels become
    // "samples:400". channels must not be zero. This call does not look at hold_, so decoded
    // sounds are never held.
    bool play_samples_blocking(const std::vector<float>& samples, int channels, int) override {
        std::lock_guard lock(mutex_);
        played_.push_back("samples:" + std::to_string(samples.size() / size_t(channels)));
        changed_.notify_all();
        return true;
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            hold_ = on;
        }
        // Notified after the lock is gone, so a woken thread can take the mutex straight away. The
        // condition serves both held plays and wait_for_plays, which is why all are woken and each
        // checks its own predicate.
        changed_.notify_all();
    }
    // Counts every play since the player was made, not just new ones, and gives false when ten
    // seconds pass without reaching the count.
    bool wait_for_plays(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return played_.size() >= count; });
    }
    std::vector<std::string> played() {
        // The copy is taken under the lock because another thread may be adding to the list.
        std::lock_guard lock(mutex_);
        return played_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> played_;
    bool hold_ = false;
};

// Gives each test its own sound folder with one pack, "Test", and puts the recording player in the
// platform's place. Tests make their SoundManager on dir.path, the folder above Sounds.
class SocialSounds : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the test body makes a SoundManager, so no sound reaches a real device.
        // TearDown takes it out again, or later tests would go on using this player.
        quilmo::platform::set_sound_for_testing(player);
        pack = dir / "Sounds" / "Test";
        fs::create_directories(pack);
    }
    void TearDown() override { quilmo::platform::set_sound_for_testing(nullptr); }
    // Makes a mono sine tone of 0.05 seconds at 8000 Hz, which is 400 frames. The options choose
    // the sample size. The ASSERT leaves only this helper when sox fails; the calling test goes
    // on.
    void tone(const fs::path& file, const std::string& options = "-b 16") {
        ASSERT_EQ(run_shell("sox -n -r 8000 " + options + " -c 1 " + quoted(file.string()) +
                            " synth 0.05 sine 440 2>/dev/null"),
                  0);
    }
    std::shared_ptr<HeldPlayer> player = std::make_shared<HeldPlayer>();
    TempDir dir;
    fs::path pack;
};

TEST_F(SocialSounds, AnEventPlaysItsWavBeforeOtherFormatsAndStemsAreExact) {
    tone(pack / "home.wav");
    // Gives "home" two files with one stem, so that the choice between formats is really tested.
    // The copy named mentions.mp3 below has no WAV beside it.
    ASSERT_EQ(run_shell("ffmpeg -loglevel quiet -i " + quoted((pack / "home.wav").string()) + " " +
                        quoted((pack / "home.mp3").string())),
              0);
    tone(pack / "Max Length.wav");
    tone(pack / "send_message.wav");
    fs::copy_file(pack / "home.mp3", pack / "mentions.mp3");
    SoundManager sounds(dir.path);
    for (const char* event : {"home", "max_length", "message", "send_message", "mentions"})
        sounds.play(event, "Test", 100);
    sounds.play("home", "", 100);         // no pack: nothing
    sounds.play("unknown", "Test", 100);  // no file: nothing
    ASSERT_TRUE(player->wait_for_plays(5));
    // Five plays alone would not show that a sixth is not on its way. Once the manager is idle,
    // the count below also proves that the two calls with nothing to play added nothing.
    ASSERT_TRUE(sounds.wait_until_idle(10s));
    const auto played = player->played();
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(played[0], (pack / "home.wav").string());
    EXPECT_EQ(played[1], (pack / "Max Length.wav").string());
    // "message" has no file of its own name and uses send_message.wav, so this file is played
    // twice in a row.
    EXPECT_EQ(played[2], (pack / "send_message.wav").string());
    EXPECT_EQ(played[3], (pack / "send_message.wav").string());
    EXPECT_EQ(played[4].rfind("samples:", 0), 0u);  // the MP3 is decoded and played as samples
}

// One sound is held in the player and thirteen more are queued behind it. Twelve may wait, so n1
// is dropped, and n2 to n13 stay in their order.
TEST_F(SocialSounds, AThirteenthSoundDropsTheOldestWaiting) {
    tone(pack / "ready.wav");
    SoundManager sounds(dir.path);
    player->hold(true);
    sounds.queue_sound(pack / "ready.wav", 100);
    // The first sound must have left the queue before more are added. If it were still waiting, it
    // would take one of the twelve places and change which sounds are dropped.
    ASSERT_TRUE(player->wait_for_plays(1));
    // These files do not exist; only their paths matter while they wait.
    for (int i = 1; i <= 13; ++i)
        sounds.queue_sound(pack / ("n" + std::to_string(i) + ".wav"), 100);
    const auto waiting = sounds.waiting();
    ASSERT_EQ(waiting.size(), 12u);
    EXPECT_EQ(waiting.front().first.filename(), "n2.wav");
    EXPECT_EQ(waiting.back().first.filename(), "n13.wav");
    // Without the release the player would stay in its wait and the queue could not empty.
    player->hold(false);
    ASSERT_TRUE(sounds.wait_until_idle(10s));
}

TEST_F(SocialSounds, VolumesBelow95PlayAPrivateScaledCopyMadeAgainWhenItsSourceChanges) {
    tone(pack / "like.wav");
    SoundManager sounds(dir.path);
    // A direct call brings out the reason as text if the copy cannot be made. ADD_FAILURE records
    // it and lets the test go on.
    try {
        sounds.volume_adjusted_wav(pack / "like.wav", 94);
    } catch (const std::exception& failure) {
        ADD_FAILURE() << failure.what();
    }
    // 95 is the lowest volume here that still plays the source itself; 94 is the first that needs
    // a copy.
    for (const int volume : {100, 95, 94, 0}) sounds.play("like", "Test", volume);
    ASSERT_TRUE(sounds.wait_until_idle(10s));
    const auto played = player->played();
    ASSERT_EQ(played.size(), 3u);  // volume 0 plays nothing
    EXPECT_EQ(played[0], (pack / "like.wav").string());
    EXPECT_EQ(played[1], (pack / "like.wav").string());
    const fs::path copy = played[2];
    EXPECT_EQ(copy.parent_path(), SoundManager::scaled_copy_folder());
    EXPECT_EQ(copy.parent_path().parent_path(), quilmo::platform::user_cache_folder());
    // The permissions must be exactly 0700; a single bit for group or others fails the test.
    EXPECT_EQ(fs::status(copy.parent_path().parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(copy.filename().string().size(), 28u);

    const auto source = read_pcm_wav(pack / "like.wav");
    const auto scaled = read_pcm_wav(copy);
    ASSERT_TRUE(source && scaled);
    // Only the sample data is compared, with 2 bytes to a sample. The arithmetic of
    // scale_pcm_frames has its own test below.
    EXPECT_EQ(scaled->frames, scale_pcm_frames(source->frames, 2, 94));

    // A copy cut short is made again; a changed source gets a new copy.
    write_all(copy, read_all(copy).substr(0, 60));
    // A new manager, so nothing held in the first object can answer for the shortened file.
    SoundManager again(dir.path);
    EXPECT_EQ(again.volume_adjusted_wav(pack / "like.wav", 94), copy);
    EXPECT_EQ(read_pcm_wav(copy)->frames, scaled->frames);
    tone(pack / "like.wav", "-b 8");
    // The time is moved on by two seconds so that it surely differs, even if the file system keeps
    // coarse times and both tones were made in the same moment.
    fs::last_write_time(pack / "like.wav", fs::last_write_time(pack / "like.wav") + 2s);
    const fs::path changed = again.volume_adjusted_wav(pack / "like.wav", 94);
    // A new path shows that the copy's name depends on the state of the source, not just on its
    // path and the volume.
    EXPECT_NE(changed, copy);
    EXPECT_EQ(read_pcm_wav(changed)->bits_per_sample, 8);
}

TEST(SocialSoundSamples, ScalingRoundsDownAndKeepsEightBitSilence) {
    // Builds one signed 16-bit sample with the low byte first, as WAV stores it: -3 becomes FD FF.
    auto sixteen = [](int value) {
        std::string s(2, '\0');
        s[0] = char(value & 0xFF);
        s[1] = char((value >> 8) & 0xFF);
        return s;
    };
    EXPECT_EQ(scale_pcm_frames(sixteen(1000), 2, 50), sixteen(500));
    // Half of -3 is -1.5, which rounds down to -2; cutting off the fraction would give -1.
    EXPECT_EQ(scale_pcm_frames(sixteen(-3), 2, 50), sixteen(-2));
    EXPECT_EQ(scale_pcm_frames(sixteen(-32768), 2, 100), sixteen(-32768));
    // Eight-bit samples are unsigned with silence at 128, so the distance from 128 is scaled: 228
    // is 100 above, half is 50, giving 178. Likewise 0 is 128 below and ends at 64. Scaling the
    // raw byte would turn silence into 64.
    EXPECT_EQ(scale_pcm_frames(std::string(1, char(128)), 1, 50), std::string(1, char(128)));
    EXPECT_EQ(scale_pcm_frames(std::string(1, char(228)), 1, 50), std::string(1, char(178)));
    EXPECT_EQ(scale_pcm_frames(std::string(1, char(0)), 1, 50), std::string(1, char(64)));
    const std::string twenty_four = {char(0x00), char(0x00), char(0x80)};  // the lowest sample
    // The lowest 24-bit value, -8388608, halves to -4194304, or C00000 in hex. The expected string
    // is built from single characters because a plain literal would end at its first zero byte.
    EXPECT_EQ(scale_pcm_frames(twenty_four, 3, 50), (std::string{0, 0, char(0xC0)}));
}

TEST(SocialSoundPacks, PacksAreSortedFoldersAndNamesAreCleaned) {
    TempDir dir;
    for (const char* name : {"zeta", "Default", "alpha", "Beta"})
        fs::create_directories(dir / "Sounds" / name);
    write_all(dir / "Sounds" / "loose.wav", "x");
    SoundManager sounds(dir.path);
    // Sorted by character code, so capitals come before small letters. The loose file is not
    // listed because only folders count as packs.
    EXPECT_EQ(sounds.available_packs(),
              (std::vector<std::string>{"Beta", "Default", "alpha", "zeta"}));
    const std::pair<const char*, const char*> names[] = {
        {"a/b:c", "a b c"}, {" my  /\\ pack ", "my pack"}, {":/|", ""}, {"..", ".."}, {"", ""}};
    // Separators turn into spaces, runs of spaces shrink to one and the ends are trimmed. A name
    // made only of separators therefore becomes empty.
    for (const auto& [typed, clean] : names) EXPECT_EQ(clean_sound_pack_name(typed), clean);
    EXPECT_EQ(labelled_sound_events().size(), 33u);
    EXPECT_EQ(sound_event_file_stem("focus_over_like"), "FocusOverLike");
    // This name comes back as it was given, not as "Custom", so the joined capitals are not
    // applied to every name.
    EXPECT_EQ(sound_event_file_stem("custom"), "custom");
}

}  // namespace
