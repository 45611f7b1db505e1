#pragma once
// Shared between the X11 and the wx clipboard areas.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::platform {
class ClipboardBackend;
namespace clipboard_detail {

/// Hands the text to a new keeper process; true once it owns CLIPBOARD.
bool run_keeper(const std::string& text);
/// The same with one content in several forms (target, bytes).
bool run_keeper_forms(const std::vector<std::pair<std::string, std::string>>& forms);
bool run_keeper_with(const std::string& input, bool framed);
/// Makes `area` the current clipboard area.
void install(std::shared_ptr<ClipboardBackend> area);

}  // namespace clipboard_detail
}  // namespace quilmo::platform
