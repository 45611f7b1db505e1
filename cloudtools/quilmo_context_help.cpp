/*
 * Sets up the look and wording of the cloud tools' help window once, on first use, and ends each
 * help text with a line telling the user how to leave. The window's footer and the text's last
 * line both come from HELP_CLOSE_TEXT, so they stay the same.
 */
#include "cloudtools/quilmo_context_help.h"

#include "base/text.h"

namespace quilmo::cloudtools {

const shell::ContextHelpVariant& cloud_help_variant() {
    static const shell::ContextHelpVariant v = [] {
        shell::ContextHelpVariant h;
        h.title = HELP_DIALOG_TITLE;
        h.footer = HELP_CLOSE_TEXT;
        h.text_name = "Quilmo help text";
        h.close_label = "&Close";
        h.close_name = "Close help";
        h.border = 12;
        h.shift_allowed = false;
        h.keep_existing_footer = true;
        h.trim_start = true;
        h.width = 520;
        h.height = 340;
        h.min_width = 520;
        h.min_height = 340;
        h.self_help =
            "This is the Quilmo Help window. The help text is in a read-only field, so you can "
            "review it with "
            "the arrow keys. Press Tab to move to the Close button, or Escape to close this "
            "window.";
        return h;
    }();
    return v;
}

std::string finalise_help_text(std::string_view text) {
    std::string t = base::python_strip(text);
    const std::string_view footer = HELP_CLOSE_TEXT;
    // The size test comes first, since for a text shorter than the footer the subtraction would
    // wrap round. A text that already ends with the footer comes back unchanged, so a second pass
    // adds nothing.
    if (t.size() >= footer.size() &&
        t.compare(t.size() - footer.size(), footer.size(), footer) == 0)
        return t;
    return t + "\n\n" + std::string(footer);
}

}  // namespace quilmo::cloudtools
