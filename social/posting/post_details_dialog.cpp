/*
 * Shows one post in full in two read-only fields with a row of action buttons, and builds the text
 * of both fields from the post's JSON. For a boost, status is the outer post and display_status
 * the boosted one inside it; the buttons act on the latter. After an action the matching
 * set_..._state method writes the new state into the JSON, rebuilds the information field from it
 * and gives the button its opposite id and label. Names of accounts that reacted arrive later
 * through reaction_lines_sink. The JSON passed in has to live as long as the dialog.
 */
#include "social/posting/post_details_dialog.h"

#include <set>

#include <wx/button.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/json.h"
#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/wx_scheduler.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/core/services.h"
#include "social/posting/ai_text_runs.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using shell::wx;

namespace {

constexpr const char* CRLF = "\r\n";

// Breaks go between lines, not after the last one, so a caller wanting a closing break or a blank
// line adds it.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += CRLF;
        out += lines[i];
    }
    return out;
}

// Reads a field whatever form it has: strings pass through speakable_text, an integer 42 becomes
// "42", and a missing key, null, boolean, fraction or nested value gives "". Callers can therefore
// chain fallbacks on an empty string without checking types.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return speakable_text(it->get_ref<const std::string&>());
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return "";
}

bool flag(const Json& object, const char* key) {
    return object.is_object() && base::json_bool(object, key);
}

// A viewer entry counts when it holds anything but null, false or "".
bool viewer_set(const Json& post, const char* key) {
    if (!post.is_object()) return false;
    const auto viewer = post.find("viewer");
    if (viewer == post.end() || !viewer->is_object()) return false;
    const auto it = viewer->find(key);
    if (it == viewer->end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    // Bluesky puts the address of the user's like or repost record here, so a non-empty string
    // means the action was taken.
    if (it->is_string()) return !it->get<std::string>().empty();
    // What is left, numbers, lists and objects, counts as set whatever it holds.
    return true;
}

// A Bluesky post keeps its state in `viewer` too: a cleared state clears it
// there, or the post would still read as boosted, favourited or bookmarked.
void clear_viewer_entries(Json& post, std::initializer_list<const char*> keys) {
    if (!post.is_object()) return;
    const auto viewer = post.find("viewer");
    if (viewer == post.end() || !viewer->is_object()) return;
    // Set to null, which viewer_set reads as not set. Entries that are absent stay absent.
    for (const char* key : keys)
        if (viewer->contains(key)) (*viewer)[key] = nullptr;
}

// Either source is enough: the boolean of a Mastodon post or the viewer entry of a Bluesky one.
bool is_boosted(const Json& post) { return flag(post, "reblogged") || viewer_set(post, "repost"); }
// Reads both spellings, so set_favourited_state has to write both; one left at true would keep the
// post favourited.
bool is_favourited(const Json& post) {
    return flag(post, "favourited") || flag(post, "favorited") || viewer_set(post, "like");
}
// Two viewer names are accepted, and set_bookmarked_state clears both.
bool is_bookmarked(const Json& post) {
    return flag(post, "bookmarked") || viewer_set(post, "bookmark") ||
           viewer_set(post, "bookmarked");
}

// Returns a reference, which is why the empty object is static. The result lives no longer than
// the post passed in, so a temporary must not be given.
const Json& account_of(const Json& post) {
    static const Json empty = Json::object();
    if (!post.is_object()) return empty;
    const auto it = post.find("account");
    return it != post.end() && it->is_object() ? *it : empty;
}

// A display name of spaces counts as none. The last resort keeps sentences such as "Unknown
// boosted Sam" free of gaps.
std::string account_name(const Json& account) {
    std::string name = base::trim(text_of(account, "display_name"));
    if (name.empty()) name = base::trim(text_of(account, "acct"));
    return name.empty() ? "Unknown" : name;
}

// Mastodon sends "reblog": null with a plain post, so the key alone proves nothing. contains has
// to come first, because [] on a const object must not be used with a missing key.
bool has_reblog(const Json& status) {
    return status.is_object() && status.contains("reblog") && status["reblog"].is_object();
}

// Hands out a reference into status, not a copy, so a write through it changes the boosted post
// inside the boost.
Json& shown_post(Json& status) { return has_reblog(status) ? status["reblog"] : status; }

std::string yes_no(bool value) { return value ? "Yes" : "No"; }

// Takes the Alt key marks out of a label, for names that are spoken: "Boo&kmark" gives "Bookmark".
std::string without_ampersand(const std::string& label) {
    std::string out;
    for (char c : label)
        if (c != '&') out += c;
    return out;
}

// The parent window must also implement the service interface asked for; the cast crosses from
// wxWindow to it. A wrong parent throws while the members are being set up, so no dialog without
// services ever exists.
template <class Services>
Services& services_of(wxWindow* parent) {
    auto* services = dynamic_cast<Services*>(parent);
    if (!services) throw std::logic_error("Post Details needs the main window as its parent");
    return *services;
}

}  // namespace

// Rounds in whole numbers, halves to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is
// 37.5 and gives 38, 2 of 3 gives 67. Each share is rounded alone, so three options with one vote
// each show 33 and add up to 99. count is taken to be zero or more; a total of zero or less gives
// 0.
long long rounded_percent(long long count, long long total) {
    if (total <= 0) return 0;
    const long long scaled = count * 100;
    long long quotient = scaled / total;
    // Twice the rest is set against the total, so a half is recognised exactly without fractions.
    // For 3 of 8 the rest of 300 / 8 is 4, twice that equals 8, and the odd 37 goes up.
    const long long twice_rest = 2 * (scaled % total);
    if (twice_rest > total || (twice_rest == total && quotient % 2 != 0)) ++quotient;
    return quotient;
}

std::string format_poll_text(const Json& poll, TimelineWindowServices& services) {
    if (!poll.is_object()) return "";
    std::vector<std::string> lines{"Poll"};
    const auto total_it = poll.find("votes_count");
    // A total that is missing or no integer becomes 0, which leaves the percentages out below.
    const long long total =
        total_it != poll.end() && total_it->is_number_integer() ? total_it->get<long long>() : 0;
    const auto options = poll.find("options");
    if (options != poll.end() && options->is_array()) {
        int position = 0;
        for (const Json& option : *options) {
            // Counted before the test, so a malformed entry is left out but keeps its number and
            // the others still match their places in the poll.
            ++position;
            if (!option.is_object()) continue;
            std::string title = base::trim(text_of(option, "title"));
            if (title.empty()) title = "Option";
            // The title cannot be empty here, so back() is valid. The mark avoids doubled
            // punctuation: "Tea" gives "1. Tea. 3 votes", while "Tea?" gives "1. Tea? 3 votes".
            const char last = title.back();
            const std::string separator =
                std::string(".!?:;").find(last) != std::string::npos ? " " : ". ";
            std::string votes;
            const auto count_it = option.find("votes_count");
            // An absent or null count means the results are not given, which must not be read out
            // as 0 votes.
            if (count_it == option.end() || count_it->is_null()) {
                votes = "votes hidden";
            } else {
                const long long count =
                    count_it->is_number_integer() ? count_it->get<long long>() : 0;
                votes = std::to_string(count) + (count == 1 ? " vote" : " votes");
                // The share is of votes, not of voters: 4 of 10 votes cast by 5 people in a
                // multiple-choice poll shows 40%, not 80%.
                if (total > 0) votes += ", " + std::to_string(rounded_percent(count, total)) + "%";
            }
            lines.push_back(std::to_string(position) + ". " + title + separator + votes);
        }
    }
    if (poll.contains("votes_count") && !poll["votes_count"].is_null())
        lines.push_back("Total votes: " + text_of(poll, "votes_count"));
    if (poll.contains("voters_count") && !poll["voters_count"].is_null())
        lines.push_back("Voters: " + text_of(poll, "voters_count"));
    lines.push_back(flag(poll, "multiple") ? "Multiple selections allowed" : "Single selection");
    if (flag(poll, "expired"))
        lines.push_back("Poll closed");
    else if (const std::string closes = text_of(poll, "expires_at"); !closes.empty())
        lines.push_back("Closes: " + services.format_status_date(closes));
    return services.apply_nicknames(join(lines));
}

// Works from the button's name alone, so the order of the tests matters. Follow and unfollow are
// tested first and at the start of the name, because an account name comes after them: "Follow
// @profile_fan" would otherwise get the sentence about profiles.
std::string post_details_button_sentence(const std::string& name) {
    const std::string n = base::casefold(name);
    const auto has = [&](const char* part) { return n.find(part) != std::string::npos; };
    if (n.rfind("follow ", 0) == 0)
        return "Press Enter or Space to follow the author of this post.";
    if (n.rfind("unfollow ", 0) == 0)
        return "Press Enter or Space to unfollow the author of this post.";
    if (has("profile")) return "Press Enter or Space to open the author's profile.";
    if (n == "mention") return "Press Enter or Space to write a public mention to the author.";
    // Matches "Boost" and "Remove Boost" alike, which is why the sentence tells both directions.
    // Favourite and bookmark below work the same way.
    if (has("boost"))
        return "Press Enter or Space to boost this post, or remove your boost if it has already "
               "been boosted.";
    if (has("favourite"))
        return "Press Enter or Space to favourite this post, or remove the favourite if it is "
               "already favourited.";
    if (has("bookmark"))
        return "Press Enter or Space to bookmark this post, or remove the bookmark if it is "
               "already bookmarked.";
    if (has("vote") && has("poll"))
        return "Press Enter or Space to open the poll voting dialog for this post.";
    if (has("chatgpt") || has("text tools"))
        return "Press Enter or Space to open ChatGPT Text Tools for this post. The post text is "
               "not changed.";
    if (has("translate"))
        return "Press Enter or Space to translate this post. The post text is not changed.";
    if (has("open web")) return "Press Enter or Space to open this post in your web browser.";
    if (n == "close") return "Press Enter or Space to close Post Details.";
    return common_button_help_text(name);
}

PostDetailsDialog::PostDetailsDialog(wxWindow* parent, const CommandIdentifiers& ids, Json& status_,
                                     const Json& notification_)
    : wxDialog(parent, wxID_ANY, "Post Details", wxDefaultPosition, wxSize(650, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      status(status_),
      display_status(shown_post(status_)),
      notification(notification_.is_object() ? notification_ : Json()),
      ids_(ids),
      timeline_(services_of<TimelineWindowServices>(parent)),
      commands_(services_of<PostCommandServices>(parent)),
      liveness_(std::make_shared<Liveness>(Liveness{this})) {
    // Both answers are needed before the buttons are listed, as they decide which follow buttons
    // there are.
    following_author = commands_.is_following_author(display_status);
    is_own_author = commands_.is_own_status(display_status);

    shell::Form form(this);
    post_text_ = form.multiline("Post", build_post_text(), 200, wxTE_READONLY, 1);
    info_text_ = form.multiline("Post information", build_info_text(), 120, wxTE_READONLY);
    const std::string target = target_account_label();
    std::vector<shell::ButtonSpec> specs;
    const auto spec = [](int id, const std::string& label) {
        return shell::ButtonSpec{id, label, without_ampersand(label)};
    };
    if (!is_own_author) {
        // When the state is not known, following_author differs from true and from false, so both
        // buttons appear. A known state gives one of them, and the user's own post gets neither.
        if (following_author != true) specs.push_back(spec(wxID_UP, "&Follow " + target));
        if (following_author != false) specs.push_back(spec(wxID_DOWN, "&Unfollow " + target));
    }
    specs.push_back(
        spec(ids_[CommandId::ID_PROFILE], is_own_author ? "Edit &Profile" : "Read &Profile"));
    specs.push_back(spec(ids_[CommandId::ID_MENTION], "&Mention"));
    const bool boosted = is_boosted(display_status);
    // The id names what a press will do next, so a post already boosted starts with ID_UNBOOST.
    // restate later changes id and label together to keep this so.
    specs.push_back(spec(boosted ? ids_[CommandId::ID_UNBOOST] : ids_[CommandId::ID_BOOST],
                         boosted ? "Remove &Boost" : "&Boost"));
    const bool favourited = is_favourited(display_status);
    specs.push_back(
        spec(favourited ? ids_[CommandId::ID_UNFAVOURITE] : ids_[CommandId::ID_FAVOURITE],
             favourited ? "Unfavourite" : "Favourite"));
    const bool bookmarked = is_bookmarked(display_status);
    specs.push_back(spec(bookmarked ? ids_[CommandId::ID_UNBOOKMARK] : ids_[CommandId::ID_BOOKMARK],
                         bookmarked ? "Remove Boo&kmark" : "Boo&kmark"));
    // "&Vote": Alt+P already reaches the profile button.
    specs.push_back(spec(ids_[CommandId::ID_VOTE_POLL], "&Vote in Poll"));
    specs.push_back(spec(ids_[CommandId::ID_CHATGPT_TEXT_TOOLS], "ChatGPT &Text Tools"));
    specs.push_back(spec(ids_[CommandId::ID_TRANSLATE_TEXT], "Translate T&ext"));
    specs.push_back(spec(wxID_OPEN, "&Open Web"));
    specs.push_back(spec(wxID_CLOSE, "&Close"));
    const auto buttons = form.buttons(specs, shell::ButtonRow::Wrap);
    // Buttons are picked out by id and not by place in the row, since the follow buttons may be
    // missing. boost_, favourite_ and bookmark_ accept either of their two ids, because the post's
    // state at opening chose which one was used.
    for (wxButton* button : buttons) {
        const int id = button->GetId();
        const auto is = [&](CommandId command) { return id == ids_[command]; };
        if (id == wxID_UP) follow_ = button;
        if (id == wxID_DOWN) unfollow_ = button;
        if (is(CommandId::ID_BOOST) || is(CommandId::ID_UNBOOST)) boost_ = button;
        if (is(CommandId::ID_FAVOURITE) || is(CommandId::ID_UNFAVOURITE)) favourite_ = button;
        if (is(CommandId::ID_BOOKMARK) || is(CommandId::ID_UNBOOKMARK)) bookmark_ = button;
        if (id == wxID_CLOSE) {
            button->SetDefault();
            button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); });
        }
        if (is(CommandId::ID_CHATGPT_TEXT_TOOLS))
            button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { run_text_tools(); });
        if (is(CommandId::ID_TRANSLATE_TEXT))
            button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { run_translate(); });
    }
    form.finish();
    // Turns off wxDialog's own answer to Escape. The key handler below takes the key to on_close
    // instead, so that closed is set and the sound played.
    SetEscapeId(wxID_NONE);
    // The dialog's own keys, caught before the read-only fields take them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool ctrl_shift = event.ControlDown() && event.ShiftDown() && !event.AltDown();
        if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
            on_close();
        } else if (ctrl_shift && (key == 'T' || key == 't')) {
            run_text_tools();
        } else if (is_translate_text_key(event)) {
            run_translate();
        } else {
            // Without this the arrows, Tab and all other keys would stop here, and the text could
            // not be read.
            event.Skip();
        }
    });
    // Closing the window itself takes the same path as Escape and the Close button.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    bind_dialog_where_am_i(
        this, [this] { where_am_i(); }, [this] { return context_help(); });
    SetSize(650, 520);
    CentreOnParent();
    focus_when_shown(this, post_text_);
}

// Emptied explicitly, so that whoever still holds a share of Liveness finds null there and not a
// destroyed dialog.
PostDetailsDialog::~PostDetailsDialog() { liveness_->dialog = nullptr; }

// Makes a callback that may be called late and from another thread. It holds only a weak link, so
// it does not keep the dialog's Liveness alive, and lines that come after the dialog are dropped.
std::function<void(std::vector<std::string>)> PostDetailsDialog::reaction_lines_sink() {
    std::weak_ptr<Liveness> weak = liveness_;
    return [weak](std::vector<std::string> lines) {
        const auto apply = [weak, lines = std::move(lines)] {
            // Looked up when the work runs on the UI thread, not when the lines arrive. A test
            // made on the worker could pass and the dialog still be gone before the posted task
            // runs.
            const auto alive = weak.lock();
            if (alive && alive->dialog) alive->dialog->set_reaction_account_lines(lines);
        };
        // On the UI thread (a worker's result) at once; from another thread by a post.
        if (wxIsMainThread())
            apply();
        else
            shell::ui_scheduler().post(apply);
    };
}

// For a boost this is the author of the boosted post, not the account that boosted it.
std::string PostDetailsDialog::target_account_id() const {
    return text_of(account_of(display_status), "id");
}

// Prefers the acct, unlike account_name, which takes the display name first. "user" keeps a label
// such as "Follow user" whole when both are missing.
std::string PostDetailsDialog::target_account_label() const {
    const Json& account = account_of(display_status);
    const std::string acct = base::trim(text_of(account, "acct"));
    if (!acct.empty()) return "@" + acct;
    const std::string name = base::trim(text_of(account, "display_name"));
    return name.empty() ? "user" : name;
}

std::string PostDetailsDialog::format_post_body(const Json& post) const {
    std::string text = base::trim(timeline_.formatted_post_text(post, false, true));
    const std::string warning = base::trim(text_of(post, "spoiler_text"));
    // The formatted text may already begin with the warning; this test keeps it from being read
    // twice. With no other text the warning stands alone, without blank lines after it.
    if (!warning.empty() && base::casefold(text).rfind("content warning:", 0) != 0)
        text = base::trim("Content warning: " + warning + (text.empty() ? "" : "\r\n\r\n" + text));
    // A null poll is harmless here, as format_poll_text gives "" for anything but an object.
    const std::string poll = post.is_object() && post.contains("poll")
                                 ? format_poll_text(post["poll"], timeline_)
                                 : std::string();
    // For a post that has a poll but no text, the trim takes away the blank lines in front.
    if (!poll.empty()) text = base::trim(text + "\r\n\r\n" + poll);
    return text;
}

std::string PostDetailsDialog::build_post_text() const {
    std::string first;
    std::string body;
    // The constructor keeps a notification only if it is an object, so this asks whether there is
    // one. It comes before the boost test because the heading must name the account that caused
    // the notification, who need not be the author.
    if (notification.is_object()) {
        const std::string actor = account_name(account_of(notification));
        const std::string author = account_name(account_of(status));
        const std::string type = text_of(notification, "type");
        if (type == "reblog") {
            first = actor + " boosted " + author;
        } else if (type == "favourite") {
            first = actor + " favourited " + author;
        } else if (type == "mention") {
            first = actor;
        } else {
            // Types without a phrase of their own use the server's word: "follow_request" is read
            // as "follow request" between the two names.
            std::string words = type;
            for (char& c : words)
                if (c == '_') c = ' ';
            first = base::trim(actor + " " + words + " " + author);
        }
        body = format_post_body(status);
    } else if (has_reblog(status)) {
        first = account_name(account_of(status)) + " boosted " +
                account_name(account_of(status["reblog"]));
        body = format_post_body(status["reblog"]);
    } else {
        first = account_name(account_of(status));
        body = format_post_body(status);
    }
    return timeline_.apply_nicknames(first + CRLF + CRLF + body);
}

std::string PostDetailsDialog::mentioned_accounts_text(const Json& post) const {
    if (!post.is_object() || !post.contains("mentions") || !post["mentions"].is_array()) return "";
    std::vector<std::string> labels;
    std::set<std::string> seen;
    for (const Json& mention : post["mentions"]) {
        if (!mention.is_object()) continue;
        std::string acct = base::trim(text_of(mention, "acct"));
        if (acct.empty()) acct = base::trim(text_of(mention, "username"));
        // Compared without regard to case, so "Sam" and "sam" are one account and the first entry
        // supplies the label. An entry with neither acct nor username is left out.
        if (acct.empty() || !seen.insert(base::casefold(acct)).second) continue;
        const std::string name = base::trim(text_of(mention, "display_name"));
        labels.push_back(name.empty() ? "@" + acct : name + ", @" + acct);
    }
    if (labels.empty()) return "";
    // A single account stays on the heading's line; several go below it, one to a line.
    if (labels.size() == 1) return timeline_.apply_nicknames("Mentioned: " + labels.front());
    return timeline_.apply_nicknames("Mentioned:" + std::string(CRLF) + join(labels));
}

std::string PostDetailsDialog::build_info_text() const {
    // For a boost the lines describe the boosted post, except "Boosted by" and those about the
    // notification, which come from the outer objects.
    const Json& post = shown_post(status);
    const Json& author = account_of(post);
    const auto count = [&](const char* key) {
        return std::to_string(post.is_object() ? base::json_int(post, key) : 0);
    };
    const std::string created = text_of(post, "created_at");
    std::vector<std::string> lines{"Published: " +
                                   (created.empty() ? "" : timeline_.format_status_date(created))};
    if (notification.is_object()) {
        lines.push_back("Notification from: " + account_name(account_of(notification)));
        lines.push_back("Notification type: " + text_of(notification, "type"));
    }
    if (has_reblog(status)) lines.push_back("Boosted by: " + account_name(account_of(status)));
    lines.push_back("Author: " + account_name(author));
    lines.push_back("Username: @" + text_of(author, "acct"));
    if (const std::string warning = base::trim(text_of(post, "spoiler_text")); !warning.empty())
        lines.push_back("Content warning: " + warning);
    if (const std::string mentioned = mentioned_accounts_text(post); !mentioned.empty())
        lines.push_back(mentioned);
    lines.push_back("Client: " + timeline_.status_client(post));
    lines.push_back("Boosts: " + count("reblogs_count"));
    lines.push_back("Favourites: " + count("favourites_count"));
    lines.push_back("Replies: " + count("replies_count"));
    lines.push_back("Boosted by me: " + yes_no(is_boosted(post)));
    lines.push_back("Favourited by me: " + yes_no(is_favourited(post)));
    lines.push_back("Bookmarked by me: " + yes_no(is_bookmarked(post)));
    lines.push_back("Visibility: " + text_of(post, "visibility"));
    lines.push_back("URL: " + text_of(post, "url"));
    std::string text = join(lines);
    if (!reaction_account_lines.empty()) {
        // join leaves no break at the end, so two are needed to set the names off with a blank
        // line.
        text += std::string(CRLF) + CRLF;
        text += join(reaction_account_lines);
        text += CRLF;
    }
    return text;
}

void PostDetailsDialog::refresh_info() {
    // ChangeValue, unlike SetValue, sends no text event, so a refresh is not taken for typing.
    if (info_text_) info_text_->ChangeValue(wx(build_info_text()));
}

void PostDetailsDialog::set_reaction_account_lines(const std::vector<std::string>& lines) {
    // The window can outlast on_close for a moment; names arriving then change nothing.
    if (closed) return;
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!base::trim(line).empty()) kept.push_back(line);
    // An empty answer leaves the names already shown in place instead of wiping them.
    if (kept.empty()) return;
    reaction_account_lines = std::move(kept);
    refresh_info();
}

// Changes id, label and accessible name together, since the id tells which command a press stands
// for and the name is what a screen reader reads. A null button is accepted, as the follow buttons
// may not have been made.
void PostDetailsDialog::restate(wxButton* button, int id, const std::string& label) {
    if (!button) return;
    button->SetId(id);
    button->SetLabel(wx(label));
    platform::set_accessible_name(button, without_ampersand(label));
}

void PostDetailsDialog::set_following_state(bool following) {
    following_author = following;
    // One button serves both directions from here on. Its id stays as made, wxID_UP or wxID_DOWN,
    // and just the words change, so the id does not tell what a press means; following_author
    // does.
    wxButton* active = follow_ ? follow_ : unfollow_;
    const std::string target = target_account_label();
    restate(active, active ? active->GetId() : 0, (following ? "&Unfollow " : "&Follow ") + target);
    // Both exist only if the state was unknown at opening. Now that it is known, the second would
    // contradict the first.
    if (follow_ && unfollow_) unfollow_->Disable();
    // The new label differs in width, so the row is laid out again.
    Layout();
}

void PostDetailsDialog::set_boosted_state(bool boosted) {
    // Written before refresh_info, which rebuilds the text from the JSON. The text is read through
    // status, so display_status has to refer into it for the change to show. Setting true needs
    // this one key, since is_boosted accepts either source; setting false has to clear the viewer
    // entry as well.
    if (display_status.is_object()) display_status["reblogged"] = boosted;
    if (!boosted) clear_viewer_entries(display_status, {"repost"});
    refresh_info();
    restate(boost_, boosted ? ids_[CommandId::ID_UNBOOST] : ids_[CommandId::ID_BOOST],
            boosted ? "Remove &Boost" : "&Boost");
}

void PostDetailsDialog::set_favourited_state(bool favourited) {
    if (display_status.is_object()) {
        // The viewer's "like" is left alone when the state becomes true, because either of these
        // two flags is enough for is_favourited.
        display_status["favourited"] = favourited;
        display_status["favorited"] = favourited;
    }
    if (!favourited) clear_viewer_entries(display_status, {"like"});
    refresh_info();
    restate(favourite_,
            favourited ? ids_[CommandId::ID_UNFAVOURITE] : ids_[CommandId::ID_FAVOURITE],
            favourited ? "Unfavourite" : "Favourite");
}

void PostDetailsDialog::set_bookmarked_state(bool bookmarked) {
    if (display_status.is_object()) display_status["bookmarked"] = bookmarked;
    // A remaining entry under either name would make the refreshed text say "Bookmarked by me:
    // Yes".
    if (!bookmarked) clear_viewer_entries(display_status, {"bookmark", "bookmarked"});
    refresh_info();
    restate(bookmark_, bookmarked ? ids_[CommandId::ID_UNBOOKMARK] : ids_[CommandId::ID_BOOKMARK],
            bookmarked ? "Remove Boo&kmark" : "Boo&kmark");
}

void PostDetailsDialog::on_close() {
    // Set before the dialog ends, so that set_reaction_account_lines ignores names that arrive
    // while it is closing.
    closed = true;
    timeline_.play_sound_event("close");
    shell::end_dialog(this, wxID_CLOSE);
}

// Takes the focus at once and posts a second request for later, after the work now under way has
// returned.
void PostDetailsDialog::refocus_post_text() {
    if (!post_text_) return;
    post_text_->SetFocus();
    shell::ui_scheduler().post(shell::focus_unless_moved(post_text_));
}

// Serves both the button and Ctrl+Shift+T. The callback brings the focus to the post text even
// when it was on the button before.
void PostDetailsDialog::run_text_tools() {
    run_chatgpt_text_tools_for_control(this, post_text_, false, [this] { refocus_post_text(); });
}

void PostDetailsDialog::run_translate() {
    run_translate_text_for_control(this, post_text_, false, [this] { refocus_post_text(); });
}

void PostDetailsDialog::where_am_i() {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == post_text_ || focus == info_text_) {
        // The cast is sound because the focus has just been compared with the two text fields.
        const auto* field = static_cast<wxTextCtrl*>(focus);
        const std::size_t length = field->GetValue().length();
        speaker().speak(std::string("Post Details, ") +
                        (focus == post_text_ ? "Post" : "Post information") + ", " +
                        std::to_string(length) + " characters");
        return;
    }
    // Buttons and a missing focus are left to the answer shared with other dialogs.
    speak_dialog_where_am_i(this);
}

std::string PostDetailsDialog::context_help() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == post_text_)
        return "This is the post text in Post Details. It is read-only: you can move through it "
               "and select text, but not change it.\n\nChatGPT Text Tools (Ctrl+Shift+T) and "
               "Translate Text (Ctrl+Shift+E) work on the selection, or on the whole post, "
               "without changing it.\n\nEscape closes Post Details.";
    if (focus == info_text_)
        return "This is the post information in Post Details. Its lines tell when the post was "
               "published, who wrote it and with which client, how often it was boosted, "
               "favourited and replied to, whether you have boosted, favourited or bookmarked "
               "it, its visibility and its address.\n\nVisibility public: anyone can see it on "
               "public timelines. Unlisted: anyone can see it, but it stays off public "
               "timelines. Private: only followers see it. Direct: only the mentioned accounts "
               "see it.\n\nThe names of the accounts that boosted or favourited the post are "
               "listed at the end when the server returns them.\n\nEscape closes Post Details.";
    // FindFocus looks at the whole application, so the button must also be shown to belong to this
    // dialog. The const_cast merely fits the helper's parameter.
    if (auto* button = dynamic_cast<wxButton*>(focus);
        button && window_contains(const_cast<PostDetailsDialog*>(this), button)) {
        // Read from the button as it is now, so after a boost the help speaks of "Remove Boost".
        const std::string label = without_ampersand(button->GetLabel().utf8_string());
        const std::string name = focused_control_name(const_cast<PostDetailsDialog*>(this));
        return "This is the " + label + " button in Post Details.\n\n" +
               post_details_button_sentence(name) + "\n\nEscape closes Post Details.";
    }
    // Reached for other controls and also without a focus, since dynamic_cast of a null pointer
    // gives null.
    return "Post Details shows the whole post and its information. Read the post in the first "
           "field, Tab to the post information, and Tab again to move through the actions: "
           "follow, profile, mention, boost, favourite, bookmark, poll voting, ChatGPT Text "
           "Tools, translation, opening the post on the web and closing.\n\nEscape closes Post "
           "Details.";
}

}  // namespace quilmo::social
