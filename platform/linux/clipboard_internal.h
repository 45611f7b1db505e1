#pragma once
// Shared between the X11 and the wx clipboard areas.
#include <memory>
#include <optional>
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

/// The clipboard of this process's own toolkit. While one of its windows owns
/// CLIPBOARD (a text field's Copy), it answers a request over X only from its main
/// loop, which a read on that loop's thread holds up: such reads come here instead.
class InProcessClipboard {
  public:
    virtual ~InProcessClipboard() = default;
    /// Whether `owner`, CLIPBOARD's owner window, is the toolkit's and the caller is
    /// on the toolkit's thread.
    virtual bool answers(unsigned long owner) = 0;
    virtual std::optional<std::string> text() = 0;
    /// The content as `target`, bytes of 8-bit items; nothing when not offered.
    virtual std::optional<std::string> data(const std::string& target) = 0;
    virtual std::vector<std::string> targets() = 0;
};
/// Set once, at start, by the toolkit's part of the layer where a program links it.
void set_in_process_clipboard(InProcessClipboard* clipboard);

}  // namespace clipboard_detail
}  // namespace quilmo::platform
