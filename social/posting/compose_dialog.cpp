/*
 * Runs the window in which a post is written and turns its controls into checked values. The
 * constructor builds the fixed controls and leaves empty sizer slots; ticking a box makes its
 * group in the slot the first time and later just shows it again, so what was typed outlives
 * unticking and the getters have to ask the box as well as the field. Edits lead through a timer
 * to update_character_count_label, which writes the count, the title and the over-limit sound. OK
 * runs the schedule and poll checks and ends the dialog if none throws. Keys go to on_text_key
 * first when the post field has the focus, then to on_dialog_key. The dialog also keeps track of a
 * recorded audio file in recording_, so that a replaced or rejected recording can be deleted.
 */
#include "social/posting/compose_dialog.h"

#include <chrono>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <quilmo/platform/accessibility.h>

#include "base/text.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/spell_session.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/date_wording.h"
#include "social/core/diagnostic_log.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"
#include "social/core/services.h"
#include "social/core/spelling.h"
#include "social/core/storage.h"
#include "social/posting/ai_text_runs.h"
#include "social/posting/record_audio_dialog.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"
#include "social/ui/spell_check_dialog.h"
#include "social/variant.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using shell::wx;

namespace {

// The order is that of the schedule_ array: date, hour, minute, AM or PM. Tooltips and help use
// the same index, so a change of order here must be made in create_schedule_controls too.
const char* const SCHEDULE_LABELS[4] = {"Schedule date", "Schedule hour", "Schedule minute",
                                        "AM or PM"};
// Pairs of description and patterns, split by bars. The second pair lets any file through, so a
// chosen path may have an extension that the first pair does not list.
const char* const MEDIA_WILDCARD =
    "Media files (*.jpg;*.jpeg;*.png;*.gif;*.webp;*.mp3;*.wav;*.m4a;*.ogg)|"
    "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.mp3;*.wav;*.m4a;*.ogg|All files (*.*)|*";

void compose_say(const std::string& text) { speaker().speak(text); }

// A null control reads as empty text. The getters lean on this, because the controls of a group do
// not exist until its box is first ticked.
std::string value_of(const wxTextCtrl* control) {
    return control ? control->GetValue().utf8_string() : std::string();
}

// Gives an empty string both for a choice that was not made and for one with nothing selected, so
// a caller can test for the two together.
std::string choice_text(const wxChoice* choice) {
    if (!choice || choice->GetSelection() == wxNOT_FOUND) return "";
    return choice->GetString(unsigned(choice->GetSelection())).utf8_string();
}

bool is_enter(int key) { return key == WXK_RETURN || key == WXK_NUMPAD_ENTER; }

// Copies unit for unit, so an offset into the result is also an offset into the wide string. The
// account search relies on that when it hands the fragment's start and end to Replace.
std::u32string compose_code_points(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

// Both ends are included: numbers(0, 55, 5, true) gives "00", "05" and so on up to "55", twelve
// items. The step must be above zero or the loop would not end.
std::vector<std::string> numbers(int from, int to, int step, bool two_digits) {
    std::vector<std::string> out;
    for (int n = from; n <= to; n += step) {
        std::string text = std::to_string(n);
        if (two_digits && text.size() < 2) text = "0" + text;
        out.push_back(text);
    }
    return out;
}

// Compares whole strings, so "5" does not find "05"; the wanted text must be written the way
// numbers() wrote the items.
int index_of(const std::vector<std::string>& items, const std::string& wanted) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == wanted) return int(i);
    return wxNOT_FOUND;
}

// Both sides are folded, so "Reply to post" contains "reply". An empty part counts as contained.
bool contains_case_folded(const std::string& text, const std::string& part) {
    return base::casefold(text).find(base::casefold(part)) != std::string::npos;
}

void log_command(const char* command) {
    if (compose_diagnostics_enabled())
        compose_diagnostic_log("compose_command", {{"command", command}});
}

// Empty parts are dropped together with their line break: {"a", "", "b"} gives "a\nb". That lets a
// help text list an optional sentence without leaving a blank line when there is none.
std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += "\n";
        out += part;
    }
    return out;
}

// The caret at the end of the text, before the line ends it closes with: a caret
// on the empty line after them is read as a blank field.
void caret_after_text(wxTextCtrl* text) {
    const wxString value = text->GetValue();
    // Walks back over closing line ends: "Hi\n\n" has length 4 and leaves the caret at 2. A text
    // made up of line ends gives 0.
    size_t end = value.length();
    while (end > 0 && (value[end - 1] == '\n' || value[end - 1] == '\r')) --end;
    text->SetInsertionPoint(long(end));
}

}  // namespace

// Whether diagnostics are on is asked once, when the handler is bound, so switching them on later
// does not add logging to a dialog that is already open. The handler keeps the raw field pointer,
// which holds because it is bound to that same field and goes with it.
void log_compose_keys(wxWindow* field, const std::string& event, const std::string& source) {
    if (!compose_diagnostics_enabled()) return;
    field->Bind(wxEVT_KEY_DOWN, [field, event, source](wxKeyEvent& key_event) {
        const KeyPress key{key_event.GetKeyCode(), key_event.ControlDown(), key_event.AltDown(),
                           key_event.ShiftDown()};
        wxWindow* focus = wxWindow::FindFocus();
        compose_diagnostic_log(
            event,
            {{"source", source},
             {"key", compose_key_name(key)},
             {"modifiers", compose_key_modifiers(key)},
             {"navigation", is_text_navigation_key(key)},
             {"focus_class", focus ? wxString(focus->GetClassInfo()->GetClassName()).utf8_string()
                                   : std::string()},
             {"focus_name",
              focus ? focused_control_name(wxGetTopLevelParent(field)) : std::string()}});
        // Logging must not use up the key: without Skip the field would not get it and typing
        // would stop working.
        key_event.Skip();
    });
}

// The title is read from the parameter because the wxDialog base is built before the options are
// moved into options_. limits_ and scheduler_ read options_, so it has to be declared before them
// in the class; members are initialised in the order of declaration.
ComposeDialog::ComposeDialog(wxWindow* parent, ComposeOptions options)
    : wxDialog(parent, wxID_ANY, wx(options.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      options_(std::move(options)),
      limits_(poll_limits_from(options_.poll_limits ? &*options_.poll_limits : nullptr)),
      scheduler_(options_.scheduler ? options_.scheduler : &shell::ui_scheduler()) {
    // Filled in here so that later code can use options_.clock without a null check.
    if (!options_.clock) options_.clock = system_clock_source();
    speaker().drop_pending_braille();

    shell::Form form(this);
    panel_ = form.panel();
    // recipients_ stays null when no recipients were passed, even though an empty string still
    // makes the field. Elsewhere that null is the test for whether there is a recipients field.
    if (options_.reply_recipients) {
        recipients_ =
            form.text("Recipients", normalise_reply_recipients(*options_.reply_recipients));
        recipients_->SetToolTip("Recipients");
    }
    const long wrap = options_.word_wrap ? wxTE_WORDWRAP : (wxTE_DONTWRAP | wxHSCROLL);
    text_ = form.multiline(options_.label, options_.initial_text, EDIT_HEIGHT, wrap, 1);
    text_->SetMinSize(wxSize(EDIT_WIDTH, EDIT_HEIGHT));
    text_->SetToolTip(wx(options_.label));
    count_ = form.note("");
    platform::set_accessible_name(count_, "Character count");
    count_->SetName("Character count");

    if (options_.show_visibility) {
        visibility_ = form.choice("Post visibility", visibility_labels());
        visibility_->SetToolTip("Post visibility");
        // The wish is stripped and case-folded before the comparison, so " Public " matches
        // "public". A value that is not among the choices leaves selection 0, the first choice.
        const std::string wanted =
            base::casefold(base::python_strip(options_.initial_visibility.value_or("public")));
        int selection = 0;
        for (std::size_t i = 0; i < visibility_choices().size(); ++i)
            if (visibility_choices()[i].second == wanted) selection = int(i);
        visibility_->SetSelection(selection);
        if (options_.lock_visibility) visibility_->Disable();
    }

    warning_box_ = form.check("Content warning");
    // An empty sizer keeps the place below the box. A group made later is added to it and so
    // appears under its own box, not at the bottom of the window.
    warning_slot_ = new wxBoxSizer(wxVERTICAL);
    form.column()->Add(warning_slot_, 0, wxEXPAND);
    const std::string spoiler = base::python_strip(options_.initial_spoiler_text);
    if (!spoiler.empty()) {
        // Made now, so the field follows its box in the tab order.
        create_warning_controls();
        // Neither ChangeValue nor the checkbox's SetValue raises an event, so
        // on_content_warning_changed does not run for a preset warning. That is why the controls
        // are made directly above.
        warning_text_->ChangeValue(wx(spoiler));
        warning_box_->SetValue(true);
    }
    if (options_.allow_thread_mode) thread_box_ = form.check("Thread Mode");
    schedule_box_ = form.check("Schedule post");
    schedule_slot_ = new wxBoxSizer(wxVERTICAL);
    form.column()->Add(schedule_slot_, 0, wxEXPAND);
    // poll_box_ and poll_slot_ stay null when the limits rule out polls, so code that touches the
    // poll must test poll_box_ first. The same goes for attach_box_ and media_slot_ when media is
    // not allowed.
    if (limits_.polls_supported()) {
        poll_box_ = form.check("Poll");
        poll_slot_ = new wxBoxSizer(wxVERTICAL);
        form.column()->Add(poll_slot_, 0, wxEXPAND);
    }
    if (options_.allow_media) {
        auto line = form.line();
        attach_box_ = line.check("Attach media");
        record_button_ = line.button("Record Audio", wxID_ANY, "Record Audio");
        record_button_->SetToolTip("Record Audio");
        media_slot_ = new wxBoxSizer(wxVERTICAL);
        form.column()->Add(media_slot_, 0, wxEXPAND);
    }
    const auto buttons = form.buttons({{wxID_ANY, "&Spell Check", "Spell Check"},
                                       {wxID_OK, "&OK", ""},
                                       {wxID_CANCEL, "&Cancel", ""}});
    // The indexes follow the order of the list passed to form.buttons; a button added or moved
    // there shifts them.
    spell_button_ = buttons[0];
    ok_ = buttons[1];
    cancel_ = buttons[2];
    ok_->SetDefault();
    form.finish([this] { return context_help_text(); }, quilmo_social_variant().context_help);

    warning_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_content_warning_changed(); });
    schedule_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_schedule_changed(); });
    if (poll_box_) poll_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_poll_changed(); });
    if (attach_box_) {
        attach_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_attach_media_changed(); });
        record_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_record_audio(); });
    }
    spell_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_spell_check(); });
    // The handler does not call Skip, so the stock wxDialog treatment of wxID_OK, which would
    // close the dialog at once, does not run. on_ok decides whether it closes.
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
    text_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { schedule_character_count_update(); });
    if (recipients_)
        recipients_->Bind(wxEVT_TEXT,
                          [this](wxCommandEvent&) { schedule_character_count_update(); });
    // A char hook event starts at the focused window and moves up through its parents. A key that
    // on_text_key skips, such as F7, therefore still reaches on_dialog_key below.
    text_->Bind(wxEVT_CHAR_HOOK, &ComposeDialog::on_text_key, this);
    log_compose_keys(text_, "compose_key", "compose_text");
    Bind(wxEVT_CHAR_HOOK, &ComposeDialog::on_dialog_key, this);

    SetClientSize(WIDTH, HEIGHT);
    SetMinClientSize(wxSize(WIDTH, HEIGHT));
    CentreOnParent();
    // Called directly so that label and title are right before the dialog is first seen. It reads
    // the text and recipients and writes count_, so it has to come after they are made.
    update_character_count_label();
    focus_when_shown(this, text_);
    // The caret is placed when the dialog is being opened, after the initial text is in. Skip lets
    // the default handling of the event go on.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        caret_after_text(text_);
        event.Skip();
    });
}

// The timer's callback holds a plain this, so the timer goes first, before the controls it would
// write to are taken down.
ComposeDialog::~ComposeDialog() { count_timer_.reset(); }

// ---- getters ----

std::string ComposeDialog::get_text() const { return base::python_strip(value_of(text_)); }

std::string ComposeDialog::get_reply_recipients() const {
    return recipients_ ? normalise_reply_recipients(value_of(recipients_)) : std::string();
}

// Falls back to "public" when visibility_value has no value for the label.
std::string ComposeDialog::get_visibility() const {
    const auto value = visibility_value(choice_text(visibility_));
    return value.value_or("public");
}

// Unticking the box hides the field but keeps its text, so the box is asked first. Otherwise a
// warning the user had switched off would still go with the post.
std::string ComposeDialog::get_spoiler_text() const {
    if (!warning_box_->GetValue() || !warning_text_) return "";
    return base::python_strip(value_of(warning_text_));
}

bool ComposeDialog::get_thread_mode() const { return thread_box_ && thread_box_->GetValue(); }

std::optional<std::string> ComposeDialog::get_media_path() const {
    // A ticked poll rules out media, and so does an unticked attach box. Both have to be asked,
    // because on_poll_changed hides the media group but leaves the path in its field.
    if (poll_box_ && poll_box_->GetValue()) return std::nullopt;
    if (attach_box_ && !attach_box_->GetValue()) return std::nullopt;
    if (!media_file_) return std::nullopt;
    const std::string typed = value_of(media_file_);
    if (base::python_strip(typed).empty()) return std::nullopt;
    return clean_typed_path(typed).string();
}

std::string ComposeDialog::get_alt_text() const {
    if (attach_box_ && !attach_box_->GetValue()) return "";
    return base::python_strip(value_of(alt_text_));
}

// Gives nothing when the box is unticked and throws ComposeValidationError when the time cannot be
// used, so callers must be ready to catch it. It is not const because it may have to make the
// schedule controls.
std::optional<std::string> ComposeDialog::get_scheduled_at() {
    if (!schedule_box_->GetValue()) return std::nullopt;
    if (!schedule_group_) create_schedule_controls();
    for (wxChoice* choice : schedule_)
        if (!choice) throw ComposeValidationError("Choose a schedule time.");
    const std::string label = choice_text(schedule_[0]);
    std::string iso;
    // The choice shows a readable label; the ISO date behind it is looked up in the list that
    // filled the choice. No match leaves iso empty, which is refused below.
    for (const auto& [date_label, date] : schedule_dates_)
        if (date_label == label) iso = date;
    if (iso.empty()) throw ComposeValidationError("Choose a schedule date.");
    // The time is checked against the clock at the moment of the call, so a choice that was good
    // when it was made can be refused later if the dialog stays open.
    return checked_scheduled_at(iso, choice_text(schedule_[1]), choice_text(schedule_[2]),
                                choice_text(schedule_[3]), options_.clock->now());
}

// Throws like get_scheduled_at when checked_poll refuses. The text still standing in the option
// field is passed beside the list, so the check also sees an option that was typed but not added.
std::optional<PollRequest> ComposeDialog::get_poll() {
    if (!poll_box_ || !poll_box_->GetValue() || !poll_group_) return std::nullopt;
    return checked_poll(poll_options_, value_of(option_text_), choice_text(duration_),
                        multiple_->GetValue(), hide_totals_->GetValue(), limits_);
}

// ---- count ----

std::string ComposeDialog::get_text_for_character_count() const {
    // Recipients count towards the limit along with the post. Both parts are cleaned first by
    // their getters: a post typed as "  hi " adds 2, not 5.
    return combine_reply_recipients(get_reply_recipients(), get_text());
}

// Takes limits that arrive after the dialog was built. The poll box was made or left out in the
// constructor, so new limits change what the checks accept but do not add or remove the box. The
// count is redone at once, which can play the over-limit sound if the limit has dropped.
void ComposeDialog::set_server_limits(long long character_limit,
                                      const nlohmann::ordered_json& poll_limits) {
    options_.character_limit = character_limit;
    options_.poll_limits = poll_limits;
    limits_ = poll_limits_from(&poll_limits);
    update_character_count_label();
}

void ComposeDialog::update_character_count_label() {
    // Drops a pending timer, so a direct call, for example after a spell check, is not followed by
    // a second update for the same edit.
    count_timer_.reset();
    const auto started = std::chrono::steady_clock::now();
    const long long count =
        static_cast<long long>(code_point_count(get_text_for_character_count()));
    const std::string limit = std::to_string(options_.character_limit);
    const std::string label = "Characters: " + std::to_string(count) + " of " + limit;
    // While the count and limit stay the same, the label and title are left alone, so typing over
    // a selected letter causes no change for assistive software to report.
    if (label != last_count_label_) {
        last_count_label_ = label;
        count_->SetLabel(wx(label));
        SetTitle(
            wx(options_.title + " - " + std::to_string(count) + " of " + limit + " characters"));
    }
    // The sound marks the crossing, not each key. With a limit of 500 it plays at 501, stays
    // silent at 502, and is armed again once the count is back at 500 or below.
    if (count > options_.character_limit) {
        if (!max_length_played_ && options_.sound_callback) options_.sound_callback("max_length");
        max_length_played_ = true;
    } else {
        max_length_played_ = false;
    }
    if (compose_diagnostics_enabled()) {
        // Rounded to three decimals: 1.23456 ms is logged as 1.235.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        compose_diagnostic_log(
            "compose_count_update",
            {{"count", count}, {"elapsed_ms", std::round(ms * 1000.0) / 1000.0}});
    }
}

// Runs on each edit of the post or the recipients. Counting waits for the timer, which spares the
// work of stripping and counting a long text for every key.
void ComposeDialog::schedule_character_count_update() {
    if (compose_diagnostics_enabled())
        compose_diagnostic_log("compose_evt_text", {{"control", focused_control_name(this)}});
    // update_character_count_label throws the timer away, so the first edit after an update makes
    // a new one. If the scheduler gives none, the count is done at once.
    if (!count_timer_)
        count_timer_ = scheduler_->make_timer([this] { update_character_count_label(); });
    if (count_timer_)
        count_timer_->start(shell::Milliseconds(COUNT_DELAY_MS));
    else
        update_character_count_label();
}

// A window counts as a reply if its title contains "reply" in any case or it has a recipients
// field. The names come from that field, or else from the mentions that open the text. For other
// posts the result is empty and lines() leaves it out.
std::string ComposeDialog::reply_destination_help_sentence() const {
    if (!contains_case_folded(options_.title, "reply") && !recipients_) return "";
    std::string recipients = get_reply_recipients();
    if (recipients.empty()) recipients = leading_mentions(value_of(text_));
    if (recipients.empty()) return "You are replying.";
    return "You are replying to " + readable_recipient_list(recipients) + ".";
}

// ---- QuilmoWord ----

void ComposeDialog::on_edit_in_quilmoword() {
    // Climbs from the dialog's parent to the nearest window that offers TimelineWindowServices,
    // and does nothing if there is none. The text is passed as typed, without stripping.
    for (wxWindow* window = GetParent(); window; window = window->GetParent())
        if (auto* services = dynamic_cast<TimelineWindowServices*>(window)) {
            services->edit_compose_text_in_quilmoword(this, value_of(text_), options_.title);
            return;
        }
}

// Replaces the whole post with what came back. ChangeValue raises no text event, so the count has
// to be updated by hand here.
void ComposeDialog::apply_quilmoword_text_return(const std::string& text) {
    text_->ChangeValue(wx(text));
    text_->SetInsertionPointEnd();
    update_character_count_label();
    text_->SetFocus();
    compose_say("Text returned from QuilmoWord");
}

// ---- groups ----

wxPanel* ComposeDialog::make_group(wxSizer* slot) {
    // The panel is a child of panel_, which owns and deletes it; the slot's sizer just gives it a
    // place. The slot must not be null, so a group may be made only where the constructor made its
    // slot.
    auto* group = new wxPanel(panel_);
    slot->Add(group, 0, wxEXPAND);
    return group;
}

void ComposeDialog::show_group(wxPanel* group, bool shown) {
    // Accepts a group that was not made yet, so the handlers can hide one without asking whether
    // its box was ever ticked.
    if (!group) return;
    // Comes before the measuring below, because a hidden window takes no room in the panel's best
    // size.
    group->Show(shown);
    group->Enable(shown);
    // A group that no longer fits grows the window, so no control is squeezed.
    const wxSize need = panel_->GetBestSize();
    const wxSize have = GetClientSize();
    // Each side takes the larger value: with 600 by 500 now and 580 by 640 needed, the window
    // becomes 600 by 640. It does not shrink again when a group is hidden.
    if (need.x > have.x || need.y > have.y)
        SetClientSize(std::max(need.x, have.x), std::max(need.y, have.y));
    panel_->Layout();
    Layout();
}

void ComposeDialog::create_warning_controls() {
    // The pointer is the guard. A second tick finds the group already made and keeps its text;
    // without this test a second field would be added to the slot.
    if (warning_group_) return;
    warning_group_ = make_group(warning_slot_);
    shell::Form group = shell::Form::inside(warning_group_);
    warning_text_ = group.text("Warning text");
    group.finish();
}

void ComposeDialog::create_schedule_controls() {
    if (schedule_group_) return;
    schedule_group_ = make_group(schedule_slot_);
    shell::Form group = shell::Form::inside(schedule_group_);
    auto grid = group.grid(8);
    // The dates are worked out at the first tick and kept, and get_scheduled_at looks labels up in
    // this same list. Choice and list must be filled together or a label would lead to no date.
    schedule_dates_ = schedule_date_choices(*options_.clock);
    const auto fallback = next_schedule_default(*options_.clock);
    const std::string default_date = local_time_format(fallback, "%Y-%m-%d");
    std::vector<std::string> dates;
    int date_index = 0;
    for (const auto& [label, iso] : schedule_dates_) {
        // dates.size() is read before the push, so it is the index this label is about to get. If
        // the default date is not in the list, the first date stays selected.
        if (iso == default_date) date_index = int(dates.size());
        dates.push_back(label);
    }
    const int hour24 = std::stoi(local_time_format(fallback, "%H"));
    const std::vector<std::string> hours = numbers(1, 12, 1, false);
    const std::vector<std::string> minutes = numbers(0, 55, 5, true);
    const std::vector<std::string> periods = {"AM", "PM"};
    // Turns the 24-hour value into a clock hour: 0 becomes 12 AM, 9 stays 9 AM, 12 is 12 PM and 15
    // becomes 3 PM. The AM or PM comes from hour24 >= 12 below.
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    const std::vector<std::string>* items[4] = {&dates, &hours, &minutes, &periods};
    // index_of finds a minute only on a five-minute step: "35" is index 7. The default time
    // therefore has to fall on such a step, or the lookup gives wxNOT_FOUND.
    const int selections[4] = {date_index, index_of(hours, std::to_string(hour12)),
                               index_of(minutes, local_time_format(fallback, "%M")),
                               hour24 >= 12 ? 1 : 0};
    for (int i = 0; i < 4; ++i) {
        schedule_[i] = grid.choice(SCHEDULE_LABELS[i], *items[i], selections[i]);
        schedule_[i]->SetToolTip(SCHEDULE_LABELS[i]);
    }
    group.finish();
}

void ComposeDialog::create_poll_controls() {
    if (poll_group_) return;
    poll_group_ = make_group(poll_slot_);
    shell::Form group = shell::Form::inside(poll_group_);
    group.label("Option text");
    auto line = group.line();
    option_text_ = line.text("Option text");
    option_text_->SetToolTip("Option text");
    add_option_ = line.button("&Add Option", wxID_ANY, "Add Option");
    remove_option_ = line.button("&Remove Option", wxID_ANY, "Remove Option");
    options_list_ = group.list("Poll options", {}, 90);
    std::vector<std::string> durations;
    int day = 0;
    for (const auto& [label, seconds] : poll_duration_choices()) {
        // The default duration is found by its label. If the choices have no "1 day", the first
        // one is selected.
        if (label == "1 day") day = int(durations.size());
        durations.push_back(label);
    }
    duration_ = group.choice("Poll duration", durations, day);
    multiple_ = group.check("Allow multiple selections");
    hide_totals_ = group.check("Hide vote counts until poll closes");
    group.finish();

    add_option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add_poll_option(); });
    remove_option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { remove_selected_poll_option(); });
    // Plain Enter, from either Enter key, is used up here so that it adds the option. If it were
    // passed on, the default button OK could take it and send the post.
    option_text_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (is_enter(event.GetKeyCode()) && !event.ControlDown() && !event.AltDown() &&
            !event.ShiftDown()) {
            on_add_poll_option();
            return;
        }
        event.Skip();
    });
    // Delete removes the selected option, with or without modifiers; other keys go on so that the
    // arrows still move through the list.
    options_list_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE) {
            remove_selected_poll_option();
            return;
        }
        event.Skip();
    });
}

void ComposeDialog::create_media_controls() {
    if (media_group_) return;
    media_group_ = make_group(media_slot_);
    shell::Form group = shell::Form::inside(media_group_);
    const shell::PathRow row = group.path_row("Media file", "", "Browse", "Browse");
    media_file_ = row.text;
    browse_ = row.browse;
    media_file_->SetToolTip("Media file");
    browse_->SetToolTip("Browse");
    alt_text_ = group.text("Alternative text");
    alt_text_->SetToolTip("Alternative text");
    group.finish();
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_media(); });
}

void ComposeDialog::on_content_warning_changed() {
    if (warning_box_->GetValue()) {
        create_warning_controls();
        show_group(warning_group_, true);
        // The focus comes last, since a hidden or disabled field cannot take it.
        warning_text_->SetFocus();
    } else {
        show_group(warning_group_, false);
    }
}

// The focus stays on the box here, unlike the other three handlers, which move it into the group
// they open.
void ComposeDialog::on_schedule_changed() {
    if (schedule_box_->GetValue()) {
        create_schedule_controls();
        show_group(schedule_group_, true);
    } else {
        show_group(schedule_group_, false);
    }
}

void ComposeDialog::on_poll_changed() {
    if (poll_box_->GetValue()) {
        create_poll_controls();
        show_group(poll_group_, true);
        if (attach_box_) {
            // Polls and media shut each other out. SetValue raises no event, so
            // on_attach_media_changed does not run: a recording is kept on disk and the path stays
            // in its field.
            attach_box_->SetValue(false);
            attach_box_->Disable();
            record_button_->Disable();
        }
        show_group(media_group_, false);
        option_text_->SetFocus();
    } else {
        show_group(poll_group_, false);
        if (attach_box_) {
            attach_box_->Enable();
            record_button_->Enable();
            // The box was unticked when the poll was switched on, so the media group normally
            // stays hidden until the user ticks Attach media again; its path and alternative text
            // are then still there.
            show_group(media_group_, attach_box_->GetValue());
        }
    }
}

void ComposeDialog::on_attach_media_changed() {
    // Unticking gives up a recording and deletes its file. The field is cleared only if it still
    // holds that recording's path, so a path typed over it is kept. The comparison must come
    // before delete_recording, which empties recording_.
    if (!attach_box_->GetValue() && recording_) {
        if (media_file_ && value_of(media_file_) == recording_->string())
            media_file_->ChangeValue("");
        delete_recording();
    }
    if (attach_box_->GetValue()) {
        create_media_controls();
        show_group(media_group_, true);
        media_file_->SetFocus();
    } else {
        show_group(media_group_, false);
    }
}

// ---- media ----

void ComposeDialog::delete_recording() {
    // Browsing or typing a path does not set recording_, so this does not touch the user's own
    // files. The path is forgotten afterwards whatever became of the deletion.
    if (recording_) safe_delete_file(*recording_);
    recording_.reset();
}

// The destructor leaves a recording on disk, so the file is still there for a post sent after the
// dialog has closed. Whoever opens the dialog calls this when the file is no longer needed.
void ComposeDialog::cleanup_recorded_media() { delete_recording(); }

void ComposeDialog::set_recorded_media_path(const fs::path& path) {
    // An earlier recording is deleted unless it has the same path as the new one; deleting then
    // would remove the file that was just made.
    if (recording_ && *recording_ != path) safe_delete_file(*recording_);
    recording_ = path;
    // Ticking the box from code raises no event, so the group is made and shown by hand below.
    if (attach_box_) attach_box_->SetValue(true);
    create_media_controls();
    show_group(media_group_, true);
    media_file_->ChangeValue(wx(path.string()));
    media_file_->SetFocus();
}

void ComposeDialog::on_browse_media() {
    shell::FileRequest request;
    request.title = "Choose media file";
    request.wildcard = MEDIA_WILDCARD;
    const auto chosen = shell::choose_open_file(this, request);
    // Cancelling the file dialog returns before anything is changed, so an earlier recording stays
    // attached.
    if (!chosen) return;
    delete_recording();
    media_file_->ChangeValue(wx(*chosen));
    // An image is the case where a description is wanted, so the user is taken straight to it. For
    // other files the focus is not moved.
    if (is_image_path(*chosen)) alt_text_->SetFocus();
}

void ComposeDialog::on_record_audio() {
    if (!options_.recording_folder) {
        error_box("Audio recording is not available.");
        return;
    }
    // The button is already disabled while a poll is ticked; this test keeps the rule for calls
    // that come another way.
    if (poll_box_ && poll_box_->GetValue()) {
        error_box("Polls cannot be combined with media attachments.");
        return;
    }
    // The path is copied out of the inner block, so the recording dialog is destroyed before the
    // file is attached and the focus is moved.
    std::optional<fs::path> recorded;
    {
        RecordAudioDialog dialog(this, *options_.recording_folder);
        if (dialog.ShowModal() == wxID_OK) recorded = dialog.recording_path();
    }
    if (!recorded) return;
    set_recorded_media_path(*recorded);
    compose_say("Audio attached");
}

// ---- poll options ----

void ComposeDialog::refill_poll_options(int select) {
    // The list is rebuilt from poll_options_ so that row n stays option n, which
    // remove_selected_poll_option depends on. A select outside the list, such as -1, leaves
    // nothing selected.
    options_list_->Clear();
    for (const std::string& option : poll_options_) options_list_->Append(wx(option));
    if (select >= 0 && select < int(poll_options_.size())) options_list_->SetSelection(select);
}

void ComposeDialog::show_poll_option_message(const std::string& message) {
    error_box(message);
    compose_say(message);
}

void ComposeDialog::on_add_poll_option() {
    const std::string value = base::python_strip(value_of(option_text_));
    // Blank input is ignored without a message, so a stray Enter in the empty field does no harm.
    if (value.empty()) return;
    // A refused option stays in the field, so the user can correct it instead of typing it again.
    if (const auto refusal = poll_option_refusal(value, poll_options_, limits_)) {
        show_poll_option_message(*refusal);
        option_text_->SetFocus();
        return;
    }
    poll_options_.push_back(value);
    refill_poll_options(int(poll_options_.size()) - 1);
    option_text_->ChangeValue("");
    option_text_->SetFocus();
    compose_say("Poll option added");
}

void ComposeDialog::remove_selected_poll_option() {
    const int selection = options_list_->GetSelection();
    if (selection == wxNOT_FOUND || selection >= int(poll_options_.size())) {
        show_poll_option_message("No poll option selected.");
        return;
    }
    // Copied before the erase, because the announcement at the end still needs the text.
    const std::string removed = poll_options_[std::size_t(selection)];
    poll_options_.erase(poll_options_.begin() + selection);
    if (poll_options_.empty()) {
        refill_poll_options(-1);
        option_text_->SetFocus();
    } else {
        // Keeps the same row, so the option after the removed one becomes selected. When the last
        // row went, the new last one is taken: removing index 2 of three leaves two, and min(2, 1)
        // selects 1. An emptied list sends the focus to the option field instead.
        refill_poll_options(std::min(selection, int(poll_options_.size()) - 1));
        options_list_->SetFocus();
    }
    compose_say("Removed " + removed);
}

// ---- commands ----

void ComposeDialog::error_box(const std::string& message) {
    shell::show_error_box(this, message, APP_NAME);
}

void ComposeDialog::information_box(const std::string& message) {
    shell::show_information_box(this, message, APP_NAME);
}

void ComposeDialog::refocus_text() {
    // The focus is asked for now and again through CallAfter, once the events already queued have
    // been handled; a message box that has just closed can still move the focus in between.
    text_->SetFocus();
    CallAfter(shell::focus_unless_moved(text_));
}

void ComposeDialog::focus_text_at_end() {
    text_->SetInsertionPointEnd();
    refocus_text();
}

// The getters are called here for the exceptions they throw; the first refusal is shown and the
// dialog stays open with everything as typed. The length of the text is not checked here: going
// over the limit is told by the label, the title and the sound.
void ComposeDialog::on_ok() {
    log_command("send");
    try {
        const auto scheduled = get_scheduled_at();
        const auto poll = get_poll();
        if (get_thread_mode() && schedule_box_->GetValue())
            throw ComposeValidationError("Thread Mode cannot be used with scheduled posts yet.");
        // Looks at the field itself, since get_media_path gives nothing while the poll box is
        // ticked. A path left over from before the poll was ticked is refused too, even though its
        // group is hidden.
        if (poll && media_file_ && !base::python_strip(value_of(media_file_)).empty())
            throw ComposeValidationError("Polls cannot be combined with media attachments.");
    } catch (const ComposeValidationError& error) {
        error_box(error.what());
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

void ComposeDialog::on_autocomplete_account() {
    log_command("autocomplete");
    if (!options_.autocomplete_callback) {
        information_box("Account auto-complete is not available.");
        return;
    }
    // The field is settled now and handed on as a flag, because the focus may have moved by the
    // time the answer comes.
    const bool in_recipients = recipients_ && shell::focus_within(FindFocus(), recipients_);
    wxTextCtrl* target = in_recipients ? recipients_ : text_;
    const AccountFragment fragment =
        current_account_fragment(compose_code_points(target->GetValue()),
                                 std::size_t(std::max(0L, target->GetInsertionPoint())));
    // The server answers on a worker; only the latest search is offered.
    const int search = ++account_search_;
    // self_ goes with the dialog, so lock() fails for an answer that comes later and the answer is
    // dropped. The callback must run on the UI thread, since offer_accounts opens boxes and a
    // menu.
    std::weak_ptr<ComposeDialog*> self = self_;
    options_.autocomplete_callback(
        fragment.query,
        [self, search, in_recipients, query = fragment.query](AccountSearchOutcome found) {
            const auto dialog = self.lock();
            // Each search takes a new number. If a second search starts while the first is out,
            // account_search_ is 2 and the answer to search 1 is dropped.
            if (!dialog || (*dialog)->account_search_ != search) return;
            (*dialog)->offer_accounts(in_recipients, query, std::move(found));
        });
}

void ComposeDialog::offer_accounts(bool in_recipients, const std::string& query,
                                   AccountSearchOutcome found) {
    // A dialog that has ended can exist for a while after it is hidden; an answer arriving then
    // must not open a box or menu.
    if (!IsShown()) return;
    if (!found.failure.empty()) {
        error_box("Could not search for accounts. " + found.failure);
        return;
    }
    wxTextCtrl* target = in_recipients && recipients_ ? recipients_ : text_;
    // Keys pressed while the server was asked may have moved the caret: the name at
    // it now is the one replaced.
    const AccountFragment fragment =
        current_account_fragment(compose_code_points(target->GetValue()),
                                 std::size_t(std::max(0L, target->GetInsertionPoint())));
    const auto& accounts = found.accounts;
    if (accounts.empty()) {
        information_box(query.empty() ? "No followed accounts found."
                                      : "No matching accounts found.");
        return;
    }
    wxMenu menu;
    // The item id carries the index: account 0 gets wxID_HIGHEST + 1, and the handler takes the
    // same amount off again to get back to 0.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        menu.Append(int(wxID_HIGHEST + 1 + i), wx(autocomplete_item_label(accounts[i])));
    int chosen = -1;
    // Capturing chosen by reference holds because PopupMenu returns only once the menu has closed.
    // A menu dismissed without a choice leaves it at -1.
    menu.Bind(wxEVT_MENU,
              [&chosen](wxCommandEvent& event) { chosen = event.GetId() - wxID_HIGHEST - 1; });
    PopupMenu(&menu);
    if (chosen < 0 || chosen >= int(accounts.size())) return;
    const std::string insert = "@" + base::json_string(accounts[std::size_t(chosen)], "acct") + " ";
    // The inserted text brings its own at sign, so the fragment's range must take in the one
    // already typed. With a start of 6 and "@sam " inserted, the caret goes to 6 + 5 = 11, after
    // the blank, ready for typing.
    target->Replace(long(fragment.start), long(fragment.end), wx(insert));
    target->SetInsertionPoint(long(fragment.start) + long(wx(insert).length()));
    target->SetFocus();
}

void ComposeDialog::on_spell_check() {
    log_command("spell_check");
    const std::string raw = value_of(text_);
    if (base::python_strip(raw).empty()) {
        information_box("There is no text to spell check.");
        refocus_text();
        return;
    }
    // The text is split into a prefix and the rest. Just the rest is checked, and the prefix is
    // put back unchanged in front of the corrected text.
    const SpellCheckParts parts = spell_check_text_parts(raw);
    if (base::python_strip(parts.rest).empty()) {
        information_box("There is no message text to spell check.");
        refocus_text();
        return;
    }
    // Both the first check and the making of the dialog can throw, for example when no speller can
    // be started; either way the post is unchanged and the user gets one message.
    try {
        if (!spell_check_has_errors(parts.rest)) {
            compose_say("No spelling errors were found");
            refocus_text();
            return;
        }
        auto dialog = make_spell_check_dialog(this, parts.rest);
        // Cancelling leaves the post as it was. Corrections reach text_ in one step at the end,
        // not word by word.
        if (dialog->ShowModal() != wxID_OK) return;
        text_->ChangeValue(wx(parts.prefix + dialog->corrected_text()));
    } catch (const std::exception& error) {
        error_box(std::string("Spell check could not be started. ") + error.what());
        refocus_text();
        return;
    }
    focus_text_at_end();
    // Needed because ChangeValue above raised no text event and so started no count.
    update_character_count_label();
    compose_say("Spell check complete");
}

// If any of the four parts is missing, including when the controls were not made, the general
// phrase is used. Otherwise the parts are joined as in "at 3:05 PM", after the date label.
std::string ComposeDialog::schedule_where_am_i() const {
    for (wxChoice* choice : schedule_)
        if (choice_text(choice).empty()) return "scheduling a post";
    std::string date = choice_text(schedule_[0]);
    return "scheduling a post for " + date + " at " + choice_text(schedule_[1]) + ":" +
           choice_text(schedule_[2]) + " " + choice_text(schedule_[3]);
}

int ComposeDialog::poll_option_count_for_where_am_i() const {
    int count = 0;
    for (const std::string& option : poll_options_)
        if (!base::python_strip(option).empty()) ++count;
    // Text typed but not yet added counts as well, so two listed options and one in the field are
    // announced as three.
    if (!base::python_strip(value_of(option_text_)).empty()) ++count;
    return count;
}

// Speaks one sentence of parts joined by commas: title, focused control, count, then whichever of
// schedule, poll and thread mode are ticked. The count is worked out afresh, so it is right even
// while the timer for the label is pending.
void ComposeDialog::on_where_am_i() {
    log_command("where_am_i");
    std::vector<std::string> parts{options_.title};
    const std::string focused = focused_control_name(this);
    if (!focused.empty()) parts.push_back(focused);
    const long long count =
        static_cast<long long>(code_point_count(get_text_for_character_count()));
    const long long limit = options_.character_limit;
    // With a limit of 500, 512 characters give "12 over the limit" and exactly 500 give "0
    // remaining".
    parts.push_back(std::to_string(count) + " characters typed, " +
                    (count > limit ? std::to_string(count - limit) + " over the limit"
                                   : std::to_string(limit - count) + " remaining"));
    if (schedule_box_->GetValue()) parts.push_back(schedule_where_am_i());
    if (poll_box_ && poll_box_->GetValue()) {
        const int n = poll_option_count_for_where_am_i();
        parts.push_back("creating a poll with " + std::to_string(n) + " option" +
                        (n == 1 ? "" : "s"));
    }
    if (get_thread_mode()) parts.push_back("thread mode");
    compose_say(base::join(parts, ", "));
}

// ---- keys ----

void ComposeDialog::on_text_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (is_context_help_key(event)) {
        show_context_help(this, context_help_text());
        return;
    }
    if (is_translate_text_key(event)) {
        log_command("translate_text");
        run_translate_text_for_control(this, text_, true, [this] { refocus_text(); });
        return;
    }
    if (is_enter(key) && !event.ShiftDown() && !event.AltDown()) {
        const bool ctrl = event.ControlDown();
        // Sends when Ctrl matches the setting. If Ctrl+Enter sends, plain Enter is skipped below
        // and the field makes its own new line; if Enter sends, Ctrl+Enter falls through to
        // WriteText. Shift+Enter does not come in here and goes on to the field.
        if (ctrl == options_.ctrl_enter_to_send) {
            on_ok();
            return;
        }
        if (!ctrl) {
            event.Skip();
            return;
        }
        text_->WriteText("\n");  // Ctrl+Enter while Enter sends: a new line
        return;
    }
    // The key is used up whatever the call returns, so the field's own handling of Ctrl+Delete
    // does not run after it.
    if (key == WXK_DELETE && event.ControlDown() && !event.AltDown() && !event.ShiftDown()) {
        delete_next_word_in_textctrl(text_);
        return;
    }
    event.Skip();
}

void ComposeDialog::on_dialog_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    // Shift is not tested, so Shift+Escape cancels as well.
    if (key == WXK_ESCAPE && !ctrl && !alt) {
        shell::end_dialog(this, wxID_CANCEL);
        return;
    }
    if (alt && !ctrl && !shift && (key == 'A' || key == 'a')) {
        // In the option row the key is "&Add Option"'s, as its label says.
        wxWindow* focus = FindFocus();
        // The three pointers are null until the poll box is first ticked, and after unticking they
        // exist but are hidden, so both are tested. Anywhere else Alt+A completes an account name.
        for (wxWindow* row :
             {static_cast<wxWindow*>(option_text_), static_cast<wxWindow*>(add_option_),
              static_cast<wxWindow*>(remove_option_)})
            if (row && row->IsShownOnScreen() && shell::focus_within(focus, row)) {
                on_add_poll_option();
                return;
            }
        on_autocomplete_account();
        return;
    }
    if (key == WXK_F7 && !ctrl && !alt && !shift) {
        on_spell_check();
        return;
    }
    if (ctrl && shift && !alt && (key == 'T' || key == 't')) {
        log_command("chatgpt_text_tools");
        // Works on the post text wherever the focus is in the dialog, and afterwards puts the
        // focus in the post field. The translation below does the same; on_text_key takes that key
        // first when the post field has the focus.
        run_chatgpt_text_tools_for_control(this, text_, true, [this] { refocus_text(); });
        return;
    }
    if (is_translate_text_key(event)) {
        log_command("translate_text");
        run_translate_text_for_control(this, text_, true, [this] { refocus_text(); });
        return;
    }
    if (ctrl && shift && !alt && (key == 'I' || key == 'i')) {
        on_where_am_i();
        return;
    }
    if (ctrl && shift && !alt && (key == 'W' || key == 'w')) {
        on_edit_in_quilmoword();
        return;
    }
    // Keys not handled above must go on, or Tab, button mnemonics and typing in the other fields
    // would stop working.
    event.Skip();
}

// ---- help ----

std::string ComposeDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    // Says no for a control that was not made, so the tests below can name the controls of every
    // group without null checks of their own.
    auto at = [focus](const wxWindow* control) {
        return control && shell::focus_within(focus, const_cast<wxWindow*>(control));
    };
    const std::string& title = options_.title;
    const std::string destination = reply_destination_help_sentence();
    const long long count =
        static_cast<long long>(code_point_count(get_text_for_character_count()));
    // The tests run from top to bottom and the first match gives the text. Named buttons must
    // therefore stay above the general button case near the end.
    if (at(text_))
        return lines(
            {"This is the " + options_.label + " field in " + title + ".", destination,
             character_count_help_sentence(count, options_.character_limit),
             "Use the Arrow keys to move through the text, Control with Left or Right Arrow to "
             "move by word, Shift with the movement keys to select, and Control+A to select all.",
             "Quilmo Key then Comma starts a selection and Quilmo Key followed by Full Stop or "
             "Period ends it.",
             "F7 checks the spelling. Alt+A completes an account name after an at sign.",
             "The chat key then T opens ChatGPT Text Tools, and Control+Shift+E translates the "
             "text.",
             "Control+Shift+W opens the text in QuilmoWord; what you send back from there "
             "replaces it here.",
             "Depending on your setting, Enter or Control+Enter sends the post."});
    if (at(recipients_))
        return lines({"This is the Recipients field in " + title +
                          ". It holds the people this reply is addressed to.",
                      destination,
                      "The names are joined to the reply text when it is sent. Each starts with an "
                      "at sign, and blanks separate them.",
                      "Remove a name and that person is not addressed.",
                      "Tab moves to the post text."});
    if (at(visibility_))
        return lines(
            {mastodon_visibility_help(), "Use Up and Down Arrow to choose, and Tab to move on."});
    if (at(warning_box_))
        return "Content warning hides the post behind a warning text. Press Space to check it, "
               "then type the warning in Warning text.";
    if (at(warning_text_))
        return "Warning text is shown in place of the post until the reader opens it.";
    if (at(thread_box_))
        return "Thread Mode sends this post as one part of a thread and opens a new compose "
               "window for the next part. Press Space to check it. Thread Mode cannot be used "
               "with scheduled posts.";
    if (at(schedule_box_))
        return "Schedule post lets the server publish the post later. Press Space to check it, "
               "then choose the date and time. Scheduled posts must be at least five minutes in "
               "the future.";
    for (int i = 0; i < 4; ++i)
        if (at(schedule_[i]))
            return std::string(SCHEDULE_LABELS[i]) +
                   " is part of the time the post is published. Use Up and Down Arrow to choose.";
    if (at(poll_box_))
        return "Poll adds a poll to the post. Press Space to check it, then add at least two "
               "options. A poll cannot be combined with media.";
    if (at(option_text_))
        return "Option text holds a poll option. Type it and press Enter to add it to the list.";
    if (at(add_option_)) return "Add Option adds the typed option. Press Enter or Space.";
    if (at(remove_option_))
        return "Remove Option removes the selected option. Press Enter or Space.";
    if (at(options_list_))
        return "Poll options lists the options added so far. Use Up and Down Arrow to move, and "
               "Delete to remove the selected option.";
    if (at(duration_))
        return "Poll duration is how long the poll stays open. Use Up and Down Arrow to choose.";
    if (at(multiple_))
        return "Allow multiple selections lets voters choose more than one option. Press Space to "
               "check it.";
    if (at(hide_totals_))
        return "Hide vote counts until poll closes keeps the counts hidden until the end. Press "
               "Space to check it.";
    if (at(attach_box_))
        return "Attach media controls whether a media file goes with the post. Press Space to "
               "check it; the media controls then become available.";
    if (at(record_button_))
        return "Press Enter or Space to record an MP3 and return it to this compose screen as "
               "the attached media file.";
    if (at(media_file_))
        return "Media file holds the path of the file to attach. Type or review it, or fill it "
               "with Browse or Record Audio.";
    if (at(browse_)) return "Press Enter or Space to choose a media file to attach.";
    if (at(alt_text_))
        return "For images, type a useful description for screen-reader users before sending.";
    if (at(spell_button_))
        return "This is the Spell Check button in " + title +
               ". Press Enter or Space to check the spelling of the post.";
    if (at(ok_))
        return "This is the OK button in " + title + ". Press Enter or Space to send the post.";
    if (at(cancel_))
        return "This is the Cancel button in " + title +
               ". Press Enter or Space to cancel the post and close the dialog. Escape also "
               "cancels.";
    // Catches a focused button that has no text of its own above. With no focus the cast gives
    // null and the text for the whole dialog is used.
    if (auto* button = dynamic_cast<wxButton*>(focus))
        return "This is the " + shell::strip_mnemonic(button->GetLabel().utf8_string()) +
               " button in " + title + ". " +
               common_button_help_text(button->GetLabel().utf8_string());
    return lines({"This is the " + title + " dialog.",
                  "Tab and Shift+Tab move between the controls. The main edit field holds the "
                  "post.",
                  "F7 checks the spelling, Alt+A completes an account name, the chat key then T "
                  "opens ChatGPT Text Tools and Control+Shift+E translates the text.",
                  "Control+Shift+W (Edit in QuilmoWord) opens the post in QuilmoWord; what you "
                  "send back from there replaces the post here.",
                  "Escape cancels the dialog."});
}

}  // namespace quilmo::social
