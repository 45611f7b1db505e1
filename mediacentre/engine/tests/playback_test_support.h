// Shared by the playback tests: generated tones, pactl read-backs and polling.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quilmo::media::testing {

/// A sine tone made by ffmpeg once per run and kept (mp3 with title and artist tags, or wav).
std::filesystem::path tone_file(const std::string& extension, int seconds, int hz = 440);

std::string pactl(const std::vector<std::string>& args);
/// From `pactl list short ...` output: column `wanted` of the row whose column `key` equals
/// `value`.
std::string pactl_column(const std::string& listing, const std::string& value, int wanted,
                         int key = 0);
/// The sink index an mpv (by pid) plays to, from `pactl list sink-inputs`; empty when none.
std::string sink_of_process(int pid);
std::string sink_index(const std::string& sink_name);

/// Polls until `condition` holds or the limit passes; the last result.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(6000));

/// Whether the virtual desktop's sound server with its two null sinks is there.
bool have_sound_server();

}  // namespace quilmo::media::testing
