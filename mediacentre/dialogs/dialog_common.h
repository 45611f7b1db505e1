// What the media centre's dialogs share beyond the shell's dialog kit: the context
// help they show.
#pragma once

namespace quilmo::shell {
struct ContextHelpVariant;
}

namespace quilmo::media {

/// The media centre's context help window, for Form::finish.
const shell::ContextHelpVariant& media_help();

}  // namespace quilmo::media
