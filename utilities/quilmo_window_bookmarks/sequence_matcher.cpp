/*
 * Finds the matching blocks of two texts and turns their total length into a ratio from 0 to 1.
 * The Matcher constructor indexes the second text by character; matched takes the longest common
 * run of a range, then searches the ranges to the left and right of it until no run remains. UTF-8
 * input becomes code points first, so a letter of two bytes counts once.
 */
#include "utilities/quilmo_window_bookmarks/sequence_matcher.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace quilmo::window_bookmarks {

namespace {

struct Match {
    size_t a, b, size;
};

class Matcher {
  public:
    Matcher(const std::u32string& a, const std::u32string& b)
        : a_(a), b_(b), run_(b.size() + 1, 0), next_(b.size() + 1, 0) {
        // Positions go in ascending, which lets longest stop at the first one past its range.
        for (size_t j = 0; j < b_.size(); ++j) b2j_[b_[j]].push_back(j);
        // Characters frequent in a long second text take no part in the search.
        const size_t n = b_.size();
        if (n >= 200) {
            // With n = 250, most is 3: a character found four times or more is dropped from the
            // index.
            const size_t most = n / 100 + 1;
            for (auto it = b2j_.begin(); it != b2j_.end();)
                it = it->second.size() > most ? b2j_.erase(it) : std::next(it);
        }
    }

    Match longest(size_t alo, size_t ahi, size_t blo, size_t bhi) const {
        size_t besti = alo, bestj = blo, bestsize = 0;
        // run[j + 1]: the length of the common run ending at a[i - 1] and b[j], kept
        // for the characters of the last row only (as difflib's j2len).
        // Both rows are all zero between calls.
        touched_.clear();
        for (size_t i = alo; i < ahi; ++i) {
            next_touched_.clear();
            auto found = b2j_.find(a_[i]);
            if (found != b2j_.end()) {
                for (size_t j : found->second) {
                    if (j < blo) continue;
                    if (j >= bhi) break;
                    const size_t k = run_[j] + 1;
                    next_[j + 1] = k;
                    next_touched_.push_back(j + 1);
                    // Only a strictly longer run replaces the best, so among equal ones the first
                    // found stays. k counts the current character, hence the start i + 1 - k: at i
                    // = 4 with k = 3 the run began at 2.
                    if (k > bestsize) {
                        besti = i + 1 - k;
                        bestj = j + 1 - k;
                        bestsize = k;
                    }
                }
            }
            // Just the touched cells are cleared, not the whole row. The swap then hands an
            // all-zero row to next_.
            for (size_t t : touched_) run_[t] = 0;
            std::swap(run_, next_);
            std::swap(touched_, next_touched_);
        }
        for (size_t t : touched_) run_[t] = 0;
        // Widen over equal characters the search passed over (none is junk here).
        while (besti > alo && bestj > blo && a_[besti - 1] == b_[bestj - 1]) {
            --besti;
            --bestj;
            ++bestsize;
        }
        while (besti + bestsize < ahi && bestj + bestsize < bhi &&
               a_[besti + bestsize] == b_[bestj + bestsize])
            ++bestsize;
        return {besti, bestj, bestsize};
    }

    size_t matched() const {
        size_t total = 0;
        // For "abcd" and "bcde" the first block is "bcd", no range is left with text on both
        // sides, and the total is 3: a ratio of 2 * 3 / 8 = 0.75.
        std::vector<std::tuple<size_t, size_t, size_t, size_t>> queue{{0, a_.size(), 0, b_.size()}};
        while (!queue.empty()) {
            auto [alo, ahi, blo, bhi] = queue.back();
            queue.pop_back();
            const Match m = longest(alo, ahi, blo, bhi);
            if (m.size == 0) continue;
            total += m.size;
            if (alo < m.a && blo < m.b) queue.emplace_back(alo, m.a, blo, m.b);
            if (m.a + m.size < ahi && m.b + m.size < bhi)
                queue.emplace_back(m.a + m.size, ahi, m.b + m.size, bhi);
        }
        return total;
    }

  private:
    // References, so both texts must outlive the Matcher.
    const std::u32string& a_;
    const std::u32string& b_;
    std::unordered_map<char32_t, std::vector<size_t>> b2j_;
    mutable std::vector<size_t> run_, next_, touched_, next_touched_;
};

std::u32string code_points(const std::string& text) {
    std::u32string out;
    // next_code_point moves i forward itself; the loop has no step of its own.
    for (size_t i = 0; i < text.size();) out += base::next_code_point(text, i);
    return out;
}

}  // namespace

double similarity_ratio(const std::u32string& a, const std::u32string& b) {
    const size_t length = a.size() + b.size();
    if (length == 0) return 1.0;
    return 2.0 * double(Matcher(a, b).matched()) / double(length);
}

double similarity_ratio(const std::string& a, const std::string& b) {
    return similarity_ratio(code_points(a), code_points(b));
}

}  // namespace quilmo::window_bookmarks
