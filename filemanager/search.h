// The file search's walk: every name below a folder that matches the query and the
// filter, depth first, without following or entering links, in batches.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "filemanager/file_item.h"

namespace quilmo::filemanager {

inline constexpr std::size_t SEARCH_PROGRESS_STEP = 25;

struct SearchRequest {
    std::filesystem::path root;
    std::string query;
    bool exact = false;
    std::string filter_key = "all";
    /// The search goes on while the cancel flag is clear and the generation is its own.
    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<unsigned>* generation = nullptr;
    unsigned my_generation = 0;
    std::function<double()> monotonic;  // seconds
    std::function<void(std::vector<FileItem>)> on_batch;
    std::function<void()> on_still_running;
};

struct SearchOutcome {
    std::size_t total = 0;
    bool cancelled = false;
};

/// Walks the tree as the request says; calls back on the calling thread.
SearchOutcome search_walk(const SearchRequest& request);

}  // namespace quilmo::filemanager
