/*
 * Builds the profile editor dialog, in a Mastodon and a Bluesky form, from an account's JSON
 * record, and turns the edited controls back into a JSON update. The constructor fixes the limits
 * and creates the tabs. Save then runs save_problems over the controls, and the dialog ends with
 * wxID_OK only when that list is empty. get_profile_update reads the same controls, so it must be
 * called while the dialog still exists, and send_profile_update passes its result to the network
 * client. The bluesky_ flag decides which controls exist, and for Bluesky the Mastodon-only
 * pointers stay null and the option and field lists stay empty.
 */
#include "social/settings/profile_editors.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "social/core/constants.h"
#include "social/core/help_texts.h"
#include "social/core/network_client.h"
#include "social/core/post_html.h"
#include "social/posting/compose_rules.h"
#include "social/posting/profile_dialog.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/variant.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
using shell::wx;
namespace fs = std::filesystem;

namespace {

// One check box of the Options tab. The key does double duty: it names the flag read from the
// account record and the entry written to the ProfileUpdate, so changing it alters both.
// when_missing is the state shown when the record has no usable boolean.
struct OptionBox {
    const char* label;
    const char* key;
    const char* explanation;  // the entry of the profile-option explanations
    bool when_missing;
};

// In tab order.
const OptionBox OPTION_BOXES[] = {
    {"Approve follow requests", "locked", "Manually approve follow requests", false},
    {"This account is a bot", "bot", "This is a bot account", false},
    {"List this account in profile directories", "discoverable", "Suggest this account to others",
     false},
    {"Hide follows and followers", "hide_collections", "Hide follows and followers", false},
    {"Allow public search engines to index this profile and public posts", "indexable",
     "Allow public posts to be indexed", false},
    {"Show Featured tab on profile", "show_featured", "Show Featured tab on profile", true},
    {"Mark posts as sensitive by default", "sensitive", "Mark media as sensitive by default",
     false},
};

// Pairs of shown label and stored value. A row's position is also its index in the wxChoice, and
// the first row is the fallback for an unknown value or no selection, so reordering the rows
// changes the default.
const std::vector<std::pair<std::string, std::string>> PRIVACY_CHOICES = {
    {"Public", "public"}, {"Unlisted", "unlisted"}, {"Followers only", "private"}};
const std::vector<std::pair<std::string, std::string>> QUOTE_CHOICES = {
    {"Everyone", "public"}, {"Followers only", "followers"}, {"No one", "nobody"}};

const char* MASTODON_WILDCARD =
    "Image files (*.jpg;*.jpeg;*.png;*.gif;*.webp)|*.jpg;*.jpeg;*.png;*.gif;*.webp|All files "
    "(*.*)|*.*";
// The "All files" entry lets the user pick a file of another type, and the path can also be typed
// by hand, so save_problems checks the extension again.
const char* BLUESKY_WILDCARD =
    "Image files (*.jpg;*.jpeg;*.png)|*.jpg;*.jpeg;*.png|All files (*.*)|*.*";

// Gives an empty string for a non-object, a missing key, a null or any non-string value, so
// callers can read a partial record without checks. A numeric 42 therefore reads as empty, not as
// "42".
std::string editor_text(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool editor_flag(const Json& object, const char* key, bool when_missing) {
    if (!object.is_object()) return when_missing;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return when_missing;
    return it->is_boolean() ? it->get<bool>() : when_missing;
}

// Returns a reference into `account`, so the record must outlive its use. The fallback is static
// because a reference to a local object would dangle after the return.
const Json& editor_source(const Json& account) {
    static const Json empty = Json::object();
    if (!account.is_object()) return empty;
    const auto it = account.find("source");
    return it != account.end() && it->is_object() ? *it : empty;
}

std::string value_of(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// Lengths are counted in code points: an emoji outside the BMP counts once.
long long length_of(const std::string& text) {
    // Both the counts in the title and the limit checks go through here, so they agree on what one
    // character is.
    return static_cast<long long>(code_point_count(text));
}

std::vector<std::string> labels_of(const std::vector<std::pair<std::string, std::string>>& table) {
    std::vector<std::string> out;
    for (const auto& [label, value] : table) out.push_back(label);
    return out;
}

int choice_index(const std::vector<std::pair<std::string, std::string>>& table,
                 const std::string& value) {
    // The result is used directly as the choice's selection. An empty or unrecognised value falls
    // through to row 0, so the control starts with an entry selected.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].second == value) return static_cast<int>(i);
    return 0;
}

std::string choice_value(const std::vector<std::pair<std::string, std::string>>& table,
                         const wxChoice* choice) {
    const int at = choice->GetSelection();
    // Without a selection the first row's value is used, which also keeps wxNOT_FOUND (-1) from
    // being converted to a huge index.
    return table[at == wxNOT_FOUND ? 0 : std::size_t(at)].second;
}

std::string lower_extension(const std::string& path) {
    // Lower-cased so that "photo.PNG" passes the comparison with ".png" in save_problems.
    return base::to_lower_unicode(fs::path(path).extension().string());
}

std::string join_crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

bool is_name_char(char c) {
    // ASCII only, and tested without the locale-dependent character functions. The first character
    // that fails this test ends a $NAME without braces.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

ProfileLimits profile_limits(const Json& limits) {
    ProfileLimits out;
    // A missing, non-numeric or 0 entry gives the fallback, as does any entry when `limits` is not
    // an object, which is how a null record yields all the defaults.
    const auto read = [&](const char* key, long long fallback) {
        if (!limits.is_object()) return fallback;
        const auto it = limits.find(key);
        if (it == limits.end() || !it->is_number()) return fallback;
        const long long value = it->get<long long>();
        return value == 0 ? fallback : value;
    };
    out.display_name = read("max_display_name_length", 30);
    out.note = read("max_note_length", 500);
    // The fallback is applied before the clamp: 25 becomes 10 and -3 becomes 0, but 0 itself
    // becomes 4. The upper bound caps how many rows the Fields tab has to hold.
    out.fields = static_cast<int>(std::clamp(read("max_fields", 4), 0LL, 10LL));
    out.field_name = read("max_field_name_length", 255);
    out.field_value = read("max_field_value_length", 255);
    return out;
}

std::string clean_image_path(std::string_view typed) {
    // Whitespace goes first, since a space outside a quote would hide the quote from the loops
    // below. Spaces inside the quotes are kept.
    std::string path = base::python_strip(typed);
    while (!path.empty() && path.front() == '"') path.erase(0, 1);
    while (!path.empty() && path.back() == '"') path.pop_back();
    std::string out;
    // A single pass from left to right in which each round either replaces a whole variable or
    // copies one byte. A failed lookup copies only the opening sign, so the text after it is tried
    // again: with HOME set and no variable named "_", "a%_%HOME%" keeps "a%_" and then expands
    // %HOME%, although its first percent sign was already tried as the end of a name.
    for (std::size_t i = 0; i < path.size();) {
        const char c = path[i];
        if (c == '%') {
            const std::size_t end = path.find('%', i + 1);
            // Requires at least one character between the signs, so "%%" is never looked up as an
            // empty name and is copied as it stands.
            if (end != std::string::npos && end > i + 1) {
                const std::string name = path.substr(i + 1, end - i - 1);
                if (const char* value = std::getenv(name.c_str())) {
                    // The value goes straight to the output and `i` moves past the closing sign,
                    // so a variable reference inside the value is not expanded in turn.
                    out += value;
                    i = end + 1;
                    continue;
                }
            }
        } else if (c == '$' && i + 1 < path.size()) {
            std::string name;
            std::size_t end = i + 1;
            if (path[end] == '{') {
                // Without a closing brace `name` stays empty, the lookup below is skipped and the
                // "$" is copied literally. With one, `end` moves past the brace so that the brace
                // is not copied after the value.
                const std::size_t close = path.find('}', end);
                if (close != std::string::npos) {
                    name = path.substr(end + 1, close - end - 1);
                    end = close + 1;
                }
            } else {
                while (end < path.size() && is_name_char(path[end])) ++end;
                name = path.substr(i + 1, end - i - 1);
            }
            if (!name.empty())
                if (const char* value = std::getenv(name.c_str())) {
                    out += value;
                    i = end;
                    continue;
                }
        }
        out += c;
        ++i;
    }
    return out;
}

// The base constructor's body reads bluesky_, dialog_name_ and limits_, which are initialised in
// their declaration order. For Bluesky the `limits` argument is ignored and the field limits are
// 0, as no field rows are created.
ProfileEditorDialog::ProfileEditorDialog(wxWindow* parent, const Json& account, const Json& limits,
                                         bool bluesky)
    : wxDialog(parent, wxID_ANY, bluesky ? "Edit Bluesky Profile" : "Edit Profile",
               wxDefaultPosition, bluesky ? wxSize(640, 460) : wxSize(680, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      bluesky_(bluesky),
      dialog_name_(bluesky ? "Edit Bluesky Profile" : "Edit Profile"),
      limits_(bluesky ? ProfileLimits{BLUESKY_DISPLAY_NAME_LIMIT, BLUESKY_NOTE_LIMIT, 0, 0, 0}
                      : profile_limits(limits)) {
    const Json& source = editor_source(account);
    shell::Form form(this);
    notebook_ = new wxNotebook(form.panel(), wxID_ANY);
    form.add(notebook_, dialog_name_, 1);
    {
        shell::Form page = form.page(notebook_, "Text");
        details_ = page.multiline("Profile details",
                                  join_crlf_lines(profile_summary_lines(account, false)), 110,
                                  wxTE_READONLY);
        name_ = page.text("Display name", editor_text(account, "display_name"));
        // A Mastodon record carries the note as plain text in `source`, while the account's own
        // `note` is HTML. The editable form is preferred, and the other is put through
        // strip_inline_quote_text only when the first is empty or the account is a Bluesky one.
        std::string note = bluesky ? "" : editor_text(source, "note");
        if (note.empty()) note = strip_inline_quote_text(editor_text(account, "note"), false);
        note_ = page.multiline("Profile text", note, 100, 0, 1);
        page.finish();
    }
    {
        shell::Form page = form.page(notebook_, "Images");
        const std::string second = bluesky ? "banner" : "header";
        const shell::PathRow avatar =
            page.path_row("Avatar image", "", "&Browse", "Browse avatar image");
        // The mnemonics differ, B for the avatar and R here, because both buttons sit on the same
        // tab and a shared letter would be ambiguous.
        const shell::PathRow other = page.path_row(bluesky ? "Banner image" : "Header image", "",
                                                   "B&rowse", "Browse " + second + " image");
        avatar_ = avatar.text;
        second_image_ = other.text;
        avatar_browse_ = avatar.browse;
        second_browse_ = other.browse;
        avatar.browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            browse_image(avatar_, "Choose avatar image");
        });
        // `second` is captured by value because the handler runs long after the constructor's
        // local string is gone.
        other.browse->Bind(wxEVT_BUTTON, [this, second](wxCommandEvent&) {
            browse_image(second_image_, "Choose " + second + " image");
        });
        if (bluesky)
            page.note("Bluesky accepts PNG and JPEG images up to 1 MB for avatar and banner.");
        page.finish();
    }
    // Everything in this block is Mastodon only. Code that touches privacy_, quote_policy_ or
    // language_ must first check bluesky_ or test the pointer for null.
    if (!bluesky) {
        shell::Form page = form.page(notebook_, "Options");
        for (const OptionBox& option : OPTION_BOXES) {
            // The sensitive default is stored in the record's `source` object, while the other
            // flags are read from the account itself.
            const Json& holder = std::string(option.key) == "sensitive" ? source : account;
            options_.emplace_back(
                page.check(option.label, editor_flag(holder, option.key, option.when_missing)),
                option.key);
        }
        privacy_ = page.choice("Default post privacy", labels_of(PRIVACY_CHOICES),
                               choice_index(PRIVACY_CHOICES, editor_text(source, "privacy")));
        quote_policy_ =
            page.choice("Who can quote my public posts", labels_of(QUOTE_CHOICES),
                        choice_index(QUOTE_CHOICES, editor_text(source, "quote_policy")));
        language_ = page.text("Default language", editor_text(source, "language"));
        page.finish();

        shell::Form fields = form.page(notebook_, "Fields");
        const Json none = Json::array();
        const auto stored = account.is_object() ? account.find("fields") : account.end();
        // Both arms are const Json objects, so the reference binds without a copy. `none` is a
        // named local for that reason: it has to live as long as `list` is used.
        const Json& list =
            account.is_object() && stored != account.end() && stored->is_array() ? *stored : none;
        if (limits_.fields > 0) {
            shell::FormGrid grid = fields.grid();
            for (int row = 0; row < limits_.fields; ++row) {
                // Rows past the end of the stored list, and entries that are not objects, start
                // empty. With a limit of 4 and 2 stored fields, rows 3 and 4 are blank and ready
                // for typing.
                const Json entry =
                    std::size_t(row) < list.size() && list[std::size_t(row)].is_object()
                        ? list[std::size_t(row)]
                        : Json::object();
                const std::string n = std::to_string(row + 1);
                // Name and value side by side: ten rows fit the tab.
                shell::FormLine line = grid.line("Field " + n);
                wxTextCtrl* name = line.text("Field " + n + " name", editor_text(entry, "name"));
                wxTextCtrl* value =
                    line.text("Field " + n + " value",
                              strip_inline_quote_text(editor_text(entry, "value"), false));
                field_rows_.emplace_back(name, value);
            }
        }
        fields.finish();
    }
    const auto buttons = form.buttons({{wxID_SAVE, "&Save", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
    // The handler does not skip the event, so wxDialog's own handling of the affirmative button
    // does not run and cannot close the dialog before the checks have passed.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
    SetAffirmativeId(wxID_SAVE);
    form.finish([this] { return context_help_text(); }, quilmo_social_variant().context_help);
    // Bound only now that both fields exist, because update_title reads both whichever one
    // changed. Skip lets the event go on to other handlers.
    for (wxTextCtrl* field : {name_, note_})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            update_title();
            event.Skip();
        });
    // Ctrl+Tab and Ctrl+Shift+Tab change tabs from any control.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Returning without Skip consumes the key, so it does not also move the focus as an
        // ordinary Tab would. AdvanceSelection wraps round at either end, and combinations with
        // Alt are left alone.
        if (event.GetKeyCode() == WXK_TAB && event.ControlDown() && !event.AltDown()) {
            notebook_->AdvanceSelection(!event.ShiftDown());
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    update_title();
    // Set before CentreOnParent, which works from the current size.
    SetSize(bluesky ? wxSize(640, 460) : wxSize(680, 560));
    CentreOnParent();
    focus_when_shown(this, name_);
}

// Counts the text as typed, before trimming, just as save_problems does, so a count above its
// limit in the title means that Save will object. A five-letter name and an empty text give "Edit
// Profile - name 5 of 30, text 0 of 500" with the default limits.
void ProfileEditorDialog::update_title() {
    const std::string counts = " - name " + std::to_string(length_of(value_of(name_))) + " of " +
                               std::to_string(limits_.display_name) + ", text " +
                               std::to_string(length_of(value_of(note_))) + " of " +
                               std::to_string(limits_.note);
    SetTitle(wx(dialog_name_ + counts));
}

void ProfileEditorDialog::browse_image(wxTextCtrl* target, const std::string& title) {
    shell::FileRequest request;
    request.title = title;
    request.wildcard = bluesky_ ? BLUESKY_WILDCARD : MASTODON_WILDCARD;
    // Cancelling the chooser returns nothing and leaves the typed path untouched.
    if (const auto chosen = shell::choose_open_file(this, request)) target->SetValue(wx(*chosen));
}

std::vector<std::string> ProfileEditorDialog::save_problems() const {
    std::vector<std::string> problems;
    // The limit itself is allowed: with a limit of 30, 30 characters pass and 31 are reported.
    const auto too_long = [&](const std::string& what, const wxTextCtrl* field, long long limit) {
        if (length_of(value_of(field)) > limit)
            problems.push_back(what + " is longer than " + std::to_string(limit) + " characters.");
    };
    too_long("Display name", name_, limits_.display_name);
    too_long("Profile text", note_, limits_.note);
    // For Bluesky field_rows_ is empty, so the zero field limits are never compared with anything.
    for (std::size_t row = 0; row < field_rows_.size(); ++row) {
        const std::string n = "Field " + std::to_string(row + 1);
        too_long(n + " name", field_rows_[row].first, limits_.field_name);
        too_long(n + " value", field_rows_[row].second, limits_.field_value);
    }
    const std::pair<const char*, const wxTextCtrl*> images[] = {
        {"Avatar image", avatar_}, {bluesky_ ? "Banner image" : "Header image", second_image_}};
    for (const auto& [label, field] : images) {
        // Cleaned in the same way as in get_profile_update, so the path checked here is the form
        // that will be sent. An empty path means that the current image is kept, and is no
        // problem.
        const std::string path = clean_image_path(value_of(field));
        if (path.empty()) continue;
        std::error_code error;
        // The error_code overload reports a failed lookup as false instead of throwing, so a path
        // that cannot be examined is also listed as not found.
        if (!fs::exists(path, error)) {
            problems.push_back(std::string(label) + " could not be found.");
            continue;
        }
        if (!bluesky_) continue;
        const std::string extension = lower_extension(path);
        // No `continue` follows, so one image can be reported for both its type and its size. The
        // type is judged by the file name alone.
        if (extension != ".jpg" && extension != ".jpeg" && extension != ".png")
            problems.push_back(std::string(label) + " must be a PNG or JPEG file.");
        const auto size = fs::file_size(path, error);
        // A file of exactly 1048576 bytes passes. If the size cannot be read, no size problem is
        // added.
        if (!error && size > std::uintmax_t(BLUESKY_IMAGE_LIMIT))
            problems.push_back(std::string(label) + " must be 1 MB or smaller.");
    }
    return problems;
}

void ProfileEditorDialog::on_save() {
    const std::vector<std::string> problems = save_problems();
    if (problems.empty()) {
        // The result is wxID_OK although the button's id is wxID_SAVE, so callers compare with
        // wxID_OK. With problems the dialog stays open and keeps what was typed.
        shell::end_dialog(this, wxID_OK);
        return;
    }
    shell::show_error_box(this, join_crlf_lines(problems), "QuilmoSocial");
}

// The keys depend on the editor: both give display_name, note and avatar_path, then Bluesky adds
// banner_path, while Mastodon adds header_path, the option keys, privacy, quote_policy, language
// and fields. The early return for Bluesky is needed because the controls read after it were never
// created. Nothing is validated here, so call it after Save has succeeded.
ProfileUpdate ProfileEditorDialog::get_profile_update() const {
    ProfileUpdate update = ProfileUpdate::object();
    update["display_name"] = base::python_strip(value_of(name_));
    update["note"] = base::python_strip(value_of(note_));
    update["avatar_path"] = clean_image_path(value_of(avatar_));
    if (bluesky_) {
        update["banner_path"] = clean_image_path(value_of(second_image_));
        return update;
    }
    update["header_path"] = clean_image_path(value_of(second_image_));
    for (const auto& [box, key] : options_) update[key] = box->GetValue();
    update["privacy"] = choice_value(PRIVACY_CHOICES, privacy_);
    update["quote_policy"] = choice_value(QUOTE_CHOICES, quote_policy_);
    update["language"] = base::python_strip(value_of(language_));
    Json fields = Json::array();
    // Every row is sent, blank ones included, as a pair of empty strings, so a field the user
    // cleared is still present in the update at its own position.
    for (const auto& [name, value] : field_rows_)
        fields.push_back(Json{{"name", base::python_strip(value_of(name))},
                              {"value", base::python_strip(value_of(value))}});
    update["fields"] = fields;
    return update;
}

// Finds the page that holds the control and returns its label, so the help text follows the tab
// titles set in the constructor. A control outside the pages gives an empty string.
std::string ProfileEditorDialog::tab_of(wxWindow* control) const {
    for (std::size_t page = 0; page < notebook_->GetPageCount(); ++page)
        if (window_contains(notebook_->GetPage(page), control))
            return notebook_->GetPageText(page).utf8_string();
    return "";
}

// Tests the focused control from the most specific case to the most general, and the first match
// returns. The order matters for buttons: the Browse buttons and the option boxes have their own
// texts and must come before the general button branch. The tab's own help is the last resort.
std::string ProfileEditorDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    const std::string in = " in " + dialog_name_ + ".";
    const auto on_tab = [&](const std::string& what, wxWindow* control) {
        return "This is the " + what + " on the " + tab_of(control) + " tab" + in;
    };
    // The null test on `control` lets the Mastodon-only checks below run in the Bluesky editor,
    // where those pointers are null and simply never match.
    const auto inside = [&](wxWindow* control) {
        return focus && control && window_contains(control, focus);
    };
    if (inside(details_))
        return on_tab("Profile details field", details_) +
               " It is read-only: review the summary with the arrow keys. It gives your user "
               "name, follower and following counts, post count, last post and profile address.";
    if (inside(name_))
        return on_tab("Display name field", name_) + " " +
               character_count_help_sentence(length_of(value_of(name_)), limits_.display_name) +
               " Type the name people see on your profile and beside your posts.";
    if (inside(note_))
        return on_tab("Profile text field", note_) + " " +
               character_count_help_sentence(length_of(value_of(note_)), limits_.note) +
               " Type the text of your profile, which tells people about you. The standard "
               "editing and selection commands work here.";
    const std::string bluesky_images =
        bluesky_ ? " Bluesky accepts PNG and JPEG images up to 1 MB." : "";
    if (inside(avatar_))
        return on_tab("Avatar image field", avatar_) +
               " Type or review the path of the image shown beside your name, or use the Browse "
               "button to choose it. Leave it empty to keep your current avatar." +
               bluesky_images;
    if (inside(second_image_)) {
        const std::string kind = bluesky_ ? "Banner" : "Header";
        return on_tab(kind + " image field", second_image_) +
               " Type or review the path of the wide image across the top of your profile, or "
               "use the Browse button to choose it. Leave it empty to keep the current one." +
               bluesky_images;
    }
    // Both pointers are set by the constructor, so a null focus matches neither and the cast
    // always has a button to work on.
    if (focus == avatar_browse_ || focus == second_browse_) {
        const std::string label =
            shell::strip_mnemonic(static_cast<wxButton*>(focus)->GetLabel().utf8_string());
        const std::string kind =
            focus == avatar_browse_ ? "an avatar" : (bluesky_ ? "a banner" : "a header");
        return "This is the " + label + " button" + in + " Press Enter or Space to choose " + kind +
               (bluesky_ ? " image file, PNG or JPEG up to 1 MB." : " image file.");
    }
    for (const auto& [box, key] : options_)
        if (focus == box) {
            std::string explanation;
            // The explanation is found again through the key, since options_ keeps only the box
            // and its key. Each of those keys came from this table, so one row matches.
            for (const OptionBox& option : OPTION_BOXES)
                if (key == option.key)
                    explanation = mastodon_profile_option_help(option.explanation);
            return "This is " + box->GetLabel().utf8_string() + " on the Options tab" + in +
                   "\n\n" + explanation +
                   "\n\nSpace checks or unchecks it.\nTab moves to the next profile option.\n"
                   "Shift+Tab moves to the previous profile option.";
        }
    if (inside(privacy_))
        return on_tab("Default post privacy choice", privacy_) +
               " It sets the starting visibility of new posts; the compose dialog can still change "
               "it for each post.\n\n" +
               mastodon_visibility_help(false) + "\n\nUp and Down Arrow choose.";
    if (inside(quote_policy_))
        return on_tab("Who can quote my public posts choice", quote_policy_) +
               " Where the server supports quote controls, Everyone lets anyone quote your public "
               "posts, Followers only lets only your followers quote them, and No one lets "
               "nobody quote them.\n\nUp and Down Arrow choose.";
    if (inside(language_))
        return on_tab("Default language field", language_) +
               " Type the language code for your posts, such as en for English.";
    for (std::size_t row = 0; row < field_rows_.size(); ++row)
        for (wxTextCtrl* field : {field_rows_[row].first, field_rows_[row].second})
            if (inside(field)) {
                const bool name = field == field_rows_[row].first;
                return on_tab("Field " + std::to_string(row + 1) + (name ? " name" : " value") +
                                  " field",
                              field) +
                       " Profile fields are short labelled lines on your profile, such as "
                       "Website, Location or Pronouns, with a value such as a web address.";
            }
    // dynamic_cast gives null for a null focus or for another kind of control. The containment
    // test is there because FindFocus is not limited to this dialog. The const_cast only serves to
    // pass `this` from a const method.
    if (auto* button = dynamic_cast<wxButton*>(focus);
        button && window_contains(const_cast<ProfileEditorDialog*>(this), button)) {
        const std::string label = shell::strip_mnemonic(button->GetLabel().utf8_string());
        return "This is the " + label + " button" + in + " " + common_button_help_text(label);
    }
    // Reached when the focus is on none of the controls above, for instance on the notebook's
    // tabs, and describes the selected page instead.
    const int selected = notebook_->GetSelection();
    const std::string tab = selected == wxNOT_FOUND
                                ? dialog_name_
                                : notebook_->GetPageText(std::size_t(selected)).utf8_string();
    return "This is the " + tab + " tab" + in +
           "\nControl+Tab moves to the next tab.\nShift+Control+Tab moves to the previous "
           "tab.\nTab moves to the next control.\nShift+Tab moves to the previous control.\nSave "
           "updates your profile.\nEscape cancels " +
           dialog_name_ + ".";
}

EditProfileDialog::EditProfileDialog(wxWindow* parent, const Json& account, const Json& limits)
    : ProfileEditorDialog(parent, account, limits, false) {}

// The null limits are never read, because the base constructor takes Bluesky's fixed values when
// its last argument is true.
EditBlueskyProfileDialog::EditBlueskyProfileDialog(wxWindow* parent, const Json& account)
    : ProfileEditorDialog(parent, account, nullptr, true) {}

void send_profile_update(NetworkClient& client, const ProfileUpdate& update, Account& stored) {
    // If this call throws, `stored` has not been touched yet. An answer without a string `acct` or
    // `id` reads as empty, and the test below then keeps the old value, each independently of the
    // other.
    const Json answer = client.update_credentials(update);
    const std::string acct = editor_text(answer, "acct");
    const std::string id = editor_text(answer, "id");
    if (!acct.empty()) stored.display_name = acct;
    if (!id.empty()) stored.account_id = id;
}

}  // namespace quilmo::social
