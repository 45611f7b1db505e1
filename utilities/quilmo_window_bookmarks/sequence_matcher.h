// The similarity ratio of two texts by Ratcliff/Obershelp matching, block for block
// as Python's difflib.SequenceMatcher finds them (no junk function, with its
// automatic passing over of characters that are frequent in a long second text).
#pragma once

#include <string>

namespace quilmo::window_bookmarks {

/// 2 * M / (len(a) + len(b)) over code points, M the characters of all matching
/// blocks; 1.0 for two empty texts.
double similarity_ratio(const std::u32string& a, const std::u32string& b);
/// The same for UTF-8 texts.
double similarity_ratio(const std::string& a, const std::string& b);

}  // namespace quilmo::window_bookmarks
