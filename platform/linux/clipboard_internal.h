#pragma once
// Shared between the X11 and the wx clipboard areas.
#include <memory>
#include <string>

namespace quilmo::platform {
class ClipboardBackend;
namespace clipboard_detail {

/// Hands the text to a new keeper process; true once it owns CLIPBOARD.
bool run_keeper(const std::string& text);
/// Makes `area` the current clipboard area.
void install(std::shared_ptr<ClipboardBackend> area);

}  // namespace clipboard_detail
}  // namespace quilmo::platform
