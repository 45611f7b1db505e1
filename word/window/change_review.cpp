/*
 * Compares an original text with its replacement and turns the differences into segments that can
 * be accepted or rejected one by one, then rebuilds the final text from those decisions. Both
 * texts are cut into tokens, the tokens become numbers, and a matcher finds the common blocks; the
 * gaps between blocks become the changes. Token positions are mapped back to code-point offsets so
 * that each segment can carry the sentence around it. The rest makes short labels for the segments
 * and handles the prompts, word lists, file names and error texts around them.
 */
#include "word/window/change_review.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/regex.h"
#include "base/text.h"

namespace quilmo::word {

namespace {

// next_code_point moves i forward itself. In the result an index is a code-point offset, the unit
// that the sentence search works in.
std::u32string code_points_of(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) out.push_back(base::next_code_point(text, i));
    return out;
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) base::next_code_point(text, i);
    return n;
}

bool is_white(char32_t c) { return base::is_python_space(c); }

// A space is written only when a visible character follows a gap, and a gap counts only after some
// output, so both ends come out trimmed: "  a \n b " gives "a b", and white space alone gives an
// empty string.
std::string collapsed(std::u32string_view text) {
    std::u32string out;
    bool gap = false;
    for (char32_t c : text) {
        if (is_white(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(U' ');
        gap = false;
        out.push_back(c);
    }
    return utf8_of(out);
}

bool has_visible(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!is_white(base::next_code_point(text, i))) return true;
    return false;
}

// The tokens as numbers, equal tokens equal numbers.
std::pair<std::vector<int>, std::vector<int>> numbered(const std::vector<std::string>& a,
                                                       const std::vector<std::string>& b) {
    // The keys are views into the strings of a and b, which outlive this map. One map serves both
    // lists, or equal tokens would not get equal numbers: "the", " ", "cat" and "the", " ", "dog"
    // become 0 1 2 and 0 1 3.
    std::unordered_map<std::string_view, int> ids;
    const auto number = [&ids](const std::vector<std::string>& tokens) {
        std::vector<int> out;
        out.reserve(tokens.size());
        for (const std::string& t : tokens)
            out.push_back(ids.emplace(t, static_cast<int>(ids.size())).first->second);
        return out;
    };
    auto na = number(a);
    auto nb = number(b);
    return {std::move(na), std::move(nb)};
}

// The longest common stretch of two token ranges by a suffix automaton of the second:
// linear in the ranges, where difflib's table walks every repeat of a token (a space
// repeats thousands of times) for each token of the first.
class Matcher {
  public:
    Matcher(std::vector<int> a, std::vector<int> b) : a_(std::move(a)), b_(std::move(b)) {}

    // (i, j, size) of the longest block in a[alo, ahi) and b[blo, bhi): of the longest,
    // the one starting first in a, then first in b; (alo, blo, 0) when none.
    std::tuple<std::size_t, std::size_t, std::size_t> longest(std::size_t alo, std::size_t ahi,
                                                              std::size_t blo, std::size_t bhi) {
        // An empty range must return before build, as there is nothing to make an automaton of.
        if (alo >= ahi || blo >= bhi) return {alo, blo, 0};
        build(blo, bhi);
        // While walking a, v is the automaton state and l the length of the longest run ending at
        // the current token that also occurs in the b range.
        int v = 0;
        std::size_t l = 0, best = 0, best_end = 0;
        int best_state = 0;
        for (std::size_t i = alo; i < ahi; ++i) {
            const int c = a_[i];
            int next = edge(v, c);
            // No edge for this token: follow suffix links to ever shorter endings of the run until
            // one can go on or the root is reached. l has to drop to the length of that state, or
            // it would count tokens that no longer match.
            while (v != 0 && next < 0) {
                v = link_[v];
                l = static_cast<std::size_t>(len_[v]);
                next = edge(v, c);
            }
            if (next >= 0) {
                v = next;
                ++l;
            } else {
                v = 0;
                l = 0;
            }
            // Strictly greater, so among runs of equal length the one that ends, and so starts,
            // first in a is kept.
            if (l > best) {
                best = l;
                best_end = i;
                best_state = v;
            }
        }
        if (!best) return {alo, blo, 0};
        // The recorded end counts from the start of the b range, so blo is added. Ends are then
        // turned into starts: an end of 6 with length 3 starts at 6 + 1 - 3 = 4.
        const std::size_t j_end = blo + static_cast<std::size_t>(first_end_[best_state]);
        return {best_end + 1 - best, j_end + 1 - best, best};
    }

    // Finds the longest block, then does the same to the left and right of it, with a list of
    // ranges in place of recursion so that many splits do not deepen the call stack. For 0 1 2
    // against 0 1 3 the block (0, 0, 2) gives equal for the first two tokens and replace for the
    // third.
    std::vector<MatchOpcode> opcodes() {
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> blocks;
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> queue{
            {0, a_.size(), 0, b_.size()}};
        while (!queue.empty()) {
            // The bindings are a copy, which they must be because the entry is removed on the next
            // line.
            const auto [alo, ahi, blo, bhi] = queue.back();
            queue.pop_back();
            const auto [i, j, k] = longest(alo, ahi, blo, bhi);
            // A range with nothing in common adds no block and shows up later as a gap.
            if (!k) continue;
            blocks.emplace_back(i, j, k);
            if (alo < i && blo < j) queue.emplace_back(alo, i, blo, j);
            if (i + k < ahi && j + k < bhi) queue.emplace_back(i + k, ahi, j + k, bhi);
        }
        // Ranges are taken from the back, so the blocks arrive out of order; joining and the walk
        // over gaps need them ascending.
        std::sort(blocks.begin(), blocks.end());
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> joined;
        std::size_t i1 = 0, j1 = 0, k1 = 0;
        for (const auto& [i2, j2, k2] : blocks) {
            // Blocks that touch in both texts become one, as (0, 0, 2) and (2, 2, 1) become (0, 0,
            // 3). k1 is 0 at first, so no empty block is written before the first real one.
            if (i1 + k1 == i2 && j1 + k1 == j2) {
                k1 += k2;
            } else {
                if (k1) joined.emplace_back(i1, j1, k1);
                i1 = i2, j1 = j2, k1 = k2;
            }
        }
        if (k1) joined.emplace_back(i1, j1, k1);
        // A closing block of size 0 at both ends makes the loop below report the changes after the
        // last match.
        joined.emplace_back(a_.size(), b_.size(), 0);
        std::vector<MatchOpcode> out;
        std::size_t i = 0, j = 0;
        for (const auto& [ai, bj, size] : joined) {
            // i and j are where the previous block ended; whichever side has tokens before the
            // next block decides the tag, and the empty tag means there is no gap.
            const char* tag = i < ai && j < bj ? "replace"
                              : i < ai         ? "delete"
                              : j < bj         ? "insert"
                                               : "";
            if (*tag) out.push_back({tag, i, ai, j, bj});
            i = ai + size;
            j = bj + size;
            if (size) out.push_back({"equal", ai, i, bj, j});
        }
        return out;
    }

  private:
    // The four per-state arrays grow together, so one index serves all of them; -1 marks a state
    // without edges.
    int new_state(int length, int link, int first_end) {
        len_.push_back(length);
        link_.push_back(link);
        first_end_.push_back(first_end);
        head_.push_back(-1);
        return static_cast<int>(len_.size()) - 1;
    }
    // State and token fill the two halves of the key and the multiplication spreads them. The mask
    // works only because build keeps the table size a power of two.
    std::size_t slot(int state, int token) const {
        std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(state)) << 32) |
                            static_cast<std::uint32_t>(token);
        key *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(key >> 20) & (slots_.size() - 1);
    }
    // The edge's index in the pool, or -1.
    int find_edge(int state, int token) const {
        // Steps on from slot to slot until the edge or an unused slot turns up. An automaton of m
        // tokens has fewer than 3m edges and the table at least 8(m + 1) slots, so an unused one
        // is always reached.
        for (std::size_t s = slot(state, token);; s = (s + 1) & (slots_.size() - 1)) {
            if (stamps_[s] != generation_) return -1;
            const int e = slots_[s];
            if (edge_from_[e] == state && edge_token_[e] == token) return e;
        }
    }
    int edge(int state, int token) const {
        const int e = find_edge(state, token);
        return e < 0 ? -1 : edge_to_[e];
    }
    // Redirects an edge that exists, or adds one to the pool, to the table and to the front of the
    // state's own list. That list is what lets build copy all edges of a state.
    void set_edge(int state, int token, int target) {
        std::size_t s = slot(state, token);
        for (; stamps_[s] == generation_; s = (s + 1) & (slots_.size() - 1)) {
            const int e = slots_[s];
            if (edge_from_[e] == state && edge_token_[e] == token) {
                edge_to_[e] = target;
                return;
            }
        }
        const int e = static_cast<int>(edge_to_.size());
        edge_from_.push_back(state);
        edge_token_.push_back(token);
        edge_to_.push_back(target);
        edge_next_.push_back(head_[static_cast<std::size_t>(state)]);
        head_[static_cast<std::size_t>(state)] = e;
        stamps_[s] = generation_;
        slots_[s] = e;
    }
    void build(std::size_t blo, std::size_t bhi) {
        const std::size_t m = bhi - blo;
        // Doubled until it holds eight slots per state position: 10 tokens need 88, which gives
        // 128.
        std::size_t capacity = 16;
        while (capacity < 8 * (m + 1)) capacity <<= 1;
        if (slots_.size() < capacity) {
            slots_.assign(capacity, 0);
            stamps_.assign(capacity, 0);
            generation_ = 0;
        }
        // A new generation makes every old stamp stale, which empties the table without clearing
        // it. This matters because longest rebuilds the automaton for each range.
        ++generation_;
        len_.clear();
        link_.clear();
        first_end_.clear();
        head_.clear();
        edge_from_.clear();
        edge_token_.clear();
        edge_to_.clear();
        edge_next_.clear();
        // State 0 is the root, the empty run; its link of -1 ends the walks along suffix links.
        int last = new_state(0, -1, -1);
        for (std::size_t pos = 0; pos < m; ++pos) {
            const int c = b_[blo + pos];
            const int cur = new_state(len_[last] + 1, 0, static_cast<int>(pos));
            int p = last;
            // Every suffix that could not yet be followed by this token now leads to the new
            // state. If the walk passes the root, the link to the root given above stands.
            while (p != -1 && edge(p, c) < 0) {
                set_edge(p, c, cur);
                p = link_[p];
            }
            if (p != -1) {
                const int q = edge(p, c);
                // q holds no run longer than the one through p, so it can be the suffix link as it
                // is.
                if (len_[p] + 1 == len_[q]) {
                    link_[cur] = q;
                } else {
                    // q also stands for longer runs that do not end here, so the shorter ones move
                    // to a clone. In 0 1 1 the second 1 splits the run "1" from "0 1". The clone
                    // keeps q's first end, on which the choice of the first place in b rests.
                    const int clone = new_state(len_[p] + 1, link_[q], first_end_[q]);
                    for (int e = head_[static_cast<std::size_t>(q)]; e >= 0;
                         e = edge_next_[static_cast<std::size_t>(e)])
                        set_edge(clone, edge_token_[e], edge_to_[e]);
                    // Only edges that led to q move to the clone; shorter suffixes may already
                    // lead elsewhere.
                    while (p != -1 && edge(p, c) == q) {
                        set_edge(p, c, clone);
                        p = link_[p];
                    }
                    link_[q] = link_[cur] = clone;
                }
            }
            last = cur;
        }
    }

    std::vector<int> a_, b_;
    // The automaton: per state its longest length, suffix link, the end of its first
    // occurrence and its first out-edge; edges in a pool found through one hash table.
    std::vector<int> len_, link_, first_end_, head_;
    std::vector<int> edge_from_, edge_token_, edge_to_, edge_next_;
    // Holds edge indexes, valid only where the stamp of the same slot equals the current
    // generation.
    std::vector<int> slots_;
    std::vector<unsigned> stamps_;
    unsigned generation_ = 0;
};

// A text's tokens with the code-point offset where each begins (and one for the end).
struct Tokens {
    std::vector<std::string> pieces;
    std::vector<std::size_t> starts;
    std::string joined(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t t = from; t < to; ++t) out += pieces[t];
        return out;
    }
};

// The extra last start lets a range that ends at the token count be looked up like any other: "Hi
// there" gives 0, 2, 3 and 8.
Tokens tokens_with_offsets(std::string_view text) {
    Tokens t;
    t.pieces = change_review_tokens(text);
    std::size_t at = 0;
    for (const std::string& piece : t.pieces) {
        t.starts.push_back(at);
        at += code_point_count(piece);
    }
    t.starts.push_back(at);
    return t;
}

}  // namespace

std::vector<std::string> change_review_tokens(std::string_view text) {
    // A word with an apostrophe part stays whole, white space is taken as a run and anything else
    // singly, so "don't stop." gives "don't", " ", "stop" and ".". No character is skipped, so
    // joining the tokens gives the text back.
    static const base::Regex token(R"(\w+(?:['\x{2019}]\w+)?|\s+|.)", {.dotall = true});
    std::vector<std::string> out;
    for (const auto& m : token.find_all(text)) out.emplace_back(m.text(text));
    return out;
}

std::vector<MatchOpcode> sequence_opcodes(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
    auto [na, nb] = numbered(a, b);
    return Matcher(std::move(na), std::move(nb)).opcodes();
}

// Offsets are code points and are pulled into the text when they lie outside it. In "One. Two
// three. Four" the range 9 to 14 gives "Two three.".
std::string change_review_sentence_context(std::string_view text, std::size_t start,
                                           std::size_t end) {
    const std::u32string t = code_points_of(text);
    if (t.empty()) return "";
    start = std::min(start, t.size());
    end = std::clamp(end, start, t.size());
    // The search for the end starts at the last changed character, not after it, so a change that
    // ends in a full stop does not draw in the next sentence.
    const std::size_t probe = start == end ? start : end - 1;
    const auto stop = [](char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\n'; };
    std::size_t from = start;
    while (from > 0 && !stop(t[from - 1])) --from;
    std::size_t to = probe;
    while (to < t.size() && !stop(t[to])) ++to;
    if (to < t.size()) ++to;
    std::string sentence = collapsed(std::u32string_view(t).substr(from, to - from));
    if (!sentence.empty()) return sentence;
    // The stretch held only white space, so the whole line around the change is used; that may be
    // empty too.
    std::size_t line_from = start;
    while (line_from > 0 && t[line_from - 1] != U'\n') --line_from;
    std::size_t line_to = end;
    while (line_to < t.size() && t[line_to] != U'\n') ++line_to;
    return collapsed(std::u32string_view(t).substr(line_from, line_to - line_from));
}

ChangeReview chatgpt_change_review_segments(std::string_view original, std::string_view replacement,
                                            std::size_t limit) {
    const Tokens a = tokens_with_offsets(original);
    const Tokens b = tokens_with_offsets(replacement);
    ChangeReview review;
    const auto segment = [&](const std::string& tag, std::size_t a1, std::size_t a2, std::size_t b1,
                             std::size_t b2) {
        ChangeSegment s;
        s.tag = tag;
        s.original = a.joined(a1, a2);
        s.replacement = b.joined(b1, b2);
        s.changed = tag != "equal";
        s.original_sentence = change_review_sentence_context(original, a.starts[a1], a.starts[a2]);
        s.replacement_sentence =
            change_review_sentence_context(replacement, b.starts[b1], b.starts[b2]);
        return s;
    };
    for (const MatchOpcode& op : sequence_opcodes(a.pieces, b.pieces)) {
        ChangeSegment s = segment(op.tag, op.a_start, op.a_end, op.b_start, op.b_end);
        // A change of white space alone stays in the segments, so the final text can be rebuilt,
        // but is not listed for a decision. This is worked out before s is moved from.
        const bool offered = s.changed && (has_visible(s.original) || has_visible(s.replacement));
        review.segments.push_back(std::move(s));
        if (!offered) continue;
        review.change_indexes.push_back(review.segments.size() - 1);
        if (review.change_indexes.size() < limit) continue;
        const std::size_t a_rest = op.a_end, b_rest = op.b_end;
        // At the limit, what is left of both texts becomes one last change, so the list can hold
        // one entry more than the limit and no text is lost.
        if (a_rest < a.pieces.size() || b_rest < b.pieces.size()) {
            review.segments.push_back(
                segment("replace", a_rest, a.pieces.size(), b_rest, b.pieces.size()));
            review.change_indexes.push_back(review.segments.size() - 1);
        }
        break;
    }
    return review;
}

// Counts code points, not bytes. A longer text is cut to 67 and gets three dots, so the result
// never passes 70.
std::string change_short_text(std::string_view text) {
    const std::u32string t = code_points_of(collapsed(code_points_of(text)));
    if (t.empty()) return "blank";
    if (t.size() <= 70) return utf8_of(t);
    std::u32string cut = t.substr(0, 67);
    while (!cut.empty() && is_white(cut.back())) cut.pop_back();
    return utf8_of(cut) + "...";
}

// A side of white space alone counts as absent, so a replaced space reads as an insertion.
std::string change_label(const ChangeSegment& segment) {
    const bool no_original = collapsed(code_points_of(segment.original)).empty();
    const bool no_replacement = collapsed(code_points_of(segment.replacement)).empty();
    std::string label;
    if (no_original)
        label = "inserted " + change_short_text(segment.replacement);
    else if (no_replacement)
        label = "removed " + change_short_text(segment.original);
    else
        label = change_short_text(segment.original) + " changed to " +
                change_short_text(segment.replacement);
    return segment.decision.empty() ? label : segment.decision + ", " + label;
}

// The segments cover both texts in order, so accepting every change gives the replacement and
// accepting none gives the original.
std::string change_review_final_text(const std::vector<ChangeSegment>& segments) {
    std::string out;
    for (const ChangeSegment& s : segments)
        out += !s.changed || s.accepted ? s.replacement : s.original;
    return out;
}

// Takes one word or phrase per line: "2. Swift: moving fast" loses its number and what follows the
// colon and gives "Swift".
std::vector<std::string> chatgpt_thesaurus_alternatives(std::string_view answer) {
    static const base::Regex marker(R"(^\s*(?:[-*\x{2022}]|\d+[.)])\s*)");
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& line : base::split_lines(answer)) {
        std::string value = base::python_strip(marker.replace(line, std::string_view()));
        const auto first = value.find_first_not_of("\"'");
        value = first == std::string::npos
                    ? ""
                    : value.substr(first, value.find_last_not_of("\"'") - first + 1);
        if (value.empty()) continue;
        if (const auto colon = value.find(':'); colon != std::string::npos)
            value = base::python_strip(value.substr(0, colon));
        // Compared without regard to case, so "Swift" and "swift" count once and the first
        // spelling is kept. At most 50 are returned.
        if (value.empty() || !seen.insert(base::casefold(value)).second) continue;
        out.push_back(value);
        if (out.size() == 50) break;
    }
    return out;
}

const char* const MARKDOWN_PRESERVATION_PROMPT =
    "The supplied text is Markdown or is part of a Markdown document. Preserve Markdown syntax "
    "and structure unless the selected tool specifically requires a different structure. "
    "Preserve headings, lists, tables, links, emphasis, code spans, fenced code blocks, block "
    "quotes, HTML blocks, and blank lines where possible. Do not convert Markdown links such as "
    "[text](address) into plain text. Do not wrap the response in a Markdown code block unless "
    "the original text itself is a code block. Return only the replacement Markdown text.";

std::string chatgpt_question_prompt(const std::string& tool_prompt, const std::string& question) {
    return tool_prompt + "\n\nUser question:\n" + base::python_strip(question) +
           "\n\nAnswer the question using only the supplied text where possible. If the "
           "supplied text does not contain enough information, say so clearly.";
}

// Only the file's last extension is dropped and nothing is added but the suffix, which must bring
// its own: "letter.docx" with " summary.txt" gives "letter summary.txt".
std::string chatgpt_suggested_filename(const std::optional<std::filesystem::path>& path,
                                       const std::string& suffix) {
    const std::string stem =
        path && !path->filename().empty() ? path->stem().string() : "ChatGPT document";
    return stem + suffix;
}

// Both words must occur, in any case and order; any other error is returned unchanged.
std::string enhanced_pdf_error_text(const std::string& error) {
    const std::string folded = base::casefold(error);
    if (folded.find("payload") != std::string::npos && folded.find("large") != std::string::npos)
        return "The enhanced PDF detection service rejected this PDF because the upload payload "
               "is too large. This limit is imposed by the external PDF service, not by "
               "QuilmoWord.";
    return error;
}

}  // namespace quilmo::word
