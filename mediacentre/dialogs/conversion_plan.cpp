/*
 * Picks the files an audio conversion takes, works out where each result goes and runs the job.
 * convertible_files or collect_convertible_files gives the list, destination_root fixes one folder
 * for the run, and run_conversion asks destination_folder for each source's place at or below it.
 * Folders are made absolute and normalised before they are compared, because the comparison of
 * relative parts works on the text of the paths. The run works through the list on the calling
 * thread, and an exception from one file is noted in the outcome before the next file starts.
 */
#include "mediacentre/dialogs/conversion_plan.h"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"
#include "shell/operation_journal.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

// The lookup uses the casefolded extension, so the entries of the set must be in that form too or
// they will not match.
bool is_convertible(const fs::path& path) {
    return CONVERTIBLE_AUDIO_EXTENSIONS.count(casefolded_extension(path)) > 0;
}

// Absolute and normalised, without a trailing separator, so a typed "Talks/" has a name.
fs::path normalised_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    // When the system cannot make the path absolute, the typed path goes on as it is; the
    // normalising below works on text alone.
    if (ec) absolute = folder;
    absolute = absolute.lexically_normal();
    // "/in/Talks/" has an empty last part, and its parent path is "/in/Talks". A bare root also
    // has an empty last part but is left alone, so it stays nameless for destination_root.
    if (absolute.filename().empty() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute;
}

}  // namespace

std::optional<fs::path> clean_folder_text(std::string_view text) {
    const std::string cleaned = clean_typed_media_location(text);
    if (cleaned.empty()) return std::nullopt;
    return fs::path(cleaned);
}

std::vector<fs::path> convertible_files(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    std::set<std::string> seen;
    for (const auto& path : paths) {
        std::error_code ec;
        // The error_code form makes a missing or unreadable path count as no regular file instead
        // of throwing.
        if (path.empty() || !fs::is_regular_file(path, ec) || !is_convertible(path)) continue;
        // The first spelling of a file is kept as it was given; a later one with the same key is
        // dropped.
        if (seen.insert(platform::path_key(path)).second) kept.push_back(path);
    }
    return kept;
}

std::vector<fs::path> collect_convertible_files(const fs::path& folder, bool include_subfolders) {
    // Each path is paired with its casefolded text, so the plain sort below orders by that text
    // and uses the path itself only to break ties.
    std::vector<std::pair<std::string, fs::path>> found;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        if (entry.is_regular_file(ec) && is_convertible(entry.path()))
            found.emplace_back(casefold(entry.path().string()), entry.path());
    };
    std::error_code ec;
    if (include_subfolders) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        // An error on opening or stepping ends the walk, and the files found up to then are still
        // returned.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) consider(*it);
    } else {
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) consider(*it);
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> files;
    files.reserve(found.size());
    for (auto& [key, path] : found) files.push_back(std::move(path));
    return files;
}

std::string conversion_profile_or_wav(std::string_view name) {
    // The match is exact, so a name that differs only in case also ends as "WAV".
    for (const auto& profile : AUDIO_CONVERSION_FORMATS)
        if (profile == name) return profile;
    return "WAV";
}

fs::path destination_root(const fs::path& output, const std::optional<fs::path>& source_folder) {
    if (!source_folder) return output;
    const fs::path source = normalised_folder(*source_folder);
    const std::string name = source.filename().string();
    if (name.empty()) return output / "Converted folder";
    const fs::path root = output / name;
    // Output chosen as the source's parent: the copy goes beside the source, not into it.
    if (platform::same_path(root, source)) return output / (name + " converted");
    return root;
}

fs::path destination_folder(const fs::path& root, const fs::path& source,
                            const std::optional<fs::path>& source_folder, bool mirror) {
    if (!mirror || !source_folder) return root;
    // For folder /in/Talks, the source /in/Talks/2020/a.mp3 gives "2020" and lands in root/2020. A
    // file directly in the folder gives ".", one outside it gives a path starting with "..", and
    // two paths without a common root give an empty one; these three go to the root. The empty
    // test must come first, as begin() of an empty path cannot be read.
    const fs::path relative = normalised_folder(source.parent_path())
                                  .lexically_relative(normalised_folder(*source_folder));
    if (relative.empty() || relative == "." || *relative.begin() == "..") return root;
    return root / relative;
}

ConversionOutcome run_conversion(const ConversionJob& job,
                                 const std::function<void(const std::string&)>& progress,
                                 const fs::path& journal_folder) {
    ConversionOutcome outcome;
    const std::size_t total = job.files.size();
    const std::string extension = conversion_extension(job.profile);
    nlohmann::ordered_json detail{{"count", total}, {"files", nlohmann::ordered_json::array()}};
    std::optional<shell::OperationJournal> journal;
    // The journal is opened before the first file is touched, so a refused run returns with no
    // conversions and no failures.
    if (!journal_folder.empty()) {
        try {
            journal.emplace(journal_folder, CONVERSION_JOURNAL_KIND, detail);
        } catch (const std::exception& error) {
            outcome.refused = std::string("The conversion did not start. ") + error.what();
            shell::write_diagnostic("Audio conversion not started: " + outcome.refused, true);
            return outcome;
        }
    }
    for (std::size_t i = 0; i < total; ++i) {
        const fs::path& source = job.files[i];
        if (progress)
            progress("Converting " + std::to_string(i + 1) + " of " + std::to_string(total) + ", " +
                     source.filename().string() + ".");
        try {
            // Choosing the destination is inside the try as well, so a folder that cannot be used
            // counts against this source only.
            const fs::path folder =
                destination_folder(job.root, source, job.source_folder, job.mirror);
            // The name is asked for once the earlier files are done: a.mp3 and a.flac bound for
            // one folder may want the same name, and the second has to see the first one's result.
            const fs::path destination =
                next_available_path(folder, source.stem().string() + extension);
            // The whole record is passed again with one more path. If the update throws, this file
            // counts as failed and is not converted.
            if (journal) {
                detail["files"].push_back(destination.string());
                journal->update(detail);
            }
            convert_audio_file(source, destination, job.profile);
            outcome.converted.push_back(destination);
        } catch (const std::exception& error) {
            outcome.failures.emplace_back(source, error.what());
            shell::write_diagnostic("Audio conversion failed: file=" + source.string() +
                                        "; error=" + shell::describe_error(error),
                                    true);
        }
    }
    // Reached after failed files too, since the loop catches their exceptions.
    if (journal) journal->finish();
    return outcome;
}

std::string conversion_outcome_message(std::size_t converted, std::size_t failed) {
    if (failed > 0)
        return std::to_string(converted) + " files converted. " + std::to_string(failed) +
               " failed.";
    return "Conversion complete, " + std::to_string(converted) + " files converted.";
}

}  // namespace quilmo::media
