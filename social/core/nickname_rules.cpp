#include "social/core/nickname_rules.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text.h"
#include "social/core/post_html.h"

namespace quilmo::social {

namespace {

struct Pair {
    std::string original;
    std::string substitute;
    size_t length = 0;  // in code points, the order's measure
};

// Each code point of `text` with where its bytes begin; the folded forms are what
// a match compares, the offsets where a replacement cuts.
struct Folded {
    std::vector<UChar32> points;
    std::vector<size_t> offsets;  // one more than points: the end
};

Folded fold(std::string_view text) {
    Folded f;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        f.offsets.push_back(size_t(i));
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A broken byte stands for itself: it matches only the same byte.
        f.points.push_back(c < 0 ? -1 - int32_t(bytes[f.offsets.back()])
                                 : u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    f.offsets.push_back(text.size());
    return f;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Both sides ASCII: folding is lower-casing, so a plain scan gives the same result.
std::string replace_ascii(std::string_view text, const Pair& pair) {
    const std::string_view needle = pair.original;
    std::string out;
    size_t copied = 0;
    size_t i = 0;
    while (i + needle.size() <= text.size()) {
        size_t k = 0;
        while (k < needle.size() && lower_ascii(text[i + k]) == lower_ascii(needle[k])) ++k;
        if (k == needle.size()) {
            out.append(text.substr(copied, i - copied));
            out.append(pair.substitute);
            i += needle.size();
            copied = i;
        } else {
            ++i;
        }
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string replace_folded(std::string_view text, const Pair& pair) {
    if (is_ascii(pair.original) && is_ascii(text)) return replace_ascii(text, pair);
    const Folded needle = fold(pair.original);
    if (needle.points.empty()) return std::string(text);
    const Folded hay = fold(text);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;  // byte offset copied up to
    size_t i = 0;
    const size_t n = needle.points.size();
    while (i + n <= hay.points.size()) {
        if (std::equal(needle.points.begin(), needle.points.end(), hay.points.begin() + long(i))) {
            out.append(text.substr(copied, hay.offsets[i] - copied));
            out.append(pair.substitute);
            copied = hay.offsets[i + n];
            i += n;
        } else {
            ++i;
        }
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

size_t code_points(std::string_view text) { return fold(text).points.size(); }

}  // namespace

nlohmann::ordered_json cleaned_nicknames(const nlohmann::ordered_json& nicknames) {
    auto kept = nlohmann::ordered_json::array();
    if (!nicknames.is_array()) return kept;
    for (const auto& entry : nicknames) {
        if (!entry.is_object()) continue;
        std::string original = base::python_strip(text_member(entry, "original"));
        std::string substitute = base::python_strip(text_member(entry, "substitute"));
        if (original.empty() || substitute.empty()) continue;
        kept.push_back({{"original", std::move(original)}, {"substitute", std::move(substitute)}});
    }
    return kept;
}

std::string apply_nickname_rules(std::string_view text, const nlohmann::ordered_json& nicknames) {
    if (!nicknames.is_array() || nicknames.empty() || text.empty()) return std::string(text);
    std::vector<Pair> pairs;
    for (const auto& entry : nicknames) {
        if (!entry.is_object()) continue;
        Pair pair{text_member(entry, "original"), text_member(entry, "substitute")};
        if (pair.original.empty() || pair.substitute.empty()) continue;
        pair.length = code_points(pair.original);
        pairs.push_back(std::move(pair));
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.length > b.length; });
    std::string result(text);
    for (const auto& pair : pairs) result = replace_folded(result, pair);
    return result;
}

}  // namespace quilmo::social
