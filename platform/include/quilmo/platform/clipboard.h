#pragma once
// Clipboard text. X11 loses a selection when its owner exits and no clipboard
// manager is guaranteed, so the persistent write hands the text to a small helper
// process (quilmo-clipboard-keeper) that serves it until another program takes
// the clipboard.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::platform {

/// The clipboard's text in UTF-8; nullopt when it holds no text or cannot be read.
std::optional<std::string> get_clipboard_text();

/// Puts UTF-8 text on the clipboard; false when the clipboard did not take it.
bool set_clipboard_text(const std::string& text);

/// Puts UTF-8 text on the clipboard so that it is still there after this program
/// exits. Returns once the helper owns the clipboard; false when it could not.
/// The helper is found through $QUILMO_CLIPBOARD_KEEPER, next to our executable,
/// or in $QUILMO_BIN_DIR.
bool set_clipboard_text_persistent(const std::string& text);

/// A text this program put on the clipboard, watched for a paste: a program that
/// pastes fetches it from the clipboard's owner.
class ClipboardFetchWatch {
  public:
    virtual ~ClipboardFetchWatch() = default;
    /// Whether another program has fetched the text, waiting at most `timeout` for it.
    /// This program's own reads do not count.
    virtual bool wait_fetched_elsewhere(std::chrono::milliseconds timeout) = 0;
};

/// set_clipboard_text_persistent, watched; nullptr when the clipboard did not take
/// the text. A clipboard that cannot tell answers every wait with true.
std::unique_ptr<ClipboardFetchWatch> set_clipboard_text_watched(const std::string& text);

/// The clipboard's content as `target` (a MIME type or X target name), as bytes;
/// nothing when it does not offer that form.
std::optional<std::string> get_clipboard_data(const std::string& target);

/// The forms (targets) the clipboard's owner offers, TARGETS itself and the
/// selection protocol's own (TIMESTAMP, MULTIPLE, ...) left out; empty when none.
std::vector<std::string> get_clipboard_targets();
/// Puts one content on the clipboard in several forms (target, bytes), served by
/// the keeper so that it stays after this program exits. No forms: the clipboard
/// is left empty.
bool set_clipboard_data_persistent(const std::vector<std::pair<std::string, std::string>>& forms);

/// A number that changes with every write to the clipboard, an owner's second
/// write too; nothing when it cannot be read.
std::optional<std::uint64_t> clipboard_sequence_number();

/// Files as file managers copy them (x-special/gnome-copied-files, always "copy",
/// text/uri-list and the paths as text), kept after this program exits.
bool set_clipboard_files(const std::vector<std::filesystem::path>& paths);
/// The local files the clipboard holds; empty when it holds none.
std::vector<std::filesystem::path> get_clipboard_files();

/// platform_ui: routes get_clipboard_text/set_clipboard_text through wxClipboard.
/// Call once the wx application runs (our own GTK main loop must serve what we own).
void use_wx_clipboard();

/// The operations above, as tests swap them.
class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    virtual std::optional<std::string> get_text() = 0;
    virtual bool set_text(const std::string& text) = 0;
    virtual bool set_text_persistent(const std::string& text) = 0;
    /// Other forms; a backend without them offers none.
    virtual std::optional<std::string> get_data(const std::string&) { return std::nullopt; }
    virtual std::vector<std::string> get_targets() { return {}; }
    virtual bool set_data_persistent(const std::vector<std::pair<std::string, std::string>>& forms);
    /// By default set_text_persistent, with a watch that cannot tell.
    virtual std::unique_ptr<ClipboardFetchWatch> set_text_watched(const std::string& text);
};

/// Replaces the clipboard area; nullptr puts the real one back (X11, not wx).
void set_clipboard_for_testing(std::shared_ptr<ClipboardBackend> area);

}  // namespace quilmo::platform
