// Handing an attachment or a meeting link to the desktop's default handler, by
// argument vector and never through a shell.
#pragma once

#include <string>

namespace quilmo::diary {

/// The cleaned path opened as a file; false when nothing opened it. A blank path opens nothing.
bool open_attachment(const std::string& path_text);
/// Only http, https and mailto addresses are opened; false for any other.
bool meeting_link_allowed(const std::string& link);
/// Opens an allowed link; false when the link is not allowed.
bool open_meeting_link(const std::string& link);

}  // namespace quilmo::diary
