#include "mediacentre/engine/instance_commands.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"
#include "shell/jaws_guard.h"
#include "shell/single_instance.h"

namespace quilmo::media {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::string trimmed_text(const ordered_json& command, const char* key) {
    const auto found = command.find(key);
    return found != command.end() && found->is_string() ? base::trim(found->get<std::string>())
                                                        : std::string();
}

bool flag(const ordered_json& command, const char* key, bool fallback) {
    const auto found = command.find(key);
    return found != command.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

}  // namespace

InstanceAction plan_single_instance_command(const ordered_json& command, bool cd_import_visible) {
    InstanceAction restore;
    if (!command.is_object()) return restore;
    const std::string action = command.contains("action") && command["action"].is_string()
                                   ? command["action"].get<std::string>()
                                   : std::string();
    InstanceAction result;
    result.path = trimmed_text(command, "path");
    result.force_focus = flag(command, "force_focus", false);
    auto with_path = [&](InstanceActionKind kind) {
        if (result.path.empty()) return restore;
        result.kind = kind;
        return result;
    };
    if (action == "none") {
        result.kind = InstanceActionKind::None;
        return result;
    }
    if (action == "play_station") {
        const auto station = command.find("station");
        if (station == command.end()) return restore;
        result.station = station_from_command_data(*station);
        if (!result.station) return restore;
        result.kind = InstanceActionKind::PlayStation;
        return result;
    }
    if (action == "open_file") return with_path(InstanceActionKind::OpenFile);
    if (action == "play_files") {
        const auto paths = command.find("paths");
        if (paths == command.end() || !paths->is_array()) return restore;
        for (const auto& item : *paths)
            if (item.is_string())
                if (std::string path = base::trim(item.get<std::string>()); !path.empty())
                    result.paths.push_back(std::move(path));
        if (result.paths.empty()) return restore;
        result.kind = InstanceActionKind::PlayFiles;
        return result;
    }
    if (action == "play_folder") return with_path(InstanceActionKind::PlayFolder);
    if (action == "queue_file") return with_path(InstanceActionKind::QueueFile);
    if (action == "convert_file") return with_path(InstanceActionKind::ConvertFile);
    if (action == "open_audio_converter") {
        result.kind = InstanceActionKind::OpenAudioConverter;
        result.force_focus = flag(command, "force_focus", true);
        return result;
    }
    if (action == "edit_tags") return with_path(InstanceActionKind::EditTags);
    if (action == "show_task") {
        const auto task = normalise_startup_task(trimmed_text(command, "task"), cd_import_visible);
        if (!task) return restore;
        result.kind = InstanceActionKind::ShowTask;
        result.task = *task;
        return result;
    }
    return restore;
}

std::string single_instance_timing_text(const ordered_json& command, long long now_ms) {
    const bool object = command.is_object();
    std::string action = object && command.contains("action") && command["action"].is_string()
                             ? command["action"].get<std::string>()
                             : std::string("restore");
    std::string line = "single instance command received; action=" + action;
    auto since = [&](const char* key, const char* label) {
        if (!object || !command.contains(key) || !command[key].is_number_integer()) return;
        line += std::string("; ") + label + "=" +
                std::to_string(now_ms - command[key].get<long long>());
    };
    since("process_start_ms", "since_sender_start_ms");
    since("created_at_ms", "since_created_ms");
    return line;
}

std::vector<std::string> play_request_media_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    std::set<std::string> taken;
    for (const auto& path : paths) {
        std::string key = exact_path_key(path);
        if (key.empty() || taken.count(key)) continue;
        std::error_code error;
        if (!fs::is_regular_file(path, error) ||
            !PLAYABLE_MEDIA_EXTENSIONS.count(casefolded_extension(path)))
            continue;
        taken.insert(std::move(key));
        kept.push_back(path);
    }
    natural_sort_paths(kept);
    return kept;
}

SingleInstanceCommandReader::SingleInstanceCommandReader(Clock now)
    : now_(now ? std::move(now) : Clock([] { return shell::now_ms(); })) {}

CommandFileResult SingleInstanceCommandReader::take(const fs::path& file, bool require_recent,
                                                    bool retry) {
    CommandFileResult result;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        waiting_ = false;
        return result;
    }
    if (waiting_ && !retry) {
        result.outcome = CommandFileOutcome::Waiting;
        return result;
    }
    const long long modified_ms =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    const long long age_ms = std::max(0LL, now_() - modified_ms);
    if (require_recent && !retry && age_ms > SINGLE_INSTANCE_COMMAND_MAX_AGE_MS) {
        result.outcome = CommandFileOutcome::Stale;
        return result;
    }
    shell::SingleInstanceCommandFileContent content =
        shell::read_single_instance_command_file(file);
    if (content.exists && content.ours && !content.value && !retry &&
        age_ms < SINGLE_INSTANCE_COMMAND_RETRY_MS) {
        waiting_ = true;
        result.outcome = CommandFileOutcome::Waiting;
        result.retry_in_ms = SINGLE_INSTANCE_COMMAND_RETRY_MS;
        return result;
    }
    waiting_ = false;
    // Taken or refused, the file goes; another user's file is never acted on.
    if (content.exists && !content.ours) {
        shell::take_single_instance_command(file);
        return result;
    }
    std::error_code ec;
    fs::remove(file, ec);
    result.outcome = CommandFileOutcome::Taken;
    result.command =
        content.value ? std::move(*content.value) : ordered_json{{"action", "restore"}};
    return result;
}

ScreenReaderVerdict screen_reader_verdict(const std::vector<platform::ProcessInfo>& snapshot) {
    if (snapshot.empty()) return ScreenReaderVerdict::SnapshotFailed;
    auto runs = [&](const char* name) {
        for (const auto& process : snapshot)
            if (platform::process_has_name(process, name)) return true;
        return false;
    };
    if (runs(shell::NVDA_PROCESS_NAME)) return ScreenReaderVerdict::NvdaRuns;
    if (runs(shell::NARRATOR_PROCESS_NAME)) return ScreenReaderVerdict::NarratorRuns;
    return runs(shell::JAWS_PROCESS_NAME) ? ScreenReaderVerdict::JawsRuns
                                          : ScreenReaderVerdict::JawsMissing;
}

}  // namespace quilmo::media
