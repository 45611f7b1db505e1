#pragma once
// Shared between the X11 and the wx clipboard areas.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::platform {
class ClipboardBackend;
class ClipboardFetchWatch;
namespace clipboard_detail {

/// Hands the text to a new keeper process; true once it owns CLIPBOARD.
bool run_keeper(const std::string& text);
/// The same with one content in several forms (target, bytes).
bool run_keeper_forms(const std::vector<std::pair<std::string, std::string>>& forms);
/// With `report`, the keeper also tells each hand-out of the content: on success
/// `report->fd` is left open for reading its "fetched" lines (the caller closes
/// it) and `report->fetched` counts those that came with its "ready".
struct KeeperReport {
    int fd = -1;
    int fetched = 0;
};
bool run_keeper_with(const std::string& input, bool framed, KeeperReport* report = nullptr);
/// The text handed to a keeper that reports its hand-outs; nullptr on failure.
std::unique_ptr<ClipboardFetchWatch> run_keeper_watched(const std::string& text);
/// Makes `area` the current clipboard area.
void install(std::shared_ptr<ClipboardBackend> area);

}  // namespace clipboard_detail
}  // namespace quilmo::platform
