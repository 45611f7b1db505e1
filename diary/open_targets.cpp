/*
 * Turns stored attachment and link text into something the desktop can open: an attachment becomes
 * an absolute path, while a link must first pass a check of its scheme.
 */
#include "diary/open_targets.h"

#include <filesystem>

#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "diary/data_location.h"

namespace quilmo::diary {

bool open_attachment(const std::string& path_text) {
    const std::string path = clean_path_text(path_text);
    if (path.empty()) return false;
    // Always a file: an attachment never goes out as an address.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(path, ec);
    return platform::shell_open(ec ? path : file.string()) == 0;
}

bool meeting_link_allowed(const std::string& link) {
    const std::string l = base::to_lower_ascii(base::trim(link));
    // Something must follow the scheme: "mailto:" alone is 7 characters of 7 and is refused,
    // "mailto:a" passes.
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (l.rfind(scheme, 0) == 0 && l.size() > std::string(scheme).size()) return true;
    return false;
}

bool open_meeting_link(const std::string& link) {
    if (!meeting_link_allowed(link)) return false;
    platform::shell_open(base::trim(link));
    return true;
}

}  // namespace quilmo::diary
