/*
 * Decides where podcast episodes are stored, downloads them and prunes the listening cache. Kept
 * copies go under the configured folder, in a subfolder named after the podcast, while cached
 * copies go under a folder named by a hash of the episode's address. Downloading is separate from
 * choosing the path: a caller first asks for a destination and then passes it to download_episode.
 * Both cache sweeps log files they cannot remove, carry on, and return the number of files
 * deleted.
 */
#include "mediacentre/engine/podcast_downloads.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include <openssl/evp.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/web_access.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

// Counts path elements, the root included: "/a/b" has three. A folder's contents therefore always
// have a greater depth than the folder itself.
size_t depth(const fs::path& p) { return size_t(std::distance(p.begin(), p.end())); }

}  // namespace

fs::path download_episode(const PodcastEpisode& episode, const fs::path& destination) {
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
    const std::string url = podcast_host_playback_url(episode.audio_url);
    if (url != episode.audio_url)
        shell::write_diagnostic("Resolved " + web_service_settings().podcast_host.display_name +
                                " podcast download URL: original=" + episode.audio_url +
                                "; resolved=" + url);
    // The partial file lies beside the destination, so the final rename stays within one folder
    // and needs no copying.
    const fs::path partial = destination.string() + ".part";
    std::optional<HttpStatusError> last;
    // The second agent is tried only after a 403; any other failure leaves the loop at once.
    for (const char* agent : {HTTP_USER_AGENT, PLAYER_LIKE_USER_AGENT}) {
        base::HttpRequest r;
        r.url = url;
        r.headers = {{"User-Agent", agent},
                     {"Accept", "audio/*, video/*, application/octet-stream, */*"}};
        if (!episode.page_url.empty()) r.headers.emplace_back("Referer", episode.page_url);
        r.download_to = partial;
        std::error_code ec;
        try {
            open_url(r, 60);
            fs::rename(partial, destination);
            return destination;
        } catch (const HttpStatusError& e) {
            // The error code keeps a failed removal from throwing and hiding the download's own
            // error.
            fs::remove(partial, ec);
            last = e;
            if (e.status != 403) throw;
        } catch (...) {
            fs::remove(partial, ec);
            throw;
        }
    }
    // Reached only when both agents got a 403, so last is set by then.
    throw *last;
}

fs::path podcast_download_base_folder(const UserData& settings) {
    const fs::path fallback = data_paths().podcast_download_dir;
    std::string value = fallback.string();
    // A null setting becomes empty and ends at the default folder; a value of another type is used
    // as its JSON text.
    if (auto it = settings.find("podcast_download_folder"); it != settings.end())
        value = it->is_string() ? it->get<std::string>() : (it->is_null() ? "" : it->dump());
    value = base::trim(value);
    // Double quotes are stripped before single ones, so "'/music'" loses both layers.
    for (char quote : {'"', '\''}) {
        while (!value.empty() && value.front() == quote) value.erase(0, 1);
        while (!value.empty() && value.back() == quote) value.pop_back();
    }
    value = base::expand_environment_variables(value);
    // Tested after trimming, unquoting and expansion, so a setting that any of these leaves empty
    // also gets the default folder.
    if (value.empty()) return fallback;
    // Windows-style folders from an older settings file.
    if (value.size() >= 2 && value[1] == ':') return platform::map_windows_path(value);
    return fs::path(base::replace_all(value, "\\", "/"));
}

std::string podcast_title_for_episode(const PodcastFeed* feed, const PodcastEpisode& episode) {
    // The feed's title comes before the one stored in the episode; a title of blanks counts as
    // missing in both.
    if (feed && !base::trim(feed->title).empty()) return base::trim(feed->title);
    if (!base::trim(episode.podcast_title).empty()) return base::trim(episode.podcast_title);
    return "Podcasts";
}

fs::path podcast_keep_download_destination(const UserData& settings, const PodcastFeed* feed,
                                           const PodcastEpisode& episode, std::string_view prefix) {
    const fs::path folder = podcast_download_base_folder(settings) /
                            safe_filename(podcast_title_for_episode(feed, episode));
    return next_available_path(folder, std::string(prefix) + safe_filename(episode.title) +
                                           extension_from_url(episode.audio_url));
}

fs::path podcast_cache_destination(const PodcastEpisode& episode) {
    // The same address gives the same folder on each call, which lets an earlier cached copy be
    // found again. Title is the next choice, and only an episode with neither falls back to the
    // clock, so its path changes between calls.
    std::string seed = episode.audio_url;
    if (seed.empty()) seed = episode.title;
    if (seed.empty())
        seed = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    std::string ext = extension_from_url(episode.audio_url);
    if (ext == ".bin") ext = ".mp3";
    // The first 16 of the 64 hex digits, that is 8 bytes of the hash, name the folder and keep
    // equally titled episodes with different addresses apart.
    return data_paths().podcast_listening_cache_dir / sha256_hex(seed).substr(0, 16) /
           (safe_filename(episode.title) + ext);
}

int cleanup_podcast_listening_cache(int age_days) {
    const fs::path cache = data_paths().podcast_listening_cache_dir;
    std::error_code ec;
    if (!fs::is_directory(cache, ec)) return 0;
    // With age_days at 7 the limit lies 604800 seconds back. A file modified exactly at the limit
    // is kept.
    const auto limit = fs::file_time_type::clock::now() - std::chrono::seconds(86400LL * age_days);
    int deleted = 0;
    std::vector<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(cache, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code item_ec;
        // Folders are only noted here and dealt with once their files have been handled.
        if (it->is_directory(item_ec)) {
            folders.push_back(it->path());
            continue;
        }
        const auto modified = it->last_write_time(item_ec);
        if (item_ec || modified >= limit) continue;
        if (fs::remove(it->path(), item_ec) && !item_ec) {
            ++deleted;
        } else {
            shell::write_diagnostic("Could not remove old podcast cache file " +
                                    it->path().string() + ". " + std::string("OSError: ") +
                                    item_ec.message());
        }
    }
    // Deepest first, so a parent whose last subfolder has just been removed is itself seen as
    // empty.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return depth(a) > depth(b); });
    for (const auto& folder : folders) {
        std::error_code remove_ec;
        if (fs::is_empty(folder, remove_ec) && !remove_ec) fs::remove(folder, remove_ec);
    }
    return deleted;
}

int clear_podcast_listening_cache() {
    const fs::path cache = data_paths().podcast_listening_cache_dir;
    std::error_code ec;
    if (!fs::is_directory(cache, ec)) return 0;
    // The whole listing is taken before anything is deleted, so the walk does not run over a tree
    // that is changing.
    std::vector<fs::path> items;
    for (auto it = fs::recursive_directory_iterator(cache, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        items.push_back(it->path());
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return depth(a) > depth(b); });
    int deleted = 0;
    for (const auto& item : items) {
        std::error_code item_ec;
        // The link itself is examined, not its target, so a link to a folder counts as a file.
        const bool folder = fs::is_directory(fs::symlink_status(item, item_ec));
        if (fs::remove(item, item_ec) && !item_ec) {
            if (!folder) ++deleted;
        } else {
            shell::write_diagnostic(
                "Could not clear podcast cache item " + item.string() +
                ". OSError: " + (item_ec ? item_ec.message() : std::string("not removed")));
        }
    }
    // Removes the cache folder only if it is empty by now; after a failed item it stays, and the
    // error is ignored.
    fs::remove(cache, ec);
    return deleted;
}

}  // namespace quilmo::media
