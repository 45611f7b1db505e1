/*
 * Builds the player window, connects its controls to playback commands, and holds the code for
 * closing it, fitting it to the current item and remembering volume and speed per item.
 * Construction runs in a fixed order: controls, event bindings, accelerators, then an idle tick
 * timer that start_player_timer sets going. Most decisions hang on the shared `station`, `player`
 * and `loaded` members: the kind of station picks the visible controls and the override keys,
 * while the other two guard calls into the back-end. Settings are read from and written to the
 * host's user data. Deferred work goes through after(), which drops a call once the frame is gone.
 */
#include "mediacentre/player/player_frame.h"

#include <quilmo/platform/accessibility.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "base/json.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/record_manual.h"
#include "mediacentre/player/player_rules.h"
#include "shell/background_task.h"
#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/diagnostics.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

using json = nlohmann::ordered_json;

// Used twice: as the outer size of the new window, and (the width) as the least client width in
// update_control_visibility.
constexpr int SMALL_WIDTH = 560;
constexpr int SMALL_HEIGHT = 360;
// Least client height while the equaliser controls are shown. It applies on top of the height the
// sizer asks for, so the larger of the two wins.
constexpr int EQUALISER_HEIGHT = 540;

constexpr shell::FormSpacing PLAYER_SPACING{
    .margin = 8, .edge = 8, .label_above = 4, .label_below = 0, .below = 6, .between = 6};

// Program text is UTF-8. The conversion is spelled out because building a wxString straight from a
// std::string goes through the current locale and can garble accented titles.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Keeps the order of the table, so a position in the resulting list is also the position in the
// table it came from.
template <typename Entries>
std::vector<std::string> labels_of(const Entries& entries) {
    // Copies into owned strings, so the entries may be of any type a std::string can be built
    // from.
    std::vector<std::string> out;
    for (const auto& entry : entries) out.emplace_back(entry);
    return out;
}

std::vector<std::string> skip_labels() {
    std::vector<std::string> out;
    for (const auto& [label, ms] : SKIP_AMOUNTS) out.emplace_back(label);
    return out;
}

// The speed choice lists the fastest first, so Up goes faster.
std::vector<std::string> speeds_fastest_first() {
    // The reversal means a position in this list is not a position in SPEED_CHOICES; look speeds
    // up by label, as build_controls does.
    std::vector<std::string> out = labels_of(SPEED_CHOICES);
    std::reverse(out.begin(), out.end());
    return out;
}

// The match is exact and the first one wins. A missing value gives wxNOT_FOUND, which callers must
// replace with a default if the choice is to start with a selection.
int index_of(const std::vector<std::string>& items, const std::string& value) {
    const auto found = std::find(items.begin(), items.end(), value);
    return found == items.end() ? wxNOT_FOUND : static_cast<int>(found - items.begin());
}

// Joins the parts with line breaks; an empty part in the middle makes a blank line. For "A", "",
// "B" the text grows from "A" to "A\n" to "A\n\nB". An empty part at the very start leaves no
// trace, because the break is added only once there is text.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts) {
        if (!out.empty()) out += "\n";
        out += part;
    }
    return out;
}

}  // namespace

// `main_frame` must be set before build_controls, which reads the user data through it, and
// bind_events needs the finished controls because it binds to their pointers. No back-end player
// is made here, so `player` stays null until an item is started.
PlayerFrame::PlayerFrame(PlayerHost& host, shell::Speaker& speaker_, shell::Scheduler& scheduler)
    : wxFrame(nullptr, wxID_ANY, wx(PLAYER_TITLE), wxDefaultPosition,
              wxSize(SMALL_WIDTH, SMALL_HEIGHT)),
      main_frame(host),
      speaker(speaker_),
      scheduler_(scheduler),
      alive_(std::make_shared<int>(0)) {
    build_controls();
    bind_events();
    rebuild_accelerators();
    // The timer fires once per start, so the callback re-arms it. It does so before on_timer runs,
    // which lets a stop_player_timer call made inside on_timer cancel the tick just armed. An
    // interval of zero means stopped and is not re-armed.
    timer_ = scheduler_.make_timer([this] {
        // A repeating tick: the next one is due one interval after this one.
        if (timer_interval_ms > 0) timer_->start(shell::Milliseconds(timer_interval_ms));
        on_timer();
    });
}

// The recording is ended without speech first, while all members still exist. Dropping `alive_`
// then turns calls still queued by after() into no-ops, and both timers are stopped because their
// callbacks use this frame.
PlayerFrame::~PlayerFrame() {
    stop_recording(false);
    alive_.reset();
    if (timer_) timer_->stop();
    stop_suggested_chapter_timer();
}

// Hides the toolkit's GetParent, which is not virtual. Only a call made through a PlayerFrame gets
// the main window; one made through a wxWindow pointer still gets null, as the constructor passes
// no parent.
wxWindow* PlayerFrame::GetParent() const { return main_frame.main_window(); }

// Runs `fn` later unless the frame has been destroyed by then. The check and the call are separate
// steps, so `fn` has to run on the thread that destroys the frame.
void PlayerFrame::after(int delay_ms, std::function<void()> fn) {
    // Holds only a weak reference: a shared one would keep `alive_` from expiring, and the check
    // below would pass after the frame had gone.
    auto call = [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    };
    if (delay_ms <= 0)
        scheduler_.post(std::move(call));
    else
        scheduler_.call_later(shell::Milliseconds(delay_ms), std::move(call));
}

// Creates every control once, whatever the item; update_control_visibility later shows those that
// suit it. Each last_label() is read straight after its control is added, before the next one
// replaces it. Saved settings are checked against the known lists, so an unknown value falls back
// to a default.
void PlayerFrame::build_controls() {
    const UserData& data = main_frame.user_data();
    shell::Form form(this, PLAYER_SPACING);
    panel = static_cast<wxPanel*>(form.panel());
    time_text = form.note("Time: unknown");
    platform::set_accessible_name(time_text, time_text->GetLabel());
    // The order here must match `fields` below, which hands the created buttons to the members by
    // position.
    const auto buttons = form.buttons({{wxID_ANY, "&Play/Pause", ""},
                                       {wxID_STOP, "&Stop", ""},
                                       {wxID_ANY, "&Mute", ""},
                                       {wxID_ANY, "&Record", ""},
                                       {wxID_ANY, "Stop rec&ording", ""},
                                       {wxID_ANY, "Previous track", ""},
                                       {wxID_ANY, "Next track", ""},
                                       {wxID_ANY, "&Back", ""},
                                       {wxID_ANY, "&Forward", ""},
                                       {wxID_ANY, "Near &end", ""},
                                       {wxID_ANY, "Sleep &timer", ""},
                                       {wxID_ANY, "&Queue", ""},
                                       {wxID_ANY, "Boo&kmarks", ""},
                                       {wxID_ANY, "&Chapters", ""}},
                                      shell::ButtonRow::Wrap);
    // Fourteen entries for fourteen buttons. The loop runs to the number of buttons, so a button
    // added to only one of the two lists would shift the pointers or read past the end of this
    // array.
    wxButton** fields[] = {&play_pause_button, &stop_button,           &mute_button,
                           &record_button,     &stop_recording_button, &previous_track_button,
                           &next_track_button, &back_button,           &forward_button,
                           &near_end_button,   &sleep_timer_button,    &queue_button,
                           &bookmarks_button,  &chapters_button};
    for (std::size_t i = 0; i < buttons.size(); ++i) *fields[i] = buttons[i];

    const auto skips = skip_labels();
    int skip = index_of(skips, base::json_string(data, "skip_amount"));
    // A saved label that is missing or no longer offered falls back to the default amount, so the
    // choice starts with a selection.
    if (skip == wxNOT_FOUND) skip = index_of(skips, DEFAULT_SKIP_LABEL);
    skip_choice = form.choice("Skip amount", skips, skip);
    skip_label = form.last_label();

    // The ceiling depends on the settings, so it is asked for here rather than fixed at 100;
    // apply_volume_preferences sets the range anew when they change.
    const int ceiling = media::max_volume(data);
    // No item is loaded yet, so the slider starts from the radio level, then the general one, then
    // 80. With no "radio_volume" and a "volume" of 65 it starts from 65. The value stays JSON so
    // that clamp_volume can deal with whatever type was stored.
    const json radio = data.contains("radio_volume") ? data["radio_volume"]
                       : data.contains("volume")     ? data["volume"]
                                                     : json(80);
    volume_slider =
        new wxSlider(form.panel(), wxID_ANY, media::clamp_volume(radio, data), 0, ceiling);
    form.add(volume_slider, "Volume", 0, "Volume");
    volume_label = form.last_label();

    // The podcast speed is preferred and the general speed is tried only when the first yields no
    // label. An absent key is passed on as a null JSON value.
    std::string speed = speed_choice_text(data.value("podcast_playback_speed", json()));
    if (speed.empty()) speed = speed_choice_text(data.value("playback_speed", json()));
    // After this step the label must start with a number, since std::stod throws otherwise, and
    // must be one of the offered speeds for index_of to find it.
    speed = speed_label_or_normal(speed);
    current_rate = std::stod(speed);
    const auto speeds = speeds_fastest_first();
    speed_choice = form.choice("Speed", speeds, index_of(speeds, speed));
    speed_label = form.last_label();

    const auto presets = labels_of(EQUALIZER_PRESETS);
    int preset = index_of(presets, base::json_string(data, "equalizer_preset"));
    if (preset == wxNOT_FOUND) preset = index_of(presets, "Off");
    equalizer_choice = form.choice("Equaliser preset", presets, preset, "Equaliser preset");
    equalizer_label = form.last_label();
    // Clamps while the value is still a long long, so a huge stored number cannot wrap when
    // narrowed to int. A stored 25 becomes 10, -40 becomes -10, and a missing key gives 0.
    const auto gain = [&](const char* key) {
        return static_cast<int>(std::clamp<long long>(base::json_int(data, key, 0), -10, 10));
    };
    bass_slider = new wxSlider(form.panel(), wxID_ANY, gain("equalizer_bass"), -10, 10);
    form.add(bass_slider, "Bass", 0, "Bass");
    bass_label = form.last_label();
    treble_slider = new wxSlider(form.panel(), wxID_ANY, gain("equalizer_treble"), -10, 10);
    form.add(treble_slider, "Treble", 0, "Treble");
    treble_label = form.last_label();
    form.finish();
    SetSize(wxSize(SMALL_WIDTH, SMALL_HEIGHT));
}

void PlayerFrame::bind_events() {
    // Adapts handlers that take no event to command events. The event is not skipped, so it counts
    // as handled once `fn` returns.
    auto on = [](wxWindow* control, const auto& type, std::function<void()> fn) {
        control->Bind(type, [fn = std::move(fn)](wxCommandEvent&) { fn(); });
    };
    on(play_pause_button, wxEVT_BUTTON, [this] { on_play_pause(); });
    on(stop_button, wxEVT_BUTTON, [this] { on_stop(); });
    on(mute_button, wxEVT_BUTTON, [this] { on_mute(); });
    on(record_button, wxEVT_BUTTON, [this] { on_record(); });
    on(stop_recording_button, wxEVT_BUTTON, [this] { on_stop_recording(); });
    on(previous_track_button, wxEVT_BUTTON, [this] { on_previous_track(); });
    on(next_track_button, wxEVT_BUTTON, [this] { on_next_track(); });
    on(back_button, wxEVT_BUTTON, [this] { on_back(); });
    on(forward_button, wxEVT_BUTTON, [this] { on_forward(); });
    on(near_end_button, wxEVT_BUTTON, [this] { on_near_end(); });
    on(sleep_timer_button, wxEVT_BUTTON, [this] { on_sleep_timer(); });
    on(queue_button, wxEVT_BUTTON, [this] { main_frame.open_queue_manager(); });
    on(bookmarks_button, wxEVT_BUTTON, [this] { on_go_bookmark(); });
    on(chapters_button, wxEVT_BUTTON, [this] { on_chapter_list(); });
    on(skip_choice, wxEVT_CHOICE, [this] { on_skip_amount(); });
    on(speed_choice, wxEVT_CHOICE, [this] { on_speed(); });
    on(equalizer_choice, wxEVT_CHOICE, [this] { on_equalizer_preset(); });
    volume_slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { on_volume(); });
    for (wxSlider* slider : {bass_slider, treble_slider})
        slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { on_equalizer_slider(); });
    // The focus is looked up when help is asked for, not when this is bound, so the text fits the
    // control the user is on at that moment.
    shell::bind_context_help(
        this, [this] { return context_help_text(wxWindow::FindFocus()); },
        media_centre_variant().context_help);
    // The event's address is passed so that on_close can veto it; direct callers may pass null.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { on_close(&event); });
    // The window's hook sees a key before the focused control does, so the sliders' own
    // steps (which replace the toolkit's) are offered first, and only what they pass on
    // reaches the window's key map.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Returning without Skip() uses up the key. The two equaliser sliders share one handler
        // and are told apart by the pointer passed to it.
        wxWindow* focus = wxWindow::FindFocus();
        if (focus == volume_slider && on_volume_slider_key(event)) return;
        if ((focus == bass_slider || focus == treble_slider) &&
            on_equalizer_slider_key(static_cast<wxSlider*>(focus), event))
            return;
        // Skip() passes an unused key on to the focused control. Without it, Tab, arrows and Space
        // would stop working in the buttons and choices.
        if (!on_key(event)) event.Skip();
    });
}

void PlayerFrame::show_status(const std::string& text) { main_frame.set_status_text(text); }

// ---- timer ----

void PlayerFrame::start_player_timer(int interval_ms) {
    // Zero or less would switch the re-arming off, so it is replaced by the normal tick.
    if (interval_ms <= 0) interval_ms = PLAYER_TICK_MS;
    // Leaves a timer already running at this rate alone. Restarting it would push the next tick
    // back: called every 400 ms with a 1000 ms interval, it would never fire.
    if (timer_ && timer_->is_running() && timer_interval_ms == interval_ms) return;
    // Stored before the start because the timer callback reads it to arm the following tick.
    timer_interval_ms = interval_ms;
    if (timer_) timer_->start(shell::Milliseconds(interval_ms));
}

// Clearing the interval matters as much as stopping the timer: the callback re-arms only while it
// is above zero, and start_player_timer compares against it.
void PlayerFrame::stop_player_timer() {
    if (timer_) timer_->stop();
    timer_interval_ms = 0;
}

// Returns to the normal tick after another interval was in use. With no loaded item or no player
// it does nothing, so it cannot start the tick on an idle window.
void PlayerFrame::restore_player_timer_interval() {
    if (loaded && player) start_player_timer(PLAYER_TICK_MS);
}

// ---- small shared operations ----

bool PlayerFrame::is_seekable_media() const {
    // Not the plain opposite of is_radio_media: without a station both are false, so neither the
    // seek controls nor the recording buttons are shown.
    return station && media_kind(*station) != MediaKind::Radio;
}

bool PlayerFrame::is_radio_media() const {
    return station && media_kind(*station) == MediaKind::Radio;
}

// Sets the accessible name along with the label, so that a screen reader is given the same time
// that is on screen.
void PlayerFrame::set_time_details(const std::string& message) {
    const wxString text = wx("Time: " + message);
    time_text->SetLabel(text);
    platform::set_accessible_name(time_text, text);
}

bool PlayerFrame::copy_text_to_clipboard(const std::string& value) {
    return shell::set_unicode_clipboard_text(value, media_centre_variant().clipboard);
}

// Read from the settings on each call, so a change in the options takes effect with the next
// message. A missing setting means no speech.
bool PlayerFrame::speech_messages_enabled() const {
    return base::json_bool(main_frame.user_data(), "speech_messages", false);
}

// For status the user may do without. Answers to a direct command, such as on_where_am_i, call the
// speaker themselves and ignore this setting.
void PlayerFrame::speak_optional_player_status(const std::string& message) {
    if (speech_messages_enabled()) speaker.say(message);
}

// Must be called again after a change of station, playlist, chapters or recording state, because
// nothing here watches them. The order matters: visibility first, then the layout, then the
// measuring, since the sizer's minimum height counts only shown controls.
void PlayerFrame::update_control_visibility() {
    const bool seekable = is_seekable_media();
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{back_button, forward_button, near_end_button, skip_label,
                                          skip_choice, speed_label, speed_choice})
        control->Show(seekable);
    const bool equaliser = equalizer_available();
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{equalizer_label, equalizer_choice, bass_label,
                                          bass_slider, treble_label, treble_slider}) {
        control->Show(equaliser);
        control->Enable(equaliser);
    }
    // The track buttons follow the host's playlist and not the kind of item, so they can appear
    // for radio as well.
    const bool playlist = main_frame.has_active_playlist();
    previous_track_button->Show(playlist);
    next_track_button->Show(playlist);
    bookmarks_button->Show(bookmarks_available());
    chapters_button->Show(!chapters.empty());
    const bool radio = is_radio_media();
    record_button->Show(radio);
    stop_recording_button->Show(radio);
    stop_recording_button->Enable(is_recording());
    panel->Layout();
    Layout();
    // Laid out at its width, the rows of buttons tell the height the shown controls
    // need: the window's inside is never less (its outer size holds the title bar
    // too), or the last sliders are squeezed, which GTK complains of.
    const wxSize size = GetClientSize();
    // The window only grows. With a client area of 550 by 330 and rows needing 410, it becomes 560
    // by 410, or 560 by 540 with the equaliser. When controls are hidden again the larger size
    // stays, which also keeps a size the user has chosen.
    wxSize wanted(std::max(size.x, SMALL_WIDTH),
                  std::max(size.y, GetSizer() ? GetSizer()->GetMinSize().y : 0));
    if (equaliser) wanted.y = std::max(wanted.y, EQUALISER_HEIGHT);
    // Skips the resize when nothing changed, so repeated calls leave the window as it is.
    if (wanted != size) {
        SetClientSize(wanted);
        Layout();
    }
}

// ---- where am I and help ----

std::string PlayerFrame::where_am_i_text(wxWindow* focus) const {
    // Builds one sentence from window title and focused control. With the title "News" and the
    // volume slider at 80 it reads "Player, News, Volume, 80 percent."
    std::string title = GetTitle().utf8_string();
    if (title.empty()) title = PLAYER_TITLE;
    // A choice without a selection would give an empty string, so the caller supplies the word to
    // say instead.
    auto selection = [](wxChoice* choice, const char* none) {
        return choice->GetSelection() == wxNOT_FOUND ? std::string(none)
                                                     : choice->GetStringSelection().utf8_string();
    };
    std::string control;
    if (focus == play_pause_button) {
        control = "Play or pause button";
    } else if (focus == stop_button) {
        control = "Stop button";
    } else if (focus == volume_slider) {
        control = "Volume, " + std::to_string(volume_slider->GetValue()) + " percent";
    } else if (focus == speed_choice) {
        control = "Speed, " + selection(speed_choice, "normal");
    } else if (focus == equalizer_choice) {
        control = "Equaliser preset, " + selection(equalizer_choice, "Off");
    } else if (focus == queue_button) {
        control = "Queue button, " + std::to_string(main_frame.playback_queue_size()) + " queued";
    } else if (focus == bass_slider) {
        control = "Bass, " + format_equalizer_value(bass_slider->GetValue());
    } else if (focus == treble_slider) {
        control = "Treble, " + format_equalizer_value(treble_slider->GetValue());
    } else if (focus == skip_choice) {
        control = "Skip amount, " + selection(skip_choice, "unknown");
    } else if (focus == time_text) {
        control = time_text->GetLabel().utf8_string();
    } else {
        // Also the branch for a null focus, hence the check before asking for the accessible name.
        // A control with no name is called "current control".
        const std::string name = focus ? platform::accessible_name(focus).utf8_string() : "";
        control = name.empty() ? "current control" : name;
    }
    return "Player, " + title + ", " + control + ".";
}

void PlayerFrame::on_where_am_i() { speaker.say(where_am_i_text(wxWindow::FindFocus())); }

// Compares the focus with each control that has its own text; a null focus or any other control,
// such as the mute or track buttons, gets the general window text at the end. The keys named are
// fixed text, so a change in the key map has to be made here by hand too.
std::string PlayerFrame::context_help_text(wxWindow* focus) const {
    if (focus == play_pause_button)
        return lines({"This is the Play or Pause control.", "",
                      "Press Enter or Space to pause or resume the current audio.",
                      "C also pauses or resumes playback in the player window."});
    if (focus == stop_button)
        return lines({"This is the Stop control.", "", "Press Enter or Space to stop playback."});
    if (focus == volume_slider)
        return lines(
            {"This is the Volume control.",
             "Radio, podcasts, and local audio files each remember their own volume level.",
             "You can also remember the current volume for this specific item when a recording "
             "is unusually quiet.",
             "The amount changed is controlled by the volume step setting in Options.",
             "If Allow volume above 100 percent is checked in Options, this control can be raised "
             "to 200 percent.",
             "", "Up Arrow increases volume.", "Down Arrow decreases volume.",
             "Control+Shift+V remembers the current volume for this item.",
             "Control+Alt+V clears the remembered volume for this item."});
    if (focus == speed_choice)
        return lines({"This is the Speed control.",
                      "It chooses a playback speed for podcasts or local audio files. Radio always "
                      "plays at normal speed.",
                      "", "Up Arrow moves to the previous speed.",
                      "Down Arrow moves to the next speed.",
                      "Left bracket decreases speed in the player window.",
                      "Right bracket increases speed in the player window.",
                      "Control+Shift+Y remembers the current speed for this item.",
                      "Control+Alt+Y clears the remembered speed for this item."});
    if (focus == skip_choice)
        return lines({"This is the Skip amount control.",
                      "It determines how far Back and Forward move through seekable audio.", "",
                      "Up Arrow moves to the previous skip amount.",
                      "Down Arrow moves to the next skip amount.",
                      "Left brace decreases the skip amount in the player window.",
                      "Right brace increases the skip amount in the player window."});
    if (focus == back_button)
        return "This is the Back control. Press Enter or Space to move backward by the selected "
               "skip amount.";
    if (focus == forward_button)
        return "This is the Forward control. Press Enter or Space to move forward by the selected "
               "skip amount.";
    if (focus == near_end_button)
        return "This control moves close to the end of the current file. It is useful for "
               "checking the end of a long recording or audio book.";
    if (focus == sleep_timer_button)
        return lines({"This is the Sleep Timer control.",
                      "It chooses how long playback should continue before Media Centre stops it. "
                      "Choose Off to clear an active sleep timer.",
                      "", "Press Enter or Space to open the Sleep Timer dialog."});
    if (focus == queue_button)
        return "This is the Queue Manager control. Press Enter or Space to review queued tracks. "
               "The queue plays after the current track finishes.";
    if (focus == bookmarks_button)
        return "This is the Bookmarks control. Press Enter or Space to choose a saved bookmark for "
               "the current local file or podcast temporary playback copy.";
    if (focus == chapters_button)
        return "This is the Chapters control. Press Enter or Space to choose from the chapter "
               "markers in the current audio file, where chapters are available.";
    if (focus == equalizer_choice)
        return lines({"This is the Graphic equaliser preset control.",
                      "It chooses a graphic equaliser preset for podcasts and local audio files. "
                      "The setting is not applied to radio streams.",
                      "", "Up Arrow moves to the previous preset.",
                      "Down Arrow moves to the next preset."});
    if (focus == bass_slider)
        return lines({"This is the Graphic bass control.", "", "Up Arrow increases bass.",
                      "Down Arrow decreases bass.", "Page Up increases bass in larger steps.",
                      "Page Down decreases bass in larger steps."});
    if (focus == treble_slider)
        return lines({"This is the Graphic treble control.", "", "Up Arrow increases treble.",
                      "Down Arrow decreases treble.", "Page Up increases treble in larger steps.",
                      "Page Down decreases treble in larger steps."});
    if (focus == record_button)
        return "This is the Record control for radio streams. Press Enter or Space to start "
               "recording the current radio station.";
    if (focus == stop_recording_button)
        return "This is the Stop recording control for radio streams. Press Enter or Space to "
               "finish the current radio recording.";
    return lines(
        {"This is the Quilmo Media Player window.",
         "Use the standard controls to play, pause, stop, move through audio, adjust volume, "
         "change speed, manage bookmarks, use the queue, show the current source, and record "
         "radio streams where available.",
         "",
         "F7 marks the beginning of a selection in a local audio file or podcast temporary "
         "playback copy.",
         "F8 marks the end of a selection in a local audio file or podcast temporary playback "
         "copy.",
         "F9 plays the selected audio without creating a file.",
         "F10 creates a new file from the selected audio.",
         "Control+F10 appends the selected audio to an existing file of the same format.",
         "Control+Shift+H writes an embedded MP3 chapter at the current position."});
}

void PlayerFrame::on_context_help() {
    shell::show_context_help(this, context_help_text(wxWindow::FindFocus()),
                             media_centre_variant().context_help);
}

// ---- closing ----

void PlayerFrame::on_close(wxCloseEvent* event, bool bypass_tray) {
    // Copied before anything is stopped, because the deferred call below needs the item that was
    // playing even if `station` has changed by the time it runs.
    const std::optional<Station> playing = station;
    const bool player_only = main_frame.is_player_only_session();
    // Hiding to the tray returns before anything is stopped, so playback goes on. A forced close
    // or `bypass_tray` skips this path even when the setting is on.
    if (base::json_bool(main_frame.user_data(), "minimize_to_tray_on_exit", false) &&
        !main_frame.is_force_closing() && !bypass_tray) {
        main_frame.hide_to_tray();
        if (event && event->CanVeto()) event->Veto();
        return;
    }
    // Hiding to the tray keeps a recording; a real close ends it, with its status line.
    stop_recording(false);
    if (loaded && player) {
        // Saved before the stop, while the back-end still holds the item.
        save_current_position();
        // A failing back-end is logged and the close carries on, so the window can still be
        // hidden.
        try {
            player->stop();
        } catch (const std::exception& error) {
            shell::write_diagnostic("Player stop on close failed. " + shell::describe_error(error),
                                    true);
        }
    }
    // Play after a close starts the item again rather than toggling a stopped back-end.
    loaded = false;
    stop_player_timer();
    stop_suggested_chapter_timer();
    Hide();
    // Both follow-ups are deferred so that neither closing the program nor moving the focus
    // happens inside this handler. A player-only session ends the program, and only otherwise does
    // the focus return to the item. With no station, neither call is made.
    if (player_only)
        after(0, [this] { main_frame.close_program(); });
    else if (playing)
        after(0, [this, playing] { main_frame.focus_after_player_close(*playing); });
    // The veto keeps the toolkit from destroying the hidden window, which is reused for the next
    // item. An event that cannot be vetoed is left to take its course.
    if (event && event->CanVeto()) event->Veto();
}

// Gives up the back-end but keeps the window. The timers stop first, so no tick meets a player
// that is being closed, and calling it without a player is harmless.
void PlayerFrame::destroy_player() {
    stop_player_timer();
    stop_suggested_chapter_timer();
    if (!player) return;
    // on_close has already saved the position and cleared `loaded`, so closing the window and then
    // destroying the player does not save it twice.
    if (loaded) save_current_position();
    try {
        player->close();
    } catch (const std::exception& error) {
        shell::write_diagnostic("Player close failed. " + shell::describe_error(error), true);
    }
    // Reached even when close() threw, so a player that failed to close is never used again.
    player.reset();
    loaded = false;
}

// ---- per-item volume and speed ----

int PlayerFrame::max_volume() const { return media::max_volume(main_frame.user_data()); }

// Takes JSON so that a stored setting of any type and a plain slider value go through the same
// limits.
int PlayerFrame::clamp_volume(const json& value) const {
    return media::clamp_volume(value, main_frame.user_data());
}

std::optional<std::string> PlayerFrame::speed_setting_key() const {
    return station ? media::speed_setting_key(*station) : std::nullopt;
}

// Gathers what the key functions need beyond the item itself: whether it is the current one, the
// active folder book and the address lookup.
OverrideKeyContext PlayerFrame::override_context(const std::optional<Station>& item) const {
    OverrideKeyContext context;
    // Compares by value, so an equal copy of the station counts as current. Without an item or a
    // station this is false.
    context.is_current = item && station && *item == *station;
    context.folder_book_key = main_frame.active_folder_book_key();
    context.lookup = source_lookup();
    return context;
}

// An empty `item` stands for the current station. The same fallback is used for both arguments,
// because the context must describe the very item the key is made for. With neither, the key
// function receives an empty optional.
std::optional<std::string> PlayerFrame::volume_override_key_for_station(
    const std::optional<Station>& item) const {
    return media::volume_override_key_for_station(item ? item : station,
                                                  override_context(item ? item : station));
}

std::optional<std::string> PlayerFrame::speed_override_key_for_station(
    const std::optional<Station>& item) const {
    return media::speed_override_key_for_station(item ? item : station,
                                                 override_context(item ? item : station));
}

// Looks up the item's own key first and passes it on with the settings, so a remembered speed can
// be considered before the general one.
std::string PlayerFrame::speed_label_for_station(const Station& item) const {
    return media::speed_label_for_station(item, speed_override_key_for_station(item),
                                          main_frame.user_data());
}

int PlayerFrame::volume_for_station(const Station& item) const {
    return media::volume_for_station(item, volume_override_key_for_station(item),
                                     main_frame.user_data());
}

// Shows the item's level and returns it for the caller to use; the back-end is not touched here.
// The range is set before the value, since with a ceiling raised from 100 to 200 a level of 150
// lies outside the old range.
int PlayerFrame::refresh_volume_slider_for_station(const Station& item) {
    volume_slider->SetRange(0, max_volume());
    const int volume = volume_for_station(item);
    volume_slider->SetValue(volume);
    return volume;
}

// Keeps the level now on the slider instead of looking up the item's stored one. If the ceiling
// drops from 200 to 100, a slider at 150 goes to 100 and the player follows.
void PlayerFrame::apply_volume_preferences() {
    volume_slider->SetRange(0, max_volume());
    const int volume = clamp_volume(volume_slider->GetValue());
    volume_slider->SetValue(volume);
    if (!player) return;
    try {
        // The maximum goes first here too, so that the new level is already within the back-end's
        // limit when it is set.
        player->set_volume_max(max_volume());
        player->set_volume(volume);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Volume preferences failed. " + shell::describe_error(error), true);
    }
}

void PlayerFrame::on_remember_item_volume() {
    if (!station) return speaker.say("No item loaded.");
    const auto key = volume_override_key_for_station(station);
    if (!key) return speaker.say("This item's volume cannot be remembered.");
    // Remembers what the slider shows at this moment, held to the current ceiling.
    const int value = clamp_volume(volume_slider->GetValue());
    remember_override(main_frame.user_data(), "media_volume_overrides", *key, value,
                      MAX_MEDIA_VOLUME_OVERRIDES);
    // Only what was written is said to be remembered; the failure is shown.
    if (!main_frame.try_save_settings()) return;
    shell::write_diagnostic("Remembered item volume: " + *key + " = " + std::to_string(value));
    const std::string message =
        "Volume " + std::to_string(value) + " percent remembered for this item.";
    show_status(message);
    speaker.say(message);
}

void PlayerFrame::on_remember_item_speed() {
    if (!station) return speaker.say("No item loaded.");
    // Checked before asking for a key, so radio gets its own explanation instead of the general
    // refusal.
    if (!is_seekable_media()) return speaker.say("Speed cannot be remembered for radio streams.");
    const auto key = speed_override_key_for_station(station);
    if (!key) return speaker.say("This item's speed cannot be remembered.");
    // Stores the label and not the number in `current_rate`, so the entry can be matched with the
    // speed list again. With nothing selected, the normal speed is remembered.
    const std::string label =
        speed_label_or_normal(speed_choice->GetStringSelection().utf8_string());
    remember_override(main_frame.user_data(), "media_speed_overrides", *key, label,
                      MAX_MEDIA_SPEED_OVERRIDES);
    if (!main_frame.try_save_settings()) return;
    shell::write_diagnostic("Remembered item speed: " + *key + " = " + label);
    const std::string message =
        "Speed " + speed_number_text(label) + " times remembered for this item.";
    show_status(message);
    speaker.say(message);
}

namespace {

// The text to say; empty when the clearing could not be saved (the failure is shown).
std::string clear_item_override(PlayerHost& host, const std::optional<std::string>& key,
                                const char* object_key, const char* cleared, const char* none) {
    // The key is tested first, as it may be empty and is dereferenced right after. The settings
    // are saved only when clear_override reports a change; otherwise the "none" text is returned
    // and nothing is written.
    if (key && clear_override(host.user_data(), object_key, *key)) {
        if (!host.try_save_settings()) return {};
        shell::write_diagnostic(std::string("Cleared ") + object_key + ": " + *key);
        return cleared;
    }
    return none;
}

}  // namespace

// Removes the stored entry only; the slider and the running player are not set to another level
// here.
void PlayerFrame::on_clear_item_volume() {
    if (!station) return speaker.say("No item loaded.");
    const std::string message = clear_item_override(
        main_frame, volume_override_key_for_station(station), "media_volume_overrides",
        "Remembered volume cleared for this item.", "No remembered volume for this item.");
    if (message.empty()) return;
    show_status(message);
    speaker.say(message);
}

// Has no check for radio, unlike on_remember_item_speed: an item without a key simply gets the "No
// remembered speed" answer.
void PlayerFrame::on_clear_item_speed() {
    if (!station) return speaker.say("No item loaded.");
    const std::string message = clear_item_override(
        main_frame, speed_override_key_for_station(station), "media_speed_overrides",
        "Remembered speed cleared for this item.", "No remembered speed for this item.");
    if (message.empty()) return;
    show_status(message);
    speaker.say(message);
}

// ---- media keys ----

SourceUrlLookup PlayerFrame::source_lookup() const {
    // Captures this frame, so the returned function must not be kept longer than the frame. The
    // host is asked at the time of each lookup, not when the function is made.
    return [this](const std::string& path_key) {
        return main_frame.podcast_cache_source_url(path_key);
    };
}

std::optional<std::string> PlayerFrame::current_media_key() const {
    return media::current_media_key(station, source_lookup());
}

std::string PlayerFrame::current_podcast_source_url() const {
    return media::current_podcast_source_url(station, source_lookup());
}

// True for a podcast whose address names a file that exists; an episode played from the web gives
// false, and so does having no station.
bool PlayerFrame::current_podcast_is_local_file() const {
    return station && media_kind(*station) == MediaKind::Podcast &&
           names_existing_file(station->stream_url);
}

// Also decides whether the Bookmarks button is shown: bookmarks_available() is true exactly when
// this returns a key.
std::optional<std::string> PlayerFrame::current_bookmark_key() const {
    return media::current_bookmark_key(station, source_lookup());
}

std::vector<std::string> PlayerFrame::current_bookmark_keys() const {
    return media::current_bookmark_keys(station, source_lookup());
}

}  // namespace quilmo::media
