// What the media centre's dialogs share beyond the shell's dialog kit: the context
// help they show.
#pragma once

#include <string>

namespace quilmo::shell {
struct ContextHelpVariant;
}

namespace quilmo::media {

/// The media centre's context help window, for Form::finish.
const shell::ContextHelpVariant& media_help();

/// A path or address typed or pasted with its quotes, without them.
std::string strip_double_quotes(std::string text);

}  // namespace quilmo::media
