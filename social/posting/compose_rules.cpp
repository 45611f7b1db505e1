/*
 * Turns raw compose input into values ready to send, or into a sentence telling the user what to
 * change. Server limits are read into PollLimits first; poll_option_refusal then judges one option
 * as it is added, and checked_poll judges the whole list again together with the text still being
 * typed. Both compare options through normalise_poll_option, so they agree on what counts as a
 * duplicate. The mention helpers cut a text by position, and lengths are counted in code points,
 * not bytes.
 */
#include "social/posting/compose_rules.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "social/core/constants.h"
#include "social/core/date_wording.h"
#include "social/core/post_html.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// The bound itself passes: at 10:00:00 a post for 10:05:00 is accepted and one for 10:04:59
// refused. The refusal sentence spells out "five minutes", so the two must change together.
constexpr auto SCHEDULE_MARGIN = std::chrono::minutes(5);

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so none can match here and a cut
// never splits a character.
bool is_blank_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_fragment_char(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

// The leading run of "@..." tokens each followed by blanks, with its blanks.
std::size_t mention_prefix_length(std::string_view text) {
    // end moves past complete tokens only: "@a @b hi" gives 6, "@a hi" gives 3, and "@a" alone
    // gives 0.
    std::size_t end = 0;
    for (;;) {
        if (end >= text.size() || text[end] != '@') return end;
        std::size_t i = end;
        while (i < text.size() && !is_blank_byte(text[i])) ++i;
        if (i >= text.size()) return end;  // a token must be followed by a blank
        while (i < text.size() && is_blank_byte(text[i])) ++i;
        end = i;
    }
}

long long positive_or(const Json& limits, const char* key, long long fallback) {
    const auto it = limits.find(key);
    if (it == limits.end() || !it->is_number()) return fallback;
    // A fraction is cut to its whole part first, so 0.5 also ends in the fallback.
    const long long value = it->get<long long>();
    return value > 0 ? value : fallback;
}

}  // namespace

PollLimits poll_limits_from(const Json* limits) {
    PollLimits out;
    if (!limits || !limits->is_object()) return out;
    // positive_or is not used here because 0 has a meaning: a map without a numeric max_options
    // gives 0 and turns polls off, while a null pointer keeps the struct's default of 4.
    const auto options = limits->find("max_options");
    out.max_options =
        options != limits->end() && options->is_number() ? options->get<long long>() : 0;
    out.max_characters_per_option = positive_or(*limits, "max_characters_per_option", 50);
    out.min_expiration = positive_or(*limits, "min_expiration", 300);
    out.max_expiration = positive_or(*limits, "max_expiration", 2629746);
    return out;
}

// The largest unit that divides evenly wins: 86400 gives "1 day" and 90000 gives "25 hours". Other
// values are cut to whole minutes, with one as the least: 2629746 / 60 gives "43829 minutes", and
// 30 gives "1 minute".
std::string format_duration(long long seconds) {
    long long n = 0;
    std::string unit;
    if (seconds > 0 && seconds % 86400 == 0)
        n = seconds / 86400, unit = "day";
    else if (seconds > 0 && seconds % 3600 == 0)
        n = seconds / 3600, unit = "hour";
    else
        n = std::max(1LL, seconds / 60), unit = "minute";
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::string normalise_poll_option(std::string_view option) {
    std::string out;
    bool blank = false;
    const std::string folded = base::casefold(base::python_strip(option));
    for (std::size_t i = 0; i < folded.size();) {
        const std::size_t start = i;
        const char32_t c = base::next_code_point(folded, i);
        if (base::is_python_space(c)) {
            blank = true;
            continue;
        }
        // A run of blanks only sets the flag; the single space is written when a visible character
        // follows. "Red \t Wine" and "red wine" thus both become "red wine".
        if (blank) out += ' ';
        blank = false;
        out.append(folded, start, i - start);
    }
    return out;
}

bool poll_option_exists(std::string_view value, const std::vector<std::string>& options) {
    const std::string wanted = normalise_poll_option(value);
    for (const std::string& option : options)
        if (!base::python_strip(option).empty() && normalise_poll_option(option) == wanted)
            return true;
    return false;
}

// Of "Tea" and "tea" it returns the second, "tea". Blank options are skipped, which is what lets
// an empty result mean that there is no duplicate.
std::string first_duplicate_poll_option(const std::vector<std::string>& options) {
    std::vector<std::string> seen;
    for (const std::string& option : options) {
        if (base::python_strip(option).empty()) continue;
        const std::string form = normalise_poll_option(option);
        if (std::find(seen.begin(), seen.end(), form) != seen.end()) return option;
        seen.push_back(form);
    }
    return "";
}

// The first failing test gives the sentence, so a repeated option is reported as such even when
// the list is also full. A blank value gets no refusal while there is room; a caller that does not
// want one must test for it.
std::optional<std::string> poll_option_refusal(std::string_view value,
                                               const std::vector<std::string>& listed,
                                               const PollLimits& limits) {
    const std::string option = base::python_strip(value);
    if (poll_option_exists(option, listed))
        return "Poll option " + option + " is already in the list.";
    if (!limits.polls_supported()) return std::string("Polls are not available for this account.");
    long long count = 0;
    for (const std::string& listed_option : listed)
        if (!base::python_strip(listed_option).empty()) ++count;
    // The new option is not in the count yet, hence >=: with a maximum of 4, three listed options
    // leave room and four do not.
    if (count >= limits.max_options)
        return "This instance allows a maximum of " + std::to_string(limits.max_options) +
               " poll options.";
    if (static_cast<long long>(code_point_count(option)) > limits.max_characters_per_option)
        return "Poll options can contain a maximum of " +
               std::to_string(limits.max_characters_per_option) + " characters.";
    return std::nullopt;
}

PollRequest checked_poll(const std::vector<std::string>& listed, std::string_view typed,
                         std::string_view duration_label, bool multiple, bool hide_totals,
                         const PollLimits& limits) {
    PollRequest poll;
    for (const std::string& option : listed) {
        const std::string trimmed = base::python_strip(option);
        if (!trimmed.empty()) poll.options.push_back(trimmed);
    }
    // Joining the typed text before the size checks lets one listed option plus one typed reach
    // the minimum of two, and can equally push a full list over the maximum.
    const std::string pending = base::python_strip(typed);
    if (!pending.empty()) {
        if (poll_option_exists(pending, poll.options))
            throw ComposeValidationError("Poll option " + pending + " is already in the list.");
        poll.options.push_back(pending);
    }
    // The typed text was compared with the list above, but the listed options not with each other;
    // this finds a pair inside the list.
    if (const std::string duplicate = first_duplicate_poll_option(poll.options); !duplicate.empty())
        throw ComposeValidationError("Poll option " + duplicate + " is duplicated.");
    if (poll.options.size() < 2) throw ComposeValidationError("A poll needs at least two options.");
    if (!limits.polls_supported())
        throw ComposeValidationError("Polls are not available for this account.");
    if (static_cast<long long>(poll.options.size()) > limits.max_options)
        throw ComposeValidationError("This instance allows a maximum of " +
                                     std::to_string(limits.max_options) + " poll options.");
    if (static_cast<long long>(code_point_count(poll.options.front())) >
        limits.max_characters_per_option)
        throw ComposeValidationError("Poll options can contain a maximum of " +
                                     std::to_string(limits.max_characters_per_option) +
                                     " characters.");
    // A label that matches no choice leaves one day in place. The limits are tested afterwards, so
    // this fallback can be refused too, for instance under a maximum of 3600 seconds.
    poll.expires_in = 86400;
    for (const auto& [label, seconds] : poll_duration_choices())
        if (label == duration_label) poll.expires_in = seconds;
    if (poll.expires_in < limits.min_expiration)
        throw ComposeValidationError("This instance requires polls to run for at least " +
                                     format_duration(limits.min_expiration) + ".");
    if (poll.expires_in > limits.max_expiration)
        throw ComposeValidationError("This instance allows polls to run for no more than " +
                                     format_duration(limits.max_expiration) + ".");
    poll.multiple = multiple;
    poll.hide_totals = hide_totals;
    return poll;
}

std::string checked_scheduled_at(std::string_view iso_date, std::string_view hour,
                                 std::string_view minute, std::string_view am_pm,
                                 std::chrono::system_clock::time_point now) {
    int year = 0, month = 0, day = 0;
    // sscanf alone would take "2030-1-5"; the length test insists on the padded ten-character
    // form.
    if (iso_date.size() != 10 ||
        std::sscanf(std::string(iso_date).c_str(), "%d-%d-%d", &year, &month, &day) != 3)
        throw ComposeValidationError("Choose a schedule date.");
    // Must come before the conversions: std::stoi throws std::invalid_argument on empty text,
    // which is not a ComposeValidationError.
    if (hour.empty() || minute.empty() || am_pm.empty())
        throw ComposeValidationError("Choose a schedule time.");
    // The remainder turns 12 into 0 before PM adds twelve: 12 AM is hour 0, 12 PM is 12 and 3 PM
    // is 15.
    int h = std::stoi(std::string(hour)) % 12;
    if (am_pm == "PM") h += 12;
    // mktime gives the chosen date its own offset, also across a clock change.
    const auto when = local_time_point(year, month, day, h, std::stoi(std::string(minute)), 0);
    if (when < now + SCHEDULE_MARGIN)
        throw ComposeValidationError(
            "Scheduled posts must be at least five minutes in the future.");
    return mastodon_scheduled_at(when);
}

AccountFragment current_account_fragment(std::u32string_view text, std::size_t caret) {
    // A caret past the end is pulled back to it. In "hi @bo" with the caret at 6, start stops at 4
    // and index 3 holds the "@", so the result is "bo" with the range 3 to 6.
    caret = std::min(caret, text.size());
    std::size_t start = caret;
    while (start > 0 && is_fragment_char(text[start - 1])) --start;
    // A bare "@" before the caret gives an empty query but a range of one character, which tells
    // it apart from no mention at all, where start equals end.
    if (start > 0 && text[start - 1] == U'@')
        return {utf8_of(text.substr(start, caret - start)), start - 1, caret};
    return {"", caret, caret};
}

std::string autocomplete_item_label(const Json& account) {
    // The menu is read out: the account's own texts go through the speech filter.
    const std::string acct = speakable_text(base::json_string(account, "acct"));
    const std::string name =
        base::python_strip(speakable_text(base::json_string(account, "display_name")));
    if (name.empty() || name == acct) return "@" + acct;
    return name + " @" + acct;
}

SpellCheckParts spell_check_text_parts(std::string_view text) {
    // Both parts are cut at the same position, so joining them gives the text back byte for byte.
    const std::size_t prefix = mention_prefix_length(text);
    return {std::string(text.substr(0, prefix)), std::string(text.substr(prefix))};
}

std::string leading_mentions(std::string_view text) {
    const std::string trimmed = base::python_strip(text);
    return base::python_strip(std::string_view(trimmed).substr(0, mention_prefix_length(trimmed)));
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    // next_code_point moves i past a whole character while the loop header counts the steps. An
    // emoji built from several code points counts once for each of them.
    for (std::size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

}  // namespace quilmo::social
