/*
 * Wraps the platform clipboard so that its exceptions end here: a failed read gives empty text, a
 * failed write false. A caller of the read cannot tell failure from an empty clipboard.
 */
#include "shell/clipboard.h"

#include <quilmo/platform/clipboard.h>

namespace quilmo::shell {

std::string read_clipboard_text() {
    try {
        return platform::get_clipboard_text().value_or(std::string());
    } catch (...) {
        return {};
    }
}

bool set_unicode_clipboard_text(const std::string& text, const ClipboardVariant& v) {
    try {
        return v.persistent ? platform::set_clipboard_text_persistent(text)
                            : platform::set_clipboard_text(text);
    } catch (...) {
        return false;
    }
}

}  // namespace quilmo::shell
