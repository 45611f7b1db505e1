// Page and slide markers (whole lines "Page <n>" or "Slide <n>" the PDF and
// presentation readers write), their cache keyed by the text's length, moving
// between them and the checks of Go To Page.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "word/engine/document_state.h"
#include "word/window/navigation_text.h"

namespace quilmo::word {

// PageMarker (word/engine/document_state.h): label "Page" or "Slide", number, and the
// position where its line starts.

/// Markers count only when there are two or more and the numbers rise somewhere.
std::vector<PageMarker> document_page_markers_from_text(navigation_text::TextView text);

/// A plain text this long in a tab of these suffixes is never searched.
inline constexpr std::size_t LONG_PLAIN_TEXT_LENGTH = 50000;
bool is_long_plain_text(std::size_t text_length, const std::string& file_suffix);

/// The tab's markers, made again only when the text's length changed.
class PageMarkerCache {
  public:
    const std::vector<PageMarker>& markers(navigation_text::TextView text,
                                           const std::string& file_suffix);
    void invalidate();
    long long text_length() const { return text_length_; }

  private:
    long long text_length_ = -1;
    std::optional<std::vector<PageMarker>> markers_;
};

/// The tab's markers through its record's cache, keyed by the text's length alone; the
/// text is read only when the length changed.
const std::vector<PageMarker>& document_page_markers(
    DocumentState& document, long text_length, const std::function<navigation_text::Text()>& text,
    const std::string& file_suffix);

/// The last marker at or before the position; nothing before the first.
std::optional<PageMarker> current_page_info(const std::vector<PageMarker>& markers,
                                            std::size_t position);
/// Page Down (+1) and Page Up (-1): the marker's index; nothing without markers.
std::optional<std::size_t> page_marker_target(const std::vector<PageMarker>& markers,
                                              std::size_t position, int direction);
/// "<label> <number>".
std::string page_marker_text(const PageMarker& marker);

/// Go To Page's question, or nothing when no "Page" marker exists (the caller says
/// GO_TO_PAGE_UNAVAILABLE).
inline constexpr const char* PAGE_INFORMATION_UNAVAILABLE = "Page information is not available";
std::optional<std::string> go_to_page_prompt(const std::vector<PageMarker>& markers);
/// The answer's target, or the message that refuses it.
struct GoToPageAnswer {
    std::optional<PageMarker> target;
    std::string message;
};
GoToPageAnswer go_to_page_answer(const std::vector<PageMarker>& markers, const std::string& answer);

}  // namespace quilmo::word
