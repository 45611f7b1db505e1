/*
 * Replaces names in a text by their nicknames, ignoring case, from a JSON list of original and
 * substitute pairs. The constructor turns the list into pairs sorted longest first, and apply runs
 * them one after another over the same result, so a later pair also sees what earlier ones
 * inserted. While text and original are both ASCII a byte scan does the work; otherwise both are
 * compared as case-folded code points, and byte offsets lead back to the original bytes, so
 * everything outside a match keeps its case. cleaned_nicknames tidies such a list without applying
 * it.
 */
#include "social/core/nickname_rules.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text.h"
#include "social/core/post_html.h"

namespace quilmo::social {

namespace {

// Each code point of `text` with where its bytes begin; the folded forms are what
// a match compares, the offsets where a replacement cuts.
struct Folded {
    std::vector<UChar32> points;
    std::vector<size_t> offsets;  // one more than points: the end
};

// Overwrites f but keeps its capacity, so one Folded can serve many texts. The byte count is an
// upper bound for the number of code points, which makes it a sufficient reserve.
void fold_into(std::string_view text, Folded& f) {
    f.points.clear();
    f.offsets.clear();
    f.points.reserve(text.size());
    f.offsets.reserve(text.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        f.offsets.push_back(size_t(i));
        if (bytes[i] < 0x80) {
            const uint8_t c = bytes[i++];
            f.points.push_back(c >= 'A' && c <= 'Z' ? UChar32(c - 'A' + 'a') : UChar32(c));
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A broken byte stands for itself: it matches only the same byte.
        f.points.push_back(c < 0 ? -1 - int32_t(bytes[f.offsets.back()])
                                 : u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    f.offsets.push_back(text.size());
}

Folded fold(std::string_view text) {
    Folded f;
    fold_into(text, f);
    return f;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Both sides ASCII: folding is lower-casing, so a plain scan gives the same result.
std::string replace_ascii(std::string_view text, const NicknameRules::Pair& pair) {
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
            // Goes on behind the match, so matches do not overlap and the substitute is not
            // scanned again by this pair: "aa" in "aaa" is replaced once and the last "a" stays.
            i += needle.size();
            copied = i;
        } else {
            ++i;
        }
    }
    // A match, even at position 0, moves copied past the non-empty needle, so zero means nothing
    // was found.
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

// Every occurrence of the folded needle in the folded text replaced; nothing
// when there is none.
std::optional<std::string> replace_folded(std::string_view text, const Folded& hay,
                                          const std::vector<UChar32>& needle,
                                          const std::string& substitute) {
    const size_t n = needle.size();
    if (n == 0) return std::nullopt;
    std::string out;
    size_t copied = 0;  // byte offset copied up to
    size_t i = 0;
    bool replaced = false;
    while (i + n <= hay.points.size()) {
        if (hay.points[i] == needle[0] &&
            std::equal(needle.begin(), needle.end(), hay.points.begin() + long(i))) {
            if (!replaced) out.reserve(text.size() + substitute.size());
            replaced = true;
            out.append(text.substr(copied, hay.offsets[i] - copied));
            out.append(substitute);
            // In "É Bob" the offsets are 0, 2, 3, 4, 5, 6. "bob" matches at i = 2, bytes 0 to 2
            // are copied, and copied becomes offsets[5] = 6, the end entry that a match at the end
            // of the text needs.
            copied = hay.offsets[i + n];
            i += n;
        } else {
            ++i;
        }
    }
    if (!replaced) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

}  // namespace

// Entries that are not objects, or have a side empty after stripping, are dropped; kept ones are
// rebuilt with these two keys alone, in their old order.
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

NicknameRules::NicknameRules(const nlohmann::ordered_json& nicknames) {
    if (!nicknames.is_array()) return;
    for (const auto& entry : nicknames) {
        if (!entry.is_object()) continue;
        Pair pair;
        // Taken unstripped, unlike in cleaned_nicknames, so outer spaces take part in the match.
        pair.original = text_member(entry, "original");
        pair.substitute = text_member(entry, "substitute");
        if (pair.original.empty() || pair.substitute.empty()) continue;
        pair.ascii = is_ascii(pair.original);
        const Folded folded = fold(pair.original);
        pair.folded = folded.points;
        pairs_.push_back(std::move(pair));
    }
    // Longer originals go first, so "Ann Lee" is replaced before "Ann" can break it up. Length
    // counts code points, and equal lengths keep the order of the list.
    std::stable_sort(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) {
        return a.folded.size() > b.folded.size();
    });
}

std::string NicknameRules::apply(std::string_view text) const {
    std::string result(text);
    if (pairs_.empty() || text.empty()) return result;
    bool ascii = is_ascii(result);
    // The folded text is made again only after a nickname changed it.
    Folded hay;
    bool hay_current = false;
    for (const auto& pair : pairs_) {
        // Both must be ASCII: the Kelvin sign, for one, folds to "k", so an ASCII original can
        // match non-ASCII text, which a byte scan would miss.
        if (ascii && pair.ascii) {
            std::string replaced = replace_ascii(result, pair);
            if (replaced.size() != result.size() || replaced != result) {
                result = std::move(replaced);
                // A substitute may bring in non-ASCII characters, or a replacement remove the last
                // of them, so the path is chosen anew for the next pair.
                ascii = is_ascii(result);
                hay_current = false;
            }
            continue;
        }
        if (!hay_current) {
            fold_into(result, hay);
            hay_current = true;
        }
        if (auto replaced = replace_folded(result, hay, pair.folded, pair.substitute)) {
            result = std::move(*replaced);
            ascii = is_ascii(result);
            hay_current = false;
        }
    }
    return result;
}

std::string apply_nickname_rules(std::string_view text, const nlohmann::ordered_json& nicknames) {
    if (!nicknames.is_array() || nicknames.empty() || text.empty()) return std::string(text);
    return NicknameRules(nicknames).apply(text);
}

}  // namespace quilmo::social
