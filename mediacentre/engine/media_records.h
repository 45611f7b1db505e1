// The small value records the media centre passes around for everything it can
// play, list or show. A record changes by copying it; only AudioOutputDevice is
// edited in place by the device list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quilmo::media {

/// Anything the player opens by one location: a stream, an episode or a local file.
struct Station {
    std::string name{};
    std::string category{};
    std::string stream_url{};
    std::string source = "Quilmo";
    bool title_resolved = false;

    std::string display_name() const { return name; }
    bool operator==(const Station&) const = default;
};

struct PodcastFeed {
    std::string title{};
    std::string url{};
    std::string last_seen{};

    std::string display_name() const { return title; }
    bool operator==(const PodcastFeed&) const = default;
};

struct PodcastEpisode {
    std::string title{};
    std::string audio_url{};  // also the episode's identity in the settings' maps
    std::string pub_date{};
    std::string description{};
    std::string html_description{};
    std::string podcast_title{};
    std::string page_url{};
    bool is_new = false;
    long long progress_percent = 0;  // 100 means played
    long long duration_ms = 0;       // 0 when the feed gives none

    /// Title, date, spoken length and progress, joined by ", ".
    std::string display_name() const;
    bool operator==(const PodcastEpisode&) const = default;
};

struct PodcastSearchResult {
    std::string title{};
    std::string feed_url{};
    std::string artist{};
    std::string description{};

    std::string display_name() const;
    bool operator==(const PodcastSearchResult&) const = default;
};

struct PodcastPreview {
    std::string title{};
    std::string description{};
    std::vector<std::pair<std::string, std::string>> episodes{};  // (title, text), at most 5

    bool operator==(const PodcastPreview&) const = default;
};

struct AudioTrack {
    std::string path{};  // a local file or, in playlists, a stream address
    std::string display_override{};

    /// The file name without its extension.
    std::string title() const;
    /// The override when set, else the file name with its extension.
    std::string display_name() const;
    bool operator==(const AudioTrack&) const = default;
};

struct Chapter {
    std::string title{};
    long long start_ms = 0;
    std::string element_id{};  // the ID3 CHAP element id; empty for in-memory chapters
    bool quilmo_created = false;

    bool operator==(const Chapter&) const = default;
};

struct AudioOutputDevice {
    std::string name{};
    std::string device_id{};
    bool is_default = false;

    std::string display_name() const;
    bool operator==(const AudioOutputDevice&) const = default;
};

struct AudioSessionInfo {
    std::string name{};
    long long process_id = 0;
    long long volume = 0;  // percent
    bool muted = false;
    std::string instance_id{};
    bool system_sounds = false;

    std::string display_name() const;
    bool operator==(const AudioSessionInfo&) const = default;
};

}  // namespace quilmo::media
