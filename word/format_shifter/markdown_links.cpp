/*
 * Decides whether a '[' starts a link and gives views of its label and target. match_at finds the
 * end of the label; the wrapped form then takes everything up to the first ')', while the other
 * two read a target without white space and an optional title. The find helpers each keep their
 * last search as a range and answer from it while a new start lies inside. Failed labels are
 * remembered too, so a scanner must be asked about rising positions in its one text.
 */
#include "word/format_shifter/markdown_links.h"

#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace {

/// Moves `pos` past white space.
void skip_space(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_space(next_code_point(text, next))) return;
        pos = next;
    }
}

bool space_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    // `pos` is a copy here, so the caller's position doesn't move.
    return is_space(next_code_point(text, pos));
}

}  // namespace

bool is_web_target(std::string_view target) {
    return starts_with_ignore_ascii_case(target, "http://") ||
           starts_with_ignore_ascii_case(target, "https://") ||
           starts_with_ignore_ascii_case(target, "mailto:");
}

std::size_t LinkScanner::find_paren(std::size_t from) {
    // Nothing was found between the two cached ends, so any start in that range has the same
    // answer. A miss is cached as the text's size, which spares later starts the walk to the end.
    if (paren_cached_ && from >= paren_from_ && from <= paren_at_) return paren_at_;
    const std::size_t found = text_.find(')', from);
    paren_cached_ = true;
    paren_from_ = from;
    paren_at_ = found == std::string_view::npos ? text_.size() : found;
    return paren_at_;
}

std::size_t LinkScanner::find_blank_line(std::size_t from) {
    if (blank_cached_ && from >= blank_from_ && from <= blank_at_) return blank_at_;
    std::size_t found = text_.size();
    for (std::size_t lf = text_.find('\n', from); lf != std::string_view::npos;
         lf = text_.find('\n', lf + 1)) {
        std::size_t p = lf + 1;
        // A line feed can itself be white space, so it is tested first to stop the walk at the end
        // of this line. For "a", line feed, two spaces, line feed, the result is 1, the first line
        // feed. Trailing white space without a second line feed is no blank line.
        while (p < text_.size() && text_[p] != '\n' && space_at(text_, p))
            next_code_point(text_, p);
        if (p < text_.size() && text_[p] == '\n') {
            found = lf;
            break;
        }
    }
    blank_cached_ = true;
    blank_from_ = from;
    blank_at_ = found;
    return found;
}

std::size_t LinkScanner::find_target_end(std::size_t from) {
    if (stop_cached_ && from >= stop_from_ && from <= stop_at_) return stop_at_;
    std::size_t p = from;
    while (p < text_.size() && text_[p] != ')' && !space_at(text_, p)) next_code_point(text_, p);
    stop_cached_ = true;
    stop_from_ = from;
    stop_at_ = p;
    return p;
}

bool LinkScanner::match_at(std::size_t pos, LinkMatch& match) {
    // `pos` must lie inside the text, as it is used as an index here.
    if (pos < fail_until_ || text_[pos] != '[') return false;
    // The label runs to the first ']' or line feed; every '[' before that point meets
    // the same ']' and what follows it, so a failure here is a failure for them all.
    std::size_t label_end = pos + 1;
    while (label_end < text_.size() && text_[label_end] != ']' && text_[label_end] != '\n')
        ++label_end;
    // Noted as a failure in advance, so that each early return below leaves it in force; a match
    // sets it back to 0.
    fail_until_ = label_end;
    if (label_end == pos + 1 || label_end + 1 >= text_.size() || text_[label_end] != ']' ||
        text_[label_end + 1] != '(')
        return false;
    std::size_t p = label_end + 2;
    skip_space(text_, p);
    const std::size_t target_start = p;

    if (form_ == LinkForm::wrapped) {
        if (!is_web_target(text_.substr(target_start))) return false;
        const std::size_t paren = find_paren(target_start);
        if (paren >= text_.size()) return false;
        // A repair never joins paragraphs: the blank line ends the search.
        if (find_blank_line(label_end + 2) < paren) return false;
        std::size_t target_end = paren;
        while (target_end > target_start) {
            std::size_t prev = target_end;
            if (!is_space(previous_code_point(text_, prev))) break;
            target_end = prev;
        }
        match = {paren + 1, text_.substr(pos + 1, label_end - pos - 1),
                 text_.substr(target_start, target_end - target_start)};
        fail_until_ = 0;
        return true;
    }

    // Every '[' whose target starts before this stop meets the same stop.
    const std::size_t target_end = find_target_end(p);
    if (target_end == target_start) return false;
    const std::string_view target = text_.substr(target_start, target_end - target_start);
    if (form_ == LinkForm::web) {
        if (!is_web_target(target)) return false;
        // "http://" and "mailto:" are seven characters long, "https://" eight.
        const std::size_t prefix = starts_with_ignore_ascii_case(target, "https://") ? 8 : 7;
        if (target.size() <= prefix) return false;
    }
    // Optional title: white space, then a double-quoted text.
    std::size_t after = target_end;
    if (space_at(text_, after)) {
        std::size_t q = after;
        skip_space(text_, q);
        if (q < text_.size() && text_[q] == '"') {
            const std::size_t close = text_.find('"', q + 1);
            if (close != std::string_view::npos) {
                std::size_t r = close + 1;
                skip_space(text_, r);
                // The title counts only when ')' follows its closing quote; otherwise `after`
                // stays at the target's end and the last test fails on the quote. In [a](u "t")
                // the target is the byte at 4, `after` becomes 9 and the match ends at 10. The
                // title itself isn't returned.
                if (r < text_.size() && text_[r] == ')') after = close + 1;
            }
        }
    }
    skip_space(text_, after);
    if (after >= text_.size() || text_[after] != ')') return false;
    match = {after + 1, text_.substr(pos + 1, label_end - pos - 1), target};
    fail_until_ = 0;
    return true;
}

}  // namespace quilmo::format_shifter
