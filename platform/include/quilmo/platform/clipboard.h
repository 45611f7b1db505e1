#pragma once
// Clipboard text. X11 loses a selection when its owner exits and no clipboard
// manager is guaranteed, so the persistent write hands the text to a small helper
// process (quilmo-clipboard-keeper) that serves it until another program takes
// the clipboard.
#include <memory>
#include <optional>
#include <string>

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
};

/// Replaces the clipboard area; nullptr puts the real one back (X11, not wx).
void set_clipboard_for_testing(std::shared_ptr<ClipboardBackend> area);

}  // namespace quilmo::platform
