// The main window's layout and lists, its per-account preferences with the
// mute and navigation toggles, and the services the dialogs ask of it.
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/list_rows.h>

#include "base/text.h"
#include "shell/data_files.h"
#include "social/core/local_filter_rules.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;
namespace prefs = quilmo::social;

// ---- layout ----

void MainFrame::build_ui() {
    // The order matters: the panel and the lists must exist before apply_timeline_order and
    // refresh_accounts_list at the end can fill them. The raw pointers own nothing, as each window
    // is deleted by its parent and the sizers go with the panel they are set on.
    CreateStatusBar();
    posts_panel_ = new wxPanel(this);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(new wxStaticText(posts_panel_, wxID_ANY, APP_NAME), 0, wxALL, 8);

    auto* content = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    accounts_label_ = new wxStaticText(posts_panel_, wxID_ANY, "Accounts");
    left->Add(accounts_label_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    accounts_list_ = new wxListBox(posts_panel_, wxID_ANY);
    platform::set_accessible_name(accounts_list_, "Accounts");
    left->Add(accounts_list_, 0, wxEXPAND | wxALL, 8);
    left->Add(new wxStaticText(posts_panel_, wxID_ANY, "Timelines"), 0, wxLEFT | wxRIGHT | wxTOP,
              8);
    areas_ = new wxListBox(posts_panel_, wxID_ANY);
    platform::set_accessible_name(areas_, "Timelines");
    // Proportion 1 gives the timelines list the spare height of the left column, while the
    // accounts list keeps its own height. The column itself is added with 0, so extra width goes
    // to the posts.
    left->Add(areas_, 1, wxEXPAND | wxALL, 8);
    content->Add(left, 0, wxEXPAND);

    posts_sizer_ = new wxBoxSizer(wxVERTICAL);
    posts_sizer_->Add(new wxStaticText(posts_panel_, wxID_ANY, "Posts"), 0,
                      wxLEFT | wxRIGHT | wxTOP, 8);
    posts_ = new wxListBox(posts_panel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxLB_SINGLE);
    platform::set_accessible_name(posts_, "Posts");
    platform::use_uniform_list_rows(posts_);
    // The sizer fills the panel with it: without a minimum of its own the list
    // would measure every row's text at each layout to find its best width.
    posts_->SetMinSize(posts_->FromDIP(wxSize(200, 120)));
    posts_->SetToolTip("Posts");
    posts_sizer_->Add(posts_, 1, wxEXPAND | wxALL, 8);
    posts_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { show_context_menu(); });
    // Code that moves the selection raises the suppress flag, as select_post_row does, and during
    // a timeline switch it stays up until the saved row is focused. Only other selections count as
    // the user reaching a post.
    posts_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
        if (!suppress_post_selection_events_) handle_post_focus(posts_->GetSelection());
        event.Skip();
    });

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The command numbers are copied here, so a later change to command_ids_ does not reach the
    // buttons. View has no command of its own: -1 marks it, and its click calls on_view_post
    // directly.
    const std::vector<std::pair<const char*, int>> row = {
        {"Refresh", wxID_REFRESH},
        {"New Post", wxID_NEW},
        {"Reply", command_ids_[CommandId::ID_REPLY]},
        {"View", -1},
        {"Links", command_ids_[CommandId::ID_OPEN_LINKS]}};
    for (const auto& [label, id] : row) {
        // The buttons carry their own numbers: the menu's stock items would
        // give them stock labels and icons.
        auto* button = new wxButton(posts_panel_, wxID_ANY, label);
        platform::set_accessible_name(button, label);
        button->SetToolTip(label);
        // The id is copied into the handler because row is a local that is gone by the time a
        // button is pressed.
        button->Bind(wxEVT_BUTTON, [this, id = id, name = std::string(label)](wxCommandEvent&) {
            if (id == -1)
                on_view_post();
            else
                run_command(id);
        });
        buttons->Add(button, 0, wxRIGHT, 8);
        buttons_.push_back(button);
    }
    posts_sizer_->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    content->Add(posts_sizer_, 1, wxEXPAND);
    main->Add(content, 1, wxEXPAND);
    posts_panel_->SetSizer(main);

    areas_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_area_changed(); });
    accounts_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_account_changed(); });
    apply_timeline_order(timeline_order_, current_area_);
    refresh_accounts_list();
    create_menu_bar();
    update_window_title();
}

// Rebuilds the timelines list in the given order and picks the row to select: the wanted timeline,
// else the current one, else the first. It sets current_area_ but loads no posts; that is up to
// the caller.
void MainFrame::apply_timeline_order(const std::vector<std::string>& order,
                                     const std::string& selected) {
    // build_ui passes the member itself, so this can be a self-assignment, which std::vector
    // allows. Before the window is built only the order is kept.
    timeline_order_ = order;
    if (!areas_) return;
    const bool suppressed = suppress_timeline_selection_events_;
    suppress_timeline_selection_events_ = true;
    // Puts the flag back on each way out, the early return for an empty order included. It
    // restores the earlier value and not false, so a caller that had already suppressed the events
    // keeps them suppressed.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{suppress_timeline_selection_events_, suppressed};
    const auto labels = timeline_labels(block());
    areas_->Clear();
    // One row per entry, in the same order and without gaps: timeline_at_index relies on a row
    // number being an index into timeline_order_. A timeline without a label shows its name.
    for (const auto& timeline : order) {
        const auto label = labels.find(timeline);
        areas_->Append(label != labels.end() ? label->second : timeline);
    }
    if (order.empty()) {
        update_window_title();
        return;
    }
    auto find = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name);
    };
    // With order {"Home", "Mentions", "Local"}, a wanted "Mentions" selects row 1. If the wanted
    // name is not in the order and the current area is "Local", row 2 is selected; if neither is
    // there, row 0.
    auto target = find(selected);
    if (selected.empty() || target == order.end()) target = find(current_area_);
    if (target == order.end()) target = order.begin();
    areas_->SetSelection(int(target - order.begin()));
    current_area_ = *target;
    update_window_title();
}

// Writes the settings only when the stored choice really changed, so that selecting the same
// timeline again costs no disk write.
void MainFrame::remember_selected_timeline() {
    if (social::remember_selected_timeline(block(), current_area_, timeline_order_))
        (void)report_data_save(settings_->save());
}

void MainFrame::refresh_accounts_list() {
    if (!accounts_list_) return;
    const auto rows = account_rows(accounts(), active_account_key_);
    accounts_list_->Clear();
    for (const auto& label : rows.labels) accounts_list_->Append(label);
    if (rows.selected >= 0) accounts_list_->SetSelection(rows.selected);
    // With no accounts, both the list and its label are hidden. Show does not move the neighbours
    // by itself, so Layout has to run for the timelines to take up the space.
    const bool any = !rows.labels.empty();
    accounts_list_->Show(any);
    accounts_label_->Show(any);
    posts_panel_->Layout();
}

// Appends the account's stored dynamic timelines that the order does not have yet, skipping the
// temporary ones. It works on a copy, and apply_timeline_order then replaces the order and the
// rows together so that they stay in step.
void MainFrame::restore_dynamic_timeline_entries() {
    std::vector<std::string> order = timeline_order_;
    for (const auto& [name, config] : dynamic_timelines(block()).items()) {
        if (temporary_timelines().count(name)) continue;
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    apply_timeline_order(order, current_area_);
}

// An index outside the order, such as the -1 of a list without a selection, is answered with Home
// and not with an empty name.
std::string MainFrame::timeline_at_index(int index) const {
    return index >= 0 && size_t(index) < timeline_order_.size() ? timeline_order_[size_t(index)]
                                                                : "Home";
}

int MainFrame::posts_count() const { return posts_ ? int(posts_->GetCount()) : 0; }

// The list's own answer: -1 when there is no list or no row is selected.
int MainFrame::actual_selected_post_index() const { return posts_ ? posts_->GetSelection() : -1; }

// Takes the first row when rows exist but none is selected, as happens right after a timeline
// switch clears the selection. Code that must tell the two cases apart needs
// actual_selected_post_index.
int MainFrame::selected_post_index() const {
    const int selected = actual_selected_post_index();
    if (selected >= 0) return selected;
    return posts_count() > 0 ? 0 : -1;
}

// ---- preferences ----

bool MainFrame::pack_exists(std::string_view name) {
    const auto packs = sound_manager_->available_packs();
    return std::find(packs.begin(), packs.end(), name) != packs.end();
}

std::vector<std::string> MainFrame::post_columns(const AccountKey& key) {
    return account_post_columns(block(key));
}

// Hands out a copy: changes to it take effect only through set_local_filters, which in turn
// changes the account's block in memory and does not save it.
Json MainFrame::local_filters(const AccountKey& key) { return prefs::local_filters(block(key)); }

void MainFrame::set_local_filters(const Json& filters, const AccountKey& key) {
    prefs::set_local_filters(block(key), filters);
}

// The timeline's name is not looked at, so an item is judged alike in whichever timeline it
// stands.
bool MainFrame::is_item_filtered(const Json& item, std::string_view, const AccountKey& key) {
    // The id first: learning it may re-key the account's block and move every block.
    const std::string own = own_account_id_for_key(key);
    return is_hidden_by_local_filters(prefs::local_filters(block(key)), item, own);
}

Json MainFrame::nicknames(const AccountKey& key) { return prefs::nicknames(block(key)); }

void MainFrame::set_nicknames(const Json& list, const AccountKey& key) {
    prefs::set_nicknames(block(key), list);
}

std::string MainFrame::apply_nicknames(std::string_view text, const AccountKey& key) {
    return prefs::apply_nicknames(block(key), text);
}

std::string MainFrame::formatted_post_text(const StatusRecord& post, bool condense_mentions,
                                           bool multiline, const AccountKey& key) {
    return prefs::formatted_post_text(block(key), post, condense_mentions, multiline);
}

std::string MainFrame::automatic_announcement_post_text(std::string_view text,
                                                        const AccountKey& key) {
    return prefs::automatic_announcement_post_text(block(key), text);
}

bool MainFrame::use_ctrl_enter_to_send() {
    return flag_value(reading_settings(block()), "ctrl_enter_to_send");
}

// The mute states are kept apart: output and speech as flags on the account's block, sounds inside
// its sound settings, and the app-wide mute in app_output_muted_.
bool MainFrame::account_output_muted(const AccountKey& key) {
    return flag_value(block(key), "output_muted");
}
bool MainFrame::account_speech_muted(const AccountKey& key) {
    return flag_value(block(key), "speech_muted");
}
bool MainFrame::account_sounds_muted(const AccountKey& key) {
    return flag_value(sound_settings(block(key), [this](auto n) { return pack_exists(n); }),
                      "muted");
}
// This setter and the next change the settings in memory only; the toggles that call them do the
// saving.
void MainFrame::set_account_output_muted(bool muted, const AccountKey& key) {
    block(key)["output_muted"] = muted;
}
void MainFrame::set_account_sounds_muted(bool muted, const AccountKey& key) {
    sound_settings(block(key), [this](auto n) { return pack_exists(n); })["muted"] = muted;
}

bool MainFrame::should_speak_timeline(const std::string& timeline, const AccountKey& key) {
    return prefs::should_speak_timeline(block(key), timeline, app_output_muted_);
}

bool MainFrame::should_play_timeline_sound(const std::string& timeline, const AccountKey& key) {
    return prefs::should_play_timeline_sound(block(key), timeline, app_output_muted_,
                                             [this](auto n) { return pack_exists(n); });
}

// Plays an event if the account and the app allow sounds, without asking about a timeline. The
// account and its sound settings are held by reference, so nothing that may re-key the blocks,
// such as looking up the own account id, may come in between.
void MainFrame::play_sound_event(std::string_view event, const AccountKey& key) {
    Json& account = block(key);
    const auto exists = [this](std::string_view n) { return pack_exists(n); };
    if (!should_play_sounds(account, app_output_muted_, exists)) return;
    const Json& sounds = sound_settings(account, exists);
    const auto pack = sounds.find("pack");
    // A pack name that is missing, not text or blank ends in silence; " Soft " is played from the
    // pack "Soft".
    const std::string name = pack != sounds.end() && pack->is_string()
                                 ? base::python_strip(pack->get<std::string>())
                                 : "";
    if (name.empty()) return;
    sound_manager_->play(event, name, sound_volume(sounds));
}

// Two gates in a row: the timeline must be allowed to sound, then play_sound_event checks the
// account again and finds the pack.
void MainFrame::play_timeline_sound_event(std::string_view event, const std::string& timeline,
                                          const AccountKey& key) {
    if (should_play_timeline_sound(timeline, key)) play_sound_event(event, key);
}

// An existing timeline of the same name has its whole configuration replaced, not merged.
void MainFrame::persist_dynamic_timeline_config(const std::string& name, const Json& config) {
    dynamic_timelines(block())[name] = config;
    (void)report_data_save(settings_->save());
}

// Forgets the configuration, the posts cached in memory and the reading position together, with
// one save after all three. The order and the visible list are not touched here, so the row stays
// until the order is applied again.
void MainFrame::remove_dynamic_timeline(const std::string& name) {
    dynamic_timelines(block()).erase(name);
    cache_->timeline_cache().erase(name);
    timeline_positions(block()).erase(name);
    (void)report_data_save(settings_->save());
}

// Temporary timelines are known only for the active account and win over a stored one of the same
// name. The answer is empty when the timeline has no readable configuration, as for the fixed
// timelines that are not stored as dynamic ones.
std::string MainFrame::timeline_kind(const std::string& name, const AccountKey& key) {
    if (key_for(key) == active_account_key_) {
        if (const auto it = temporary_timeline_configs_.find(name);
            it != temporary_timeline_configs_.end() && it->second.is_object())
            return it->second.value("kind", "");
    }
    const Json& dynamic = dynamic_timelines(block(key));
    const auto it = dynamic.find(name);
    if (it == dynamic.end() || !it->is_object()) return "";
    const auto kind = it->find("kind");
    return kind != it->end() && kind->is_string() ? kind->get<std::string>() : "";
}

std::string MainFrame::timeline_label(const std::string& name, const AccountKey& key) {
    return prefs::timeline_label(block(key), name);
}

// For the active account the choices come from the order now in use, for another one from what its
// block has stored, since timeline_order_ describes only the active account.
std::vector<std::string> MainFrame::unified_view_sources(const AccountKey& key) {
    const std::string wanted = key_for(key);
    if (wanted == active_account_key_)
        return prefs::unified_view_sources(
            block(key), unified_source_choices(timeline_order_, active_account_record()));
    Json& other = block(key);
    return prefs::unified_view_sources(other, stored_unified_source_choices(other));
}

// The same split as above: the live order for the active account, the stored choices for another.
bool MainFrame::unified_view_enabled(const AccountKey& key) {
    if (key_for(key) == active_account_key_)
        return std::find(timeline_order_.begin(), timeline_order_.end(), UNIFIED_VIEW_NAME) !=
               timeline_order_.end();
    const auto order = stored_unified_source_choices(block(key));
    return std::find(order.begin(), order.end(), UNIFIED_VIEW_NAME) != order.end();
}

// ---- the four toggles ----

void MainFrame::on_toggle_account_sounds() {
    // Called without a key, these read and change the active account. The new state is in memory
    // before the save, so when report_data_save answers false the announcement is skipped but the
    // change stays in effect.
    const bool muted = !account_sounds_muted();
    set_account_sounds_muted(muted);
    if (!report_data_save(settings_->save())) return;
    const auto account = active_account();
    announce(std::string(muted ? "Sounds muted for " : "Sounds enabled for ") +
             (account ? account_label(*account) : "this account"));
}

void MainFrame::on_toggle_account_output_mute() {
    const bool muted = !account_output_muted();
    set_account_output_muted(muted);
    if (!report_data_save(settings_->save())) return;
    const auto account = active_account();
    announce(
        std::string(muted ? "Speech and sounds muted for " : "Speech and sounds enabled for ") +
        (account ? account_label(*account) : "this account"));
}

// Flips only the member and the speaker; unlike the account toggles it stores nothing in the
// settings. Sounds follow because should_play_sounds is given the same flag.
void MainFrame::on_toggle_app_output_mute() {
    app_output_muted_ = !app_output_muted_;
    services_.speaker->set_muted(app_output_muted_);
    // Heard even while muted: it is the answer to the key itself.
    announce(app_output_muted_ ? "QuilmoSocial speech, Braille and sounds muted"
                               : "QuilmoSocial speech, Braille and sounds restored",
             true);
}

void MainFrame::on_toggle_quick_navigation() {
    quick_navigation_enabled_ = !quick_navigation_enabled_;
    settings()["quick_navigation_enabled"] = quick_navigation_enabled_;
    // The save is delayed, so the spoken answer comes at once and does not depend on its outcome,
    // unlike in the account toggles.
    save_settings_soon(250);
    SetStatusText(quick_navigation_enabled_ ? "Quick Navigation on." : "Quick Navigation off.");
    shell::SpeakOptions options;
    options.braille_immediate = true;
    services_.speaker->speak(
        quick_navigation_enabled_ ? "Quick Navigation on" : "Quick Navigation off", options);
}

// ---- services of later parts ----

std::string MainFrame::format_status_date(std::string_view iso_time) {
    return social::format_status_date(row_context(settings(), block()), iso_time);
}
// Each level is checked for its type before it is read: a null application or name gives an empty
// text, where get<std::string>() on a null would throw.
std::string MainFrame::status_client(const StatusRecord& post) {
    if (!post.is_object()) return "";
    const auto application = post.find("application");
    if (application == post.end() || !application->is_object()) return "";
    const auto name = application->find("name");
    return name != application->end() && name->is_string() ? name->get<std::string>() : "";
}
SoundManager& MainFrame::sound_manager() { return *sound_manager_; }
bool MainFrame::clear_timeline_cache_for_active_account() {
    return cache_->clear_timeline_cache_for_account(active_account_key_);
}

bool MainFrame::should_provide_confirmations() {
    return flag_value(settings(), "provide_confirmations", true);
}
// An unknown own id answers false before anything is compared, so a post without an author id
// cannot pass as the user's. Only the record's own account counts: one that wraps another post is
// judged by the wrapper's account.
bool MainFrame::is_own_status(const StatusRecord& post) {
    const std::string own = own_account_id_for_key();
    if (own.empty() || !post.is_object()) return false;
    const auto account = post.find("account");
    return account != post.end() && id_member(*account, "id") == own;
}

}  // namespace quilmo::social
