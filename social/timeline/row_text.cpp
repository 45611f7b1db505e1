/*
 * Turns one timeline item's JSON into eight column texts and joins the wanted ones into the line
 * read for a row. single_row_text takes off a notification wrapper, status_columns picks the
 * builder for a result row, a notification or a post, and the chosen columns are then cut and
 * joined. Slot 0 says who or what, 1 the text, 2 the date, 3 the client or kind, 4 the visibility
 * or state, 5 to 7 the counts. The announcements skip status_columns and build their own sentence.
 * Missing fields mostly become empty text, and empty columns are left out of the row.
 */
#include "social/timeline/row_text.h"

#include <cmath>
#include <ctime>

#include "base/text.h"
#include "social/core/date_wording.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"
#include "social/core/settings_backups.h"
#include "social/timeline/preferences.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// One static object, because record_or_empty returns references: callers keep them in `const
// Json&` locals, which a temporary would leave dangling.
const Json& empty_record() {
    static const Json none = Json::object();
    return none;
}

const Json& record_or_empty(const Json& object, const char* key) {
    if (!object.is_object()) return empty_record();
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty_record();
}

// Gives strings in their speakable form and whole numbers as digits. A missing field, null, a
// boolean, a fraction, a list or a record all give "", so callers test only for emptiness.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return speakable_text(it->get_ref<const std::string&>());
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    return "";
}

// Returns a reference to `status` itself when there is no boosted post. status_columns compares
// addresses to tell a boost from a plain post, so returning a copy would make every post look
// boosted.
const Json& displayed_post(const Json& status) {
    const Json& boost = record_or_empty(status, "reblog");
    return boost.empty() ? status : boost;
}

// formatted_post_text takes a changeable block, so a context without one lends it a scratch record
// that is dropped on return.
std::string one_line_text(const RowContext& context, const Json& post) {
    Json scratch = Json::object();
    Json& block = context.block ? *context.block : scratch;
    return formatted_post_text(block, post, context.condense_mentions, false);
}

std::string nick(const RowContext& context, const std::string& text) {
    if (!context.block) return text;
    return apply_nicknames(*context.block, text);
}

// A row is read whole as the user arrives on it, so each column is cut to what
// is heard at once; Post Details keeps the whole post.
constexpr size_t ROW_COLUMN_CODE_POINTS = 500;

// Walks whole code points, so a cut never splits a UTF-8 character. `at` and `blank` are byte
// offsets. In ASCII text the walk stops at byte 500: a last blank at 470 is 30 bytes back and
// becomes the cut, while one at 430 is 70 back and the word is cut at 500.
std::string heard_column(std::string text) {
    // A text has no more code points than bytes, so one this short needs no walk.
    if (text.size() <= ROW_COLUMN_CODE_POINTS) return text;
    size_t at = 0, blank = std::string::npos;
    for (size_t count = 0; at < text.size() && count < ROW_COLUMN_CODE_POINTS; ++count) {
        if (text[at] == ' ') blank = at;
        base::next_code_point(text, at);
    }
    // Reached when many bytes make few characters: 300 two-byte letters are 600 bytes but end
    // before the limit, and are kept whole.
    if (at >= text.size()) return text;
    // A word is not cut in two when a blank is near.
    if (blank != std::string::npos && at - blank < 60) at = blank;
    text.resize(at);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "...";
}

PostColumnTexts with_nicknames(const RowContext& context, PostColumnTexts texts) {
    for (auto& text : texts) text = nick(context, text);
    return texts;
}

// The strip matters for a post with no words, which then reads "Audio attached." without a
// trailing blank.
std::string with_audio(const Json& post, std::string text) {
    if (!status_audio_attachments(post).empty())
        text = base::python_strip("Audio attached. " + text);
    return text;
}

// A zero or unreadable count gives an empty label, so single_row_text says nothing about it.
void fill_counts(PostColumnTexts& texts, const Json& post) {
    texts[5] = status_count_label(post, "favourites_count", "Favourite", "Favourites");
    texts[6] = status_count_label(post, "reblogs_count", "Boost", "Boosts");
    texts[7] = status_count_label(post, "replies_count", "Reply", "Replies");
}

std::string notification_action(const std::string& type) {
    if (type == "favourite") return "favourited";
    if (type == "reblog") return "boosted";
    if (type == "follow") return "followed you";
    if (type == "follow_request") return "requested to follow you";
    if (type == "poll") return "has a poll update";
    if (type == "status") return "posted";
    if (type == "update") return "edited a post";
    if (type.empty()) return "notified";
    // A type without wording of its own is still announced: "some_event" becomes "some event".
    std::string words = type;
    for (char& c : words)
        if (c == '_') c = ' ';
    return words;
}

// Looks only at the first history entry and returns the first key there with a non-blank value.
// The order of `keys` is the preference: link rows ask for `accounts` before `uses`.
std::string first_history_value(const Json& object, std::initializer_list<const char*> keys) {
    const auto history = object.find("history");
    if (history == object.end() || !history->is_array() || history->empty()) return "";
    const Json& first = (*history)[0];
    for (const char* key : keys)
        if (std::string value = base::python_strip(text_of(first, key)); !value.empty())
            return value;
    return "";
}

std::string join_non_empty(const std::vector<std::string>& parts, const std::string& separator) {
    std::vector<std::string> kept;
    for (const auto& part : parts)
        if (!part.empty()) kept.push_back(part);
    return base::join(kept, separator);
}

// Gives -1 for anything but `count` plain digits, including a text that ends too early. Real
// values are never negative, so the callers' range checks reject it along with values out of
// range.
int digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// The context keeps a pointer to `block`, not a copy, so the block must outlive every use of the
// context.
RowContext row_context(const Json& settings, Json& block, bool conversation) {
    RowContext context;
    context.block = &block;
    context.condense_mentions = flag_value(settings, "condense_mentions");
    context.relative_dates = setting_bool(settings, "post_timestamps_relative", false);
    context.twelve_hour = setting_bool(settings, "post_timestamps_12_hour", false);
    context.conversation = conversation;
    return context;
}

// Reads fields at fixed positions and then requires the rest to be a fraction, a zone or nothing.
// "2024-05-01T10:30:00.5+02:00" gives 10:30 less 120 minutes, so 08:30 UTC, plus 500000
// microseconds. Without a zone the time is taken as local.
std::optional<std::chrono::system_clock::time_point> parse_iso_datetime(std::string_view text) {
    text = base::trim_view(text);
    // The separators below are read by index up to 16, so this length check has to come first.
    if (text.size() < 19) return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2),
              second = digits(text, 17, 2);
    // The clock counts nanoseconds in 64 bits: years beyond 1678..2261 do not fit.
    if (year < 1678 || year > 2261 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    size_t at = 19;
    long long micros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int places = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits after the sixth are passed over without rounding, so a nanosecond fraction is
            // cut to microseconds. The loop below pads a short one: ".5" holds 5 after one place
            // and is multiplied by ten five times.
            if (places < 6) micros = micros * 10 + (text[at] - '0'), ++places;
            ++at;
        }
        if (places == 0) return std::nullopt;
        while (places++ < 6) micros *= 10;
    }
    // Stays empty when the text names no zone, which is different from an offset of zero: the
    // first means local time, the second UTC.
    std::optional<int> offset_minutes;
    if (at < text.size()) {
        if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
            offset_minutes = 0;
        } else if (text[at] == '+' || text[at] == '-') {
            const int sign = text[at] == '-' ? -1 : 1;
            const int oh = digits(text, at + 1, 2);
            size_t mat = at + 3;
            // The colon is optional, so "+0530" and "+05:30" both give 330 minutes. A bare "+05"
            // fails because no minute digits follow, and anything after the minutes fails the
            // length test.
            if (mat < text.size() && text[mat] == ':') ++mat;
            const int om = digits(text, mat, 2);
            if (oh < 0 || om < 0 || mat + 2 != text.size()) return std::nullopt;
            offset_minutes = sign * (oh * 60 + om);
        } else {
            return std::nullopt;
        }
    }
    std::chrono::system_clock::time_point point;
    if (offset_minutes) {
        std::tm civil{};
        // `tm` counts years from 1900 and months from 0. timegm reads the fields as UTC whatever
        // the machine's zone.
        civil.tm_year = year - 1900;
        civil.tm_mon = month - 1;
        civil.tm_mday = day;
        civil.tm_hour = hour;
        civil.tm_min = minute;
        civil.tm_sec = second;
        // An offset ahead of UTC is subtracted to get back to UTC, so a negative one adds time.
        point = std::chrono::system_clock::from_time_t(timegm(&civil)) -
                std::chrono::minutes(*offset_minutes);
    } else {
        point = local_time_point(year, month, day, hour, minute, second);
    }
    // Added last, because both branches work in whole seconds.
    return point + std::chrono::microseconds(micros);
}

// Options with 2 and 1 votes out of 3 give "Poll results: Yes 67%, No 33%". Without a total above
// zero the votes themselves are read, as in "Yes 1 vote". A record with no options gives the bare
// word "Poll", and anything but a record gives "".
std::string poll_summary(const Json& poll) {
    if (!poll.is_object()) return "";
    const auto options = poll.find("options");
    if (options == poll.end() || !options->is_array() || options->empty()) return "Poll";
    std::optional<double> total;
    if (const auto count = poll.find("votes_count"); count != poll.end() && count->is_number())
        total = std::floor(count->get<double>());
    std::vector<std::string> parts;
    bool hidden = false;
    for (const auto& option : *options) {
        if (!option.is_object()) continue;
        std::string title = base::python_strip(text_of(option, "title"));
        if (title.empty()) title = "Option";
        const auto votes = option.find("votes_count");
        // A missing or null count means the votes are not shown, unlike a count of 0. One such
        // option is enough to change the heading from "Poll results" to "Poll".
        if (votes == option.end() || votes->is_null()) {
            parts.push_back(title + ", votes hidden");
            hidden = true;
            continue;
        }
        const double count = votes->is_number() ? std::floor(votes->get<double>()) : 0;
        if (total && *total > 0) {
            // In the default rounding mode halves go to the even number, so 1 of 8, or 12.5, reads
            // as 12%. Rounded shares need not add up to 100.
            const double percent = std::nearbyint(count / *total * 100.0);
            parts.push_back(title + " " + std::to_string((long long)percent) + "%");
        } else {
            const long long n = (long long)count;
            parts.push_back(title + " " + std::to_string(n) + (n == 1 ? " vote" : " votes"));
        }
    }
    if (parts.empty()) return "Poll";
    return std::string(hidden ? "Poll" : "Poll results") + ": " + base::join(parts, ", ");
}

// Puts a full stop between the two unless the content already ends a sentence or clause: "Lunch"
// becomes "Lunch. Poll results: ...", and "Lunch?" keeps its own mark. When either side is blank
// the other stands alone.
std::string append_poll_summary(std::string_view content, std::string_view poll_text) {
    std::string text(content);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.pop_back();
    const std::string summary = base::python_strip(std::string(poll_text));
    if (summary.empty()) return text;
    if (text.empty()) return summary;
    const char last = text.back();
    const bool closed = last == '.' || last == '!' || last == '?' || last == ':' || last == ';';
    return text + (closed ? " " : ". ") + summary;
}

std::string format_status_date(const RowContext& context, std::string_view value) {
    if (value.empty()) return "";
    const auto point = parse_iso_datetime(value);
    // A date that cannot be read is shown as it arrived rather than dropped.
    if (!point) return std::string(value);
    if (context.relative_dates) return format_relative_datetime(*point, context.now);
    return format_regional_datetime(*point, context.twelve_hour);
}

std::string status_client(const Json& status) {
    return text_of(record_or_empty(status, "application"), "name");
}

std::string status_visibility_label(const Json& status) {
    const std::string value =
        base::to_lower_unicode(base::python_strip(text_of(status, "visibility")));
    if (value.empty()) return "Not provided";
    if (value == "public") return "Public";
    if (value == "unlisted") return "Unlisted";
    if (value == "private") return "Followers only";
    if (value == "direct") return "Direct message";
    // A visibility not listed above is still readable: the value is already lower case, and the
    // first letter of each word is raised, so "some group" becomes "Some Group".
    std::string label = value;
    bool start = true;
    for (char& c : label) {
        if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        start = c == ' ';
    }
    return label;
}

// Keeps unknown apart from zero. A missing field, a non-empty string or another type gives
// nothing, while null and the empty string count as 0.
std::optional<long long> status_count_value(const Json& status, const char* field) {
    if (!status.is_object()) return std::nullopt;
    const auto it = status.find(field);
    if (it == status.end()) return std::nullopt;
    if (it->is_null()) return 0;
    if (it->is_string()) {
        if (it->get<std::string>().empty()) return 0;
        return std::nullopt;
    }
    if (!it->is_number() || it->is_boolean()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    // Fractions are cut and negatives held at zero: 4.9 gives 4 and -3 gives 0.
    return value < 0 ? 0 : (long long)value;
}

std::string status_count_label(const Json& status, const char* field, const char* singular,
                               const char* plural) {
    const auto value = status_count_value(status, field);
    if (!value || *value == 0) return "";
    return std::to_string(*value) + " " + (*value == 1 ? singular : plural);
}

// Nothing means the state is unknown, which is not the same as not following. The account's own
// two fields count only when boolean, `_relationship_following` first, and `viewer` is asked last.
std::optional<bool> user_result_following_state(const Json& account) {
    if (!account.is_object()) return std::nullopt;
    for (const char* key : {"_relationship_following", "following"})
        if (const auto it = account.find(key); it != account.end() && it->is_boolean())
            return it->get<bool>();
    const Json& viewer = record_or_empty(account, "viewer");
    if (account.contains("viewer") && account["viewer"].is_object()) {
        const auto it = viewer.find("following");
        if (it != viewer.end()) {
            if (it->is_boolean()) return it->get<bool>();
            // Under `viewer` a value that is not boolean counts as following when it is not empty,
            // so a non-empty string means true. Null, "", an empty list or record and 0 leave the
            // state unknown instead of making it false.
            if (!it->is_null() && !(it->is_string() && it->get<std::string>().empty()) &&
                !((it->is_array() || it->is_object()) && it->empty()) &&
                !(it->is_number() && it->get<double>() == 0))
                return true;
        }
    }
    return std::nullopt;
}

std::string user_result_relationship_label(const Json& account) {
    const auto state = user_result_following_state(account);
    if (!state) return "";
    return *state ? "Following" : "Not following";
}

std::string account_name(const Json& account, const std::string& fallback) {
    if (std::string name = text_of(account, "display_name"); !name.empty()) return name;
    if (std::string acct = text_of(account, "acct"); !acct.empty()) return acct;
    return fallback;
}

// For a boost this names the author of the boosted post, not the booster.
std::string status_author_name(const RowContext& context, const Json& status) {
    return nick(context, account_name(record_or_empty(displayed_post(status), "account")));
}

// `status` may be something other than a record, and is then treated as an empty one. Follows have
// no post to read, so slot 1 holds the action. Other types put the action in slot 0, as in "Ana
// favourited Ben", and the post in slot 1.
PostColumnTexts notification_columns(const RowContext& context, const Json& status,
                                     const Json& notification) {
    const std::string actor = account_name(record_or_empty(notification, "account"));
    const Json& target = status.is_object() ? status : empty_record();
    const std::string target_name = account_name(record_or_empty(target, "account"), "you");
    const std::string type = text_of(notification, "type");
    const std::string action = notification_action(type);
    PostColumnTexts texts;
    if (type == "follow" || type == "follow_request") {
        texts[0] = actor;
        texts[1] = action;
        texts[2] = format_status_date(context, text_of(notification, "created_at"));
        texts[4] = "Notification";
    } else {
        std::string date = text_of(notification, "created_at");
        // The time of the event is preferred, and the post's own time is used only when the
        // notification has none.
        if (date.empty()) date = text_of(target, "created_at");
        texts[2] = format_status_date(context, date);
        texts[3] = status_client(target);
        texts[4] = target.contains("visibility") ? status_visibility_label(target) : "Notification";
        if (type == "poll") {
            // A poll update keeps the name alone in slot 0 and opens slot 1 with the action: "has
            // a poll update: Lunch? Poll results: ...".
            texts[0] = actor;
            texts[1] = append_poll_summary(action + ": " + one_line_text(context, target),
                                           poll_summary(record_or_empty(target, "poll")));
        } else {
            // A mention shows the actor alone, since the text beside it is that person's post.
            // When the post names no author, `target_name` is "you".
            texts[0] = type == "mention" ? actor : actor + " " + action + " " + target_name;
            texts[1] = with_audio(target, one_line_text(context, target));
        }
    }
    if (!target.empty()) fill_counts(texts, target);
    return with_nicknames(context, texts);
}

PostColumnTexts user_result_columns(const RowContext& context, const Json& account) {
    PostColumnTexts texts;
    texts[0] = account_name(account);
    const std::string acct = text_of(account, "acct");
    // Joins whatever is present, as in "reason. @ana. note". The "@" is added only to a real
    // handle, so a missing one leaves no stray sign.
    texts[1] = join_non_empty(
        {base::python_strip(text_of(account, "_discovery_reason")), acct.empty() ? "" : "@" + acct,
         base::python_strip(strip_inline_quote_text(text_of(account, "note")))},
        ". ");
    texts[3] = "User";
    texts[4] = user_result_relationship_label(account);
    // An unknown following state gives an empty label, and the slot then names the kind of row.
    if (texts[4].empty()) texts[4] = "User";
    return with_nicknames(context, texts);
}

// Takes no context, so unlike the other result rows its texts pass through no nicknames. An absent
// or empty history puts the tag's address in slot 1.
PostColumnTexts hashtag_result_columns(const Json& hashtag) {
    PostColumnTexts texts;
    texts[0] = "#" + text_of(hashtag, "name");
    const auto history = hashtag.find("history");
    if (history != hashtag.end() && history->is_array() && !history->empty())
        texts[1] = base::python_strip(text_of((*history)[0], "uses") + " recent uses");
    else
        texts[1] = text_of(hashtag, "url");
    texts[3] = "Hashtag";
    const auto following = hashtag.find("following");
    texts[4] = following != hashtag.end() && following->is_boolean()
                   ? (following->get<bool>() ? "Following hashtag" : "Not following hashtag")
                   : "Hashtag";
    return texts;
}

PostColumnTexts link_result_columns(const RowContext& context, const Json& link) {
    PostColumnTexts texts;
    // Falls from title to address to the plain word, so a link row always has something in its
    // first slot.
    texts[0] = text_of(link, "title");
    if (texts[0].empty()) texts[0] = text_of(link, "url");
    if (texts[0].empty()) texts[0] = "Link";
    const std::string interactions = first_history_value(link, {"accounts", "uses"});
    texts[1] = join_non_empty(
        {base::python_strip(html_to_text(text_of(link, "description"))), text_of(link, "url"),
         interactions.empty() ? "" : interactions + " recent interactions"},
        ". ");
    texts[3] = "Trending link";
    texts[4] = "Link";
    return with_nicknames(context, texts);
}

PostColumnTexts scheduled_result_columns(const RowContext& context, const Json& scheduled) {
    PostColumnTexts texts;
    const Json& params = record_or_empty(scheduled, "params");
    texts[0] = "Scheduled post";
    // `text` is tried first, and `status` only when it is empty. Either one goes through
    // html_to_text.
    std::string body = text_of(params, "text");
    if (body.empty()) body = text_of(params, "status");
    std::string text = base::python_strip(html_to_text(body));
    const auto media = scheduled.find("media_attachments");
    if (media != scheduled.end() && media->is_array() && !media->empty())
        text = base::python_strip("Media attached. " + text);
    texts[1] = text;
    texts[2] = format_status_date(context, text_of(scheduled, "scheduled_at"));
    texts[3] = "Scheduled";
    // Shown as stored, without the wording of status_visibility_label, so "private" stays
    // "private" here.
    texts[4] = text_of(params, "visibility");
    if (texts[4].empty()) texts[4] = "Not provided";
    return with_nicknames(context, texts);
}

// The order of the tests matters: a result row is recognised first, then a notification by a
// `type` in `original` other than "status". A notification of type "status" falls through and is
// shown as the post itself. For an item without a wrapper, single_row_text passes the same record
// as both arguments.
PostColumnTexts status_columns(const RowContext& context, const Json& status,
                               const Json& original) {
    const std::string result_type = text_of(status, "_result_type");
    if (result_type == "user")
        return user_result_columns(context, record_or_empty(status, "account"));
    if (result_type == "hashtag") return hashtag_result_columns(record_or_empty(status, "hashtag"));
    if (result_type == "link") return link_result_columns(context, record_or_empty(status, "link"));
    if (result_type == "scheduled")
        return scheduled_result_columns(context, record_or_empty(status, "scheduled"));
    if (original.is_object() && original.contains("type") && text_of(original, "type") != "status")
        return notification_columns(context, status, original);

    const Json& post = displayed_post(status);
    PostColumnTexts texts;
    const std::string author = account_name(record_or_empty(post, "account"));
    texts[0] = &post == &status
                   ? author
                   : account_name(record_or_empty(status, "account")) + " boosted " + author;
    std::string text = with_audio(post, one_line_text(context, post));
    // The test for a real `poll` is needed because poll_summary answers "Poll" for an empty
    // record, which would otherwise be added to every post without one.
    if (const Json& poll = record_or_empty(post, "poll");
        post.contains("poll") && post["poll"].is_object())
        text = append_poll_summary(text, poll_summary(poll));
    texts[1] = text;
    texts[2] = format_status_date(context, text_of(post, "created_at"));
    texts[3] = status_client(post);
    texts[4] = status_visibility_label(post);
    fill_counts(texts, post);
    return with_nicknames(context, texts);
}

// `columns` sets both the choice and the spoken order. Numbers outside 0 to 7 and empty texts are
// skipped. The length limit applies to each column, so a long post cannot push out the date after
// it. "Thread, " is added only when there is something to say.
std::string single_row_text(const RowContext& context, const Json& item,
                            const std::vector<int>& columns) {
    if (!item.is_object()) return "";
    const bool wrapper = item.contains("notification");
    const Json& post = wrapper ? item["status"] : item;
    const Json& original = wrapper ? item["notification"] : item;
    if (!post.is_object()) return "";
    const PostColumnTexts texts = status_columns(context, post, original);
    std::vector<std::string> chosen;
    for (int column : columns)
        if (column >= 0 && column < 8 && !texts[size_t(column)].empty())
            chosen.push_back(heard_column(texts[size_t(column)]));
    std::string row = base::join(chosen, ", ");
    if (context.conversation && !row.empty()) row = "Thread, " + row;
    return row;
}

// The account is named only when it could be in doubt: more than one signed in, and the event not
// from the active context. The closing blank lets callers put it straight in front of a sentence.
std::string speech_account_prefix(const std::string& name, int signed_in, bool active_context) {
    if (signed_in <= 1 || active_context || name.empty()) return "";
    return name + ". ";
}

// The name is that of the record's own account, so for a boost it is the booster. In the active
// context the line is just "from Ana: Hello", without prefix or label; elsewhere, with the label
// "post", it is "New post from Ana: Hello".
std::string format_stream_announcement(const RowContext& context, std::string_view label,
                                       const Json& status, std::string_view prefix,
                                       bool active_context) {
    const std::string name = account_name(record_or_empty(status, "account"));
    std::string text = one_line_text(context, status);
    if (context.block) text = automatic_announcement_post_text(*context.block, text);
    std::string line;
    if (active_context)
        line = "from " + name + (text.empty() ? "" : ": " + text);
    else
        line = std::string(prefix) + "New " + std::string(label) + " from " + name +
               (text.empty() ? "" : ": " + text);
    return nick(context, line);
}

// Reuses the row's slots 0 and 1, so a follow reads "New notification from Ana: followed you". A
// missing `status` becomes an empty record, which notification_columns accepts.
std::string format_notification_announcement(const RowContext& context, const Json& notification,
                                             std::string_view prefix, bool first_sentence) {
    const Json& status = record_or_empty(notification, "status");
    const PostColumnTexts texts = notification_columns(context, status, notification);
    const std::string author = texts[0].empty() ? "Unknown" : texts[0];
    std::string detail = texts[1];
    // The text is shortened to its first sentence before automatic_announcement_post_text, which
    // then works only on what will be spoken.
    if (!detail.empty() && first_sentence) detail = first_sentence_text(detail);
    if (context.block) detail = automatic_announcement_post_text(*context.block, detail);
    return nick(context, std::string(prefix) + "New notification from " + author +
                             (detail.empty() ? "" : ": " + detail));
}

}  // namespace quilmo::social
