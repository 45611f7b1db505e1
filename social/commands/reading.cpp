/*
 * Builds the texts and link choices of the reading commands from a post's JSON record and from
 * rows already put into text. Fields that are missing or of the wrong type mostly read as an empty
 * text or record through reading_text and reading_record, so a partial record still gives a
 * result. A copied post is made in layers: the line saying who, the formatted body, then the poll,
 * with nicknames applied to the whole at the end. shown_status replaces a boost by the boosted
 * post before its body or links are read, while result rows for users, hashtags and links supply
 * their own address.
 */
#include "social/commands/reading.h"

#include <cmath>
#include <set>

#include "base/text.h"
#include "social/core/post_text.h"
#include "social/timeline/preferences.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// One static object, so that reading_record can return a reference that stays valid after the
// call.
const Json& reading_empty_record() {
    static const Json empty = Json::object();
    return empty;
}

// The reference points into `object` or to the shared empty record, so `object` must outlive it; a
// temporary must not be passed and its result kept.
const Json& reading_record(const Json& object, const char* key) {
    if (!object.is_object()) return reading_empty_record();
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : reading_empty_record();
}

// Numbers are not written out here: a numeric field reads as empty.
std::string reading_text(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto found = object.find(key);
    return found != object.end() && found->is_string()
               ? speakable_text(found->get_ref<const std::string&>())
               : "";
}

std::string number_text(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A whole float loses its fraction, so 12.0 reads "12" where dump would write "12.0"; 2.5
        // stays "2.5".
        if (number == std::floor(number)) return std::to_string((long long)number);
        return value.dump();
    }
    // dump would put a text in quotes.
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::string with_crlf(std::string text) {
    // Line breaks are made alike first, else a text that already has CR LF would get a second CR.
    base::unify_line_breaks(text);
    return base::replace_all(text, "\n", "\r\n");
}

// Lets the formatting calls work without a block in the context. The caller owns `scratch`, which
// must live as long as the reference returned.
Json& context_block(const RowContext& context, Json& scratch) {
    return context.block ? *context.block : scratch;
}

}  // namespace

std::string copyable_poll_text(const RowContext& context, const Json& poll) {
    if (!poll.is_object()) return "";
    // A poll without options is copied as the one word, with no totals or closing time.
    const auto options = poll.find("options");
    if (options == poll.end() || !options->is_array() || options->empty()) return "Poll";
    std::vector<std::string> lines = {"Poll"};
    const auto total = poll.find("votes_count");
    const bool has_total = total != poll.end() && total->is_number();
    const double total_votes = has_total ? total->get<double>() : 0;
    int number = 0;
    for (const Json& option : *options) {
        // Counted before the skip, so a broken entry leaves a gap and the options after it keep
        // their own numbers.
        ++number;
        if (!option.is_object()) continue;
        std::string title = base::python_strip(reading_text(option, "title"));
        // The placeholder also ensures there is a last character for back() to read.
        if (title.empty()) title = "Option";
        const char last = title.back();
        // A title that ends in punctuation gets no second mark: "Why?" gives "1. Why? 3 votes",
        // "Yes" gives "1. Yes. 3 votes".
        const std::string separator =
            (last == '.' || last == '!' || last == '?' || last == ':' || last == ';') ? " " : ". ";
        std::string votes;
        // A missing or null count means the votes are hidden, which differs from a count of 0.
        const auto count = option.find("votes_count");
        if (count == option.end() || count->is_null()) {
            votes = "votes hidden";
        } else {
            const long long n = count->is_number() ? (long long)count->get<double>() : 0;
            votes = std::to_string(n) + (n == 1 ? " vote" : " votes");
            // The total must be above zero, as it is the divisor. In the default rounding mode
            // halves go to the even number: 1 of 8 is 12.5 and reads 12%, 3 of 8 is 37.5 and reads
            // 38%. The shares need not add up to 100.
            if (has_total && total_votes > 0)
                votes +=
                    ", " +
                    std::to_string((long long)std::nearbyint(double(n) / total_votes * 100.0)) +
                    "%";
        }
        lines.push_back(std::to_string(number) + ". " + title + separator + votes);
    }
    // Looser than the test for the percentages: any total that is not null is listed, even one
    // given as text.
    if (total != poll.end() && !total->is_null())
        lines.push_back("Total votes: " + number_text(*total));
    if (const auto voters = poll.find("voters_count"); voters != poll.end() && !voters->is_null())
        lines.push_back("Voters: " + number_text(*voters));
    const auto multiple = poll.find("multiple");
    lines.push_back(multiple != poll.end() && multiple->is_boolean() && multiple->get<bool>()
                        ? "Multiple selections allowed"
                        : "Single selection");
    // A closed poll says so and leaves out its date, even when it has one.
    const auto expired = poll.find("expired");
    if (expired != poll.end() && expired->is_boolean() && expired->get<bool>())
        lines.push_back("Poll closed");
    else if (const std::string closes = reading_text(poll, "expires_at"); !closes.empty())
        lines.push_back("Closes: " + format_status_date(context, closes));
    return base::join(lines, "\r\n");
}

std::string copyable_status_body(const RowContext& context, const Json& status) {
    Json scratch = Json::object();
    std::string body =
        with_crlf(formatted_post_text(context_block(context, scratch), status, false, true));
    // contains comes first because a const record may only be indexed by a key it has. The body is
    // stripped so that one blank line parts it from the poll.
    if (status.is_object() && status.contains("poll") && status["poll"].is_object())
        body = base::python_strip(body) + "\r\n\r\n" + copyable_poll_text(context, status["poll"]);
    // With an empty body the blank line before the poll would open the text; stripping removes it.
    return base::python_strip(body);
}

// The notification decides the first line before the boost does; a null one, or one of type
// "status", is treated as a plain row.
std::string copyable_post_text(const RowContext& context, const Json& status,
                               const Json& notification) {
    Json scratch = Json::object();
    Json& block = context_block(context, scratch);
    // shown_status returns `status` itself unless it holds a boost, so comparing the two addresses
    // below tells a boost from a plain post.
    const Json& shown = shown_status(status);
    std::string first;
    const std::string type = reading_text(notification, "type");
    if (notification.is_object() && !type.empty() && type != "status") {
        // The actor is the notification's account, the author that of the post shown. A type
        // without wording of its own is read with spaces: "follow_request" gives "Ann follow
        // request Bob".
        const std::string actor = account_name(reading_record(notification, "account"));
        const std::string author = account_name(reading_record(shown, "account"));
        if (type == "reblog")
            first = actor + " boosted " + author;
        else if (type == "favourite")
            first = actor + " favourited " + author;
        else if (type == "mention")
            first = actor;
        else
            first =
                base::python_strip(actor + " " + base::replace_all(type, "_", " ") + " " + author);
    } else if (&shown != &status) {
        first = account_name(reading_record(status, "account")) + " boosted " +
                account_name(reading_record(shown, "account"));
    } else {
        first = account_name(reading_record(status, "account"));
    }
    // Nicknames go over the joined text, so names inside the body and poll are covered as well as
    // the first line.
    return apply_nicknames(block, first + "\r\n\r\n" + copyable_status_body(context, shown));
}

std::optional<int> find_matching_row(const std::vector<std::string>& rows, std::string_view text,
                                     int start, bool forward, bool start_after) {
    const int count = int(rows.size());
    // The guard on the count also keeps clamp from an upper bound of -1 and the remainders below
    // from dividing by zero.
    if (count == 0 || text.empty()) return std::nullopt;
    const std::string wanted = base::to_lower_unicode(text);
    const int step = forward ? 1 : -1;
    int at = std::clamp(start, 0, count - 1);
    // Adding `count` before the second remainder is needed because % keeps the sign: going back
    // from row 0 of 5 gives -1, then 4.
    if (start_after) at = ((at + step) % count + count) % count;
    // Exactly `count` looks, so each row is tested once and a search without a match ends.
    for (int looked = 0; looked < count; ++looked) {
        if (base::to_lower_unicode(rows[size_t(at)]).find(wanted) != std::string::npos) return at;
        at = ((at + step) % count + count) % count;
    }
    return std::nullopt;
}

SpokenColumnStep move_spoken_column(int current, int count, int direction) {
    if (count <= 0) return {};
    // With 5 columns, a step right from column 4 stays at 4 and names the end again.
    const int target = std::clamp(current + direction, 0, count - 1);
    SpokenColumnStep step{target, ""};
    // The direction decides which end is named, which matters with a single column, being both
    // first and last.
    if (direction > 0 && target == count - 1) step.prefix = "End of Columns";
    if (direction < 0 && target == 0) step.prefix = "Start of Columns";
    return step;
}

std::string spoken_column_message(std::string_view column, std::string_view value,
                                  std::string_view prefix) {
    std::string text(column);
    if (!value.empty()) text += ": " + std::string(value);
    return prefix.empty() ? text : std::string(prefix) + ", " + text;
}

std::string full_row_text(const std::vector<std::string>& columns,
                          const std::vector<std::string>& texts) {
    std::vector<std::string> parts;
    // Stops at the shorter list, so a column without a matching text is left out.
    for (size_t i = 0; i < columns.size() && i < texts.size(); ++i)
        if (!texts[i].empty()) parts.push_back(columns[i] + ": " + texts[i]);
    return base::join(parts, ", ");
}

std::string format_reaction_accounts_line(Json& block, std::string_view label, const Json& accounts,
                                          long long count, int limit) {
    if (!accounts.is_array()) return "";
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const Json& account : accounts) {
        // The limit counts names kept, not accounts looked at, so repeats and nameless accounts
        // use up no place.
        if (int(names.size()) >= limit) break;
        if (!account.is_object()) continue;
        const std::string display = base::python_strip(reading_text(account, "display_name"));
        const std::string acct = base::python_strip(reading_text(account, "acct"));
        std::string name;
        // Equal names are not given twice: "bob" with acct "bob" becomes "@bob".
        if (!display.empty() && !acct.empty() && display != acct)
            name = display + ", @" + acct;
        else if (!acct.empty())
            name = "@" + acct;
        else if (!display.empty())
            name = display;
        else
            continue;
        // Repeats are found on the folded name before nicknames, so two different accounts with
        // the same nickname both stay.
        if (!taken.insert(base::casefold(name)).second) continue;
        names.push_back(apply_nicknames(block, name));
    }
    if (names.empty()) return "";
    std::vector<std::string> lines = {std::string(label) + ":"};
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        if (!last) {
            lines.push_back(names[i] + ",");
        } else {
            // A count of 25 with 20 names listed adds ", and 5 more". Accounts skipped above are
            // part of that remainder, and a count no higher than the names adds nothing.
            const long long more = count - (long long)names.size();
            lines.push_back(more > 0 ? names[i] + ", and " + std::to_string(more) + " more"
                                     : names[i]);
        }
    }
    return base::join(lines, "\r\n");
}

// Returns a reference into `status`, so `status` must outlive it. An empty "reblog" object counts
// as no boost, and only one level is followed.
const Json& shown_status(const Json& status) {
    const Json& boost = reading_record(status, "reblog");
    return boost.empty() ? status : boost;
}

// An unknown type yields the empty text, so such a row is handled as a post.
std::string result_row_type(const Json& status) {
    const std::string type = reading_text(status, "_result_type");
    if (type == "user" || type == "hashtag" || type == "link" || type == "scheduled") return type;
    return "";
}

std::string result_row_url(const Json& status) {
    const std::string type = result_row_type(status);
    if (type == "user") return reading_text(reading_record(status, "account"), "url");
    if (type == "hashtag") return reading_text(reading_record(status, "hashtag"), "url");
    if (type == "link") return reading_text(reading_record(status, "link"), "url");
    return "";
}

std::vector<Link> copy_link_candidates(const Json& status) {
    const std::string type = result_row_type(status);
    if (type == "user" || type == "hashtag" || type == "link") {
        const std::string url = result_row_url(status);
        // A result row without an address offers nothing and does not fall through to the links of
        // a post.
        if (url.empty()) return {};
        return {{"Result URL", url}};
    }
    if (!status.is_object()) return {};
    std::vector<Link> links = open_link_candidates(status);
    if (links.empty()) {
        // Read from the shown post, so a boost offers the boosted post's address and not that of
        // the boost.
        const std::string url = reading_text(shown_status(status), "url");
        if (!url.empty()) links.push_back({"Post URL", url});
    }
    return links;
}

std::vector<Link> open_link_candidates(const Json& status) {
    if (!status.is_object()) return {};
    return prioritise_post_links(extract_external_links(shown_status(status)));
}

// One ordinary link wins however many hashtags stand beside it. A lone hashtag is opened too; two
// hashtags, or two ordinary links, give nothing.
std::optional<Link> single_link_to_open(const std::vector<Link>& ordered) {
    std::vector<Link> ordinary;
    for (const Link& link : ordered)
        if (!is_likely_hashtag_link(link.first, link.second)) ordinary.push_back(link);
    if (ordinary.size() == 1) return ordinary.front();
    if (ordinary.empty() && ordered.size() == 1) return ordered.front();
    return std::nullopt;
}

bool is_web_address(std::string_view address) {
    // Blanks around the address are ignored for this test only; the caller's text is unchanged.
    const std::string text = base::python_strip(address);
    for (std::string_view scheme : {"http://", "https://"}) {
        // The scheme may be in either case but needs something after it, and a blank or line break
        // inside the address rules it out.
        if (base::istarts_with(text, scheme) && text.size() > scheme.size() &&
            text.find_first_of(" \t\r\n") == std::string::npos)
            return true;
    }
    return false;
}

}  // namespace quilmo::social
