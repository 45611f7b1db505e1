// The running instance's side of a second start, without windows: what a command
// asks for, the command file with its freshness limit and its one retry of a file
// still being written, the files a play request keeps, and what one look at the
// running processes says about the screen readers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mediacentre/engine/media_records.h"
#include "mediacentre/engine/shortcut_actions.h"

namespace quilmo::platform {
struct ProcessInfo;
}

namespace quilmo::media {

inline constexpr int SINGLE_INSTANCE_SERVER_PORT = 49735;
/// The file's watch only takes a command file this young; the message takes any.
inline constexpr long long SINGLE_INSTANCE_COMMAND_MAX_AGE_MS = 120000;
/// An unreadable command file this young may still be being written: read once more later.
inline constexpr long long SINGLE_INSTANCE_COMMAND_RETRY_MS = 1000;

enum class InstanceActionKind {
    None,
    PlayStation,
    OpenFile,
    PlayFiles,
    PlayFolder,
    QueueFile,
    ConvertFile,
    OpenAudioConverter,
    EditTags,
    ShowTask,
    Restore,
};

struct InstanceAction {
    InstanceActionKind kind = InstanceActionKind::Restore;
    std::string path{};                // trimmed
    std::vector<std::string> paths{};  // trimmed, empty items dropped
    std::optional<Station> station{};
    std::string task{};  // a task name
    bool force_focus = false;
};

/// The action a command asks for; a non-object, an unknown action or one whose
/// condition fails is Restore.
InstanceAction plan_single_instance_command(const nlohmann::ordered_json& command,
                                            bool cd_import_visible = CD_IMPORT_TASK_VISIBLE);

/// The timing line: the action and, where the fields are whole numbers, the
/// milliseconds since the sender's process start and since the command was made.
std::string single_instance_timing_text(const nlohmann::ordered_json& command, long long now_ms);

/// The given paths a play request keeps, in natural order: existing files with a
/// playable extension, each file once (by its resolved form), in the form given.
std::vector<std::string> play_request_media_paths(const std::vector<std::string>& paths);

enum class CommandFileOutcome {
    Missing,  // no file (or another user's, removed unread): nothing to do
    Stale,    // too old for the watch: left where it is
    Waiting,  // unreadable and young: left for one later read
    Taken,    // read and removed: `command` is to be carried out
};

struct CommandFileResult {
    CommandFileOutcome outcome = CommandFileOutcome::Missing;
    nlohmann::ordered_json command{};
    /// Waiting, for the first time: read again after this long; 0 when a read is already due.
    long long retry_in_ms = 0;
};

/// Reads and removes the command file, once. An unreadable file younger than the
/// retry time is left for one more read (retry = true) SINGLE_INSTANCE_COMMAND_RETRY_MS
/// later, and until then every other read leaves it alone; only then does it count
/// as a request to restore.
class SingleInstanceCommandReader {
  public:
    /// Milliseconds since 1970; empty: the system clock.
    using Clock = std::function<long long()>;
    explicit SingleInstanceCommandReader(Clock now = {});

    CommandFileResult take(const std::filesystem::path& file, bool require_recent,
                           bool retry = false);

  private:
    Clock now_;
    bool waiting_ = false;
};

enum class ScreenReaderVerdict {
    JawsRuns,
    JawsMissing,
    NvdaRuns,
    NarratorRuns,
    SnapshotFailed,  // no process list: nothing is known
};

/// One look at a process snapshot; an empty one is a failed snapshot.
ScreenReaderVerdict screen_reader_verdict(const std::vector<platform::ProcessInfo>& snapshot);

}  // namespace quilmo::media
