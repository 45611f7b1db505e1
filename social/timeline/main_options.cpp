// Options: the dialog filled with the current values, and on OK every value
// written back (a data folder move with its copy first), then only as much of
// the window refreshed as the changes need: a reload, the rows rebuilt from the
// items held, or the selection put back.
#include <wx/listbox.h>

#include "base/text.h"
#include "shell/data_files.h"
#include "shell/speech.h"
#include "social/core/constants.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/settings/options_dialog.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/activation.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Keeps the true and false members of a record and drops the rest, so a damaged setting cannot
// make get throw. For example, {"home": true, "mentions": "yes"} gives home alone. Anything but an
// object gives an empty map.
std::map<std::string, bool> flags_of(const Json& record) {
    std::map<std::string, bool> flags;
    if (record.is_object())
        for (const auto& [key, value] : record.items())
            if (value.is_boolean()) flags[key] = value.get<bool>();
    return flags;
}

// Starts from an explicit array so that an empty list is saved as [] and not as null.
Json text_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const auto& text : texts) array.push_back(text);
    return array;
}

// What decides the refresh after OK, noted before the dialog is shown.
struct OptionsBefore {
    std::string area;
    // Names the selected item itself, so it can be found again after its row has changed place.
    std::string identity;
    // The fallback when that item is no longer in the list; -1 means no row was selected.
    int row = -1;
    bool posts_focused = false;
    bool reverse = false;
    // The settings that change the text of a row, as strings in a fixed order, so that one
    // comparison covers them all.
    std::vector<std::string> text_settings;
    std::vector<std::string> order;
    std::map<std::string, std::string> labels;
    int load_limit = 0;
    int display_limit = 0;
    std::vector<std::string> columns;
    bool united = false;
    std::vector<std::string> united_sources;
};

}  // namespace

// Makes the row texts again from the items already held, without loading anything. Row i belongs
// to current_statuses_[i], so the rows must stay in that order and number. Set replaces all rows
// and with them the selection, which the caller has to put back.
void MainFrame::rebuild_post_rows() {
    if (!posts_) return;
    wxArrayString rows;
    for (const auto& item : current_statuses_) rows.Add(wxString::FromUTF8(row_line(item)));
    // Holds back drawing while the rows are replaced, so that the list does not flicker. Each
    // Freeze needs its Thaw.
    posts_->Freeze();
    posts_->Set(rows);
    posts_->Thaw();
}

// Looks for the item by identity first and uses the old row number if it is gone. With an empty
// list or no usable target the selection is left alone. The search runs to the end, so if two
// items share the identity, the later one is chosen.
void MainFrame::restore_post_selection_after_options(const std::string& identity, int row,
                                                     bool focus) {
    if (!posts_ || posts_->GetCount() == 0) return;
    int target = -1;
    if (!identity.empty())
        for (size_t i = 0; i < current_statuses_.size(); ++i)
            if (is_record(current_statuses_[i]) &&
                timeline_item_identity(*current_statuses_[i]) == identity)
                target = int(i);
    // The old number counts only if such a row still exists: with ten rows, 9 is accepted and 12
    // is not.
    if (target < 0 && row >= 0 && row < posts_count()) target = row;
    if (target < 0) return;
    select_post_row(target, focus, true);
}

// Saves what is pending, copies the folder, points each service at the copy, then reads accounts
// and settings again from there. It replaces the settings object, so any reference taken from
// settings() or block() before the call must not be used after it.
void MainFrame::move_data_folder(const std::filesystem::path& folder) {
    // What waits to be saved goes into the old folder first, so that the copy
    // takes it; once the pointer names the new folder nothing writes the old one.
    cache_->flush_pending_cache_saves();
    // The copy below reads the same folder, so the cache's writer has to be finished first, or a
    // file could be copied half written.
    cache_->wait_for_writer();
    // The delayed save is dropped because the next line saves at once. Left waiting, it could
    // write the old folder after the copy. A failed save is handed to report_data_save and does
    // not stop the move.
    settings_->cancel_pending_saves();
    (void)report_data_save(settings_->save());
    // A retry still running shares the queue: held through the copy, it then
    // writes its end into the new folder.
    outbox_->move_to(folder, [&] { copy_data_contents(data_folder_, folder); });
    diagnostics_->move_to(folder);
    // Released before the new one is made. A plain assignment would open the new log first and let
    // go of the old one afterwards.
    fault_log_.reset();
    fault_log_ = enable_fault_logging(folder);
    // Comes after the copy: if an exception leaves the copying step, this line is not reached and
    // the pointer still names the old folder.
    save_data_folder_pointer(folder);
    data_folder_ = folder;
    sound_manager_->set_data_folder(folder);
    cache_->set_data_folder(folder);
    accounts_.clear();
    {
        // A renewal on a client's thread meanwhile waits, then writes in the new folder.
        std::lock_guard guard(accounts_saving_->lock);
        // The file and the account list are exchanged under one lock, so a thread that saves under
        // it cannot pair the new file with the old accounts.
        accounts_saving_->file = std::make_unique<AccountsFile>(folder);
        const AccountsRead read = accounts_saving_->file->load();
        for (const auto& account : read.accounts)
            accounts_.push_back(std::make_shared<SharedAccount>(account));
        // Shares the same account objects with accounts_, so a renewal written into one of them is
        // seen through both lists.
        accounts_saving_->accounts = accounts_;
    }
    // Destroys the old settings object together with everything referenced inside it. The new one
    // holds a bare pointer to diagnostics_, which therefore has to outlive it.
    settings_ = std::make_unique<SettingsFile>(
        folder, SettingsFile::Services{
                    services_.scheduler, services_.clock, diagnostics_.get(),
                    [this](const shell::SaveResult& result) { (void)report_data_save(result); }});
    (void)settings_->load();
    // This flag is also kept in a member, so it must be read again from the settings just loaded.
    quick_navigation_enabled_ = flag_value(settings(), "quick_navigation_enabled");
    // Taken before on_options writes the dialog's values, so the backup holds the settings as they
    // came over with the copy.
    create_settings_backup(true, "data_location_changed");
    // Worked out again from the new settings and accounts. The result is stored, so the settings
    // agree with the account in use; an empty key is not written.
    active_account_key_ = initial_active_account_key(settings(), accounts());
    if (!active_account_key_.empty()) settings()["active_account"] = active_account_key_;
    // The old client belongs to an account object that has been replaced. If no account matches
    // the active key, client_ stays empty.
    client_.reset();
    for (const auto& shared : accounts_)
        if (account_key(shared->snapshot()) == active_account_key_) {
            client_ = create_client(shared, renewed_tokens_saver());
        }
    prefetch_instance_info();
}

void MainFrame::on_options() {
    const auto account = active_account();
    // The top-level members first: adding one may move the account blocks.
    const Json globals_now = global_shortcuts();
    const Json commands_now = command_shortcuts();
    // nlohmann's ordered_json keeps an object's members in a vector, so adding one may move all
    // the others. This reference holds as long as no new member is added to the level above, which
    // is why the shortcuts were read first.
    Json& account_block = block();
    const auto exists = [this](std::string_view name) { return pack_exists(name); };
    // Copies: filling in one member of the block may move the others.
    const Json sounds = sound_settings(account_block, exists);
    const Json reading = reading_settings(account_block);

    OptionsValues values;
    values.current_data_folder = data_folder_;
    values.reverse_timelines = flag_value(settings(), "reverse_timelines");
    values.condense_mentions = flag_value(settings(), "condense_mentions");
    values.notification_first_sentence = flag_value(settings(), "notification_first_sentence");
    values.open_single_link_without_dialog =
        flag_value(settings(), "open_single_link_without_dialog");
    values.timeline_order = timeline_order_;
    values.timeline_labels = social::timeline_labels(account_block);
    values.unified_view_sources =
        unified_view_settings(account_block).value("sources", Json::array());
    values.unified_source_choices =
        social::unified_source_choices(timeline_order_, active_account_record());
    values.speech_settings = flags_of(speech_timelines(account_block));
    values.minimize_to_tray = flag_value(settings(), "minimize_to_tray");
    values.play_startup_sound = flag_value(settings(), "play_startup_sound", true);
    // Entries that are not text are skipped, since get would throw on them.
    for (const auto& [name, text] : globals_now.items())
        if (text.is_string()) values.global_shortcuts[name] = text.get<std::string>();
    values.shortcut_actions = command_shortcut_actions();
    values.command_shortcuts = commands_now;
    // Without an account the dialog still opens, with "No account" as the label and mastodon as
    // the platform. An account whose platform is blank is treated as mastodon too.
    values.active_account_label = account ? account_label(*account) : "No account";
    values.active_account_platform = account ? account->platform : "mastodon";
    if (values.active_account_platform.empty()) values.active_account_platform = "mastodon";
    values.account_output_muted = account_output_muted();
    values.account_speech_muted = account_speech_muted();
    values.exclude_web_addresses_from_speech =
        flag_value(reading, "exclude_web_addresses_from_speech");
    values.sound_packs = sound_manager_->available_packs();
    values.selected_sound_pack = sounds.value("pack", "");
    values.sounds_muted = flag_value(sounds, "muted");
    values.sound_volume = sound_volume(sounds);
    // A missing timelines member counts as an empty object, and flags_of then leaves out whatever
    // is not a boolean.
    values.sound_timeline_settings = flags_of(sounds.value("timelines", Json::object()));
    values.content_warning_mode = reading.value("content_warning_mode", "text_only");
    values.remove_unicode = flag_value(reading, "remove_unicode");
    values.ctrl_enter_to_send = flag_value(reading, "ctrl_enter_to_send");
    values.sync_home_position = flag_value(reading, "sync_home_position");
    values.post_columns = post_columns();
    values.timeline_limit = timeline_load_limit(settings());
    values.timeline_display_limit = timeline_display_limit(settings());
    values.provide_confirmations = should_provide_confirmations();
    values.separate_reply_recipients = flag_value(settings(), "separate_reply_recipients");
    values.post_timestamps_12_hour = flag_value(settings(), "post_timestamps_12_hour");
    values.post_timestamps_relative = flag_value(settings(), "post_timestamps_relative");
    values.composition_word_wrap = flag_value(settings(), "composition_word_wrap");
    values.focus_posts_on_startup = flag_value(settings(), "focus_posts_on_startup");

    // Has to be filled before values is moved into the dialog, because several of its fields are
    // copied from there.
    OptionsBefore before;
    // With no area loaded yet, the one selected in the timeline list is used, so the comparison
    // after OK has something to compare with.
    before.area = current_area_.empty() ? selected_area() : current_area_;
    before.identity = selected_timeline_item_identity();
    before.row = actual_selected_post_index();
    before.posts_focused = posts_ && wxWindow::FindFocus() == posts_;
    before.reverse = values.reverse_timelines;
    // to_string turns a flag into "1" or "0", so this could be "1", "0", "0", "text_only", "1".
    // The order must match the list built after OK, or every OK would look like a change of text.
    before.text_settings = {std::to_string(values.condense_mentions),
                            std::to_string(values.post_timestamps_12_hour),
                            std::to_string(values.post_timestamps_relative),
                            values.content_warning_mode, std::to_string(values.remove_unicode)};
    before.order = timeline_order_;
    before.labels = values.timeline_labels;
    before.load_limit = values.timeline_limit;
    before.display_limit = values.timeline_display_limit;
    before.columns = values.post_columns;
    before.united = unified_view_enabled();
    before.united_sources = unified_view_sources();

    // values is moved from here and must not be read again; whatever is needed later has been
    // noted in before.
    OptionsDialog dialog(this, std::move(values));
    // Any other way of closing the dialog leaves before its values are read or written back.
    if (dialog.ShowModal() != wxID_OK) return;

    try {
        // Every value first, in the dialog's order; the move may replace the settings.
        const std::filesystem::path folder = dialog.get_data_folder();
        const bool reverse = dialog.get_reverse_timelines();
        const bool condense = dialog.get_condense_mentions();
        const bool first_sentence = dialog.get_notification_first_sentence();
        const bool single_link = dialog.get_open_single_link_without_dialog();
        const bool separate = dialog.get_separate_reply_recipients();
        const bool twelve_hour = dialog.get_post_timestamps_12_hour();
        const bool relative = dialog.get_post_timestamps_relative();
        const bool word_wrap = dialog.get_composition_word_wrap();
        const bool focus_posts = dialog.get_focus_posts_on_startup();
        const std::vector<std::string> united_sources = dialog.get_unified_view_sources();
        const std::vector<std::string> typed_order = dialog.get_timeline_order();
        const std::map<std::string, std::string> typed_labels = dialog.get_timeline_labels();
        const auto speech = dialog.get_speech_settings();
        const bool tray = dialog.get_minimize_to_tray();
        const bool startup_sound = dialog.get_play_startup_sound();
        const auto globals = dialog.get_global_shortcuts();
        const Json commands = dialog.get_command_shortcuts();
        const bool output_muted = dialog.get_account_output_muted();
        const bool speech_muted = dialog.get_account_speech_muted();
        const bool exclude_addresses = dialog.get_exclude_web_addresses_from_speech();
        const std::string pack = dialog.get_sound_pack();
        const bool sounds_muted = dialog.get_sounds_muted();
        const int volume = dialog.get_sound_volume();
        const auto sound_timelines = dialog.get_sound_timeline_settings();
        const std::string warning_mode = dialog.get_content_warning_mode();
        const bool remove_unicode = dialog.get_remove_unicode();
        const bool ctrl_enter = dialog.get_ctrl_enter_to_send();
        const bool sync_home = dialog.get_sync_home_position();
        const std::vector<std::string> columns = dialog.get_post_columns();
        const int load_limit = dialog.get_timeline_limit();
        const int display_limit = dialog.get_timeline_display_limit();
        const bool confirmations = dialog.get_provide_confirmations();

        // Remembered because a move forces a reload and changes the closing message.
        bool moved = false;
        // The question is asked only for a folder that is given and differs from the present one.
        // Answering no skips the move alone; the other options are still saved.
        if (!folder.empty() && !same_path(folder, data_folder_) &&
            confirmation_dialog(this,
                                "Change the data location now? Existing data will be copied to "
                                "the new location.",
                                "Change Data Location")) {
            move_data_folder(folder);
            moved = true;
        }

        // Fetched after the possible move, which replaces the settings object; a reference from
        // before it would point into freed memory.
        Json& top = settings();
        top["reverse_timelines"] = reverse;
        top["condense_mentions"] = condense;
        top["notification_first_sentence"] = first_sentence;
        top["open_single_link_without_dialog"] = single_link;
        top["separate_reply_recipients"] = separate;
        top["post_timestamps_12_hour"] = twelve_hour;
        top["post_timestamps_relative"] = relative;
        top["composition_word_wrap"] = word_wrap;
        top["focus_posts_on_startup"] = focus_posts;
        top["minimize_to_tray"] = tray;
        top["play_startup_sound"] = startup_sound;
        top["provide_confirmations"] = confirmations;
        // Built from nothing, so a shortcut the dialog no longer returns disappears instead of
        // lingering in the old object.
        Json global_object = Json::object();
        for (const auto& [name, text] : globals) global_object[name] = text;
        top["global_shortcuts"] = global_object;
        // Anything but an object is stored as an empty object, so the setting keeps its kind.
        top["command_shortcuts"] = commands.is_object() ? commands : Json::object();
        top["timeline_limit"] = load_limit;
        top["timeline_display_limit"] = display_limit;

        // Taken after the top-level writes: a new top-level key may move the blocks.
        Json& target = block();
        // The cleaned order, not the typed one, is used from here on: for the flags, the labels,
        // the closed timelines and the comparison below.
        const std::vector<std::string> order = sanitize_timeline_order_for_account(
            text_array(typed_order), active_account_record(), target);
        // New members may move the block's other members but not the block itself, so target stays
        // usable. A reference to something inside it would not.
        target["unified_view"] = Json{{"sources", text_array(united_sources)}};
        target["timeline_order"] = text_array(order);
        target["post_columns"] = text_array(columns);
        std::map<std::string, bool> spoken(speech.begin(), speech.end());
        Json speech_flags = Json::object();
        // Writes one flag for each timeline in the order and drops the rest. With home and
        // mentions in the order and just home set to false, home stays false and mentions becomes
        // true.
        for (const auto& name : order) {
            const auto found = spoken.find(name);
            speech_flags[name] = found == spoken.end() ? true : found->second;
        }
        target["speech_timelines"] = speech_flags;
        target["output_muted"] = output_muted;
        target["speech_muted"] = speech_muted;
        std::map<std::string, bool> sounding(sound_timelines.begin(), sound_timelines.end());
        Json sound_flags = Json::object();
        for (const auto& name : order) {
            // The unified view gets a speech flag above but no sound flag.
            if (name == UNIFIED_VIEW_NAME) continue;
            const auto found = sounding.find(name);
            sound_flags[name] = found == sounding.end() ? true : found->second;
        }
        // The object is replaced whole, as is the reading object below. A setting added to either
        // must be listed here as well, or it is lost on the next OK.
        target["sounds"] = Json{{"pack", pack},
                                {"muted", sounds_muted},
                                {"volume", volume},
                                {"timelines", sound_flags}};
        target["reading"] = Json{{"content_warning_mode", warning_mode},
                                 {"remove_unicode", remove_unicode},
                                 {"exclude_web_addresses_from_speech", exclude_addresses},
                                 {"ctrl_enter_to_send", ctrl_enter},
                                 {"sync_home_position", sync_home}};
        // A copy, written back after the loop. The loop calls timeline_positions(target), and a
        // reference into the block might not survive a change made there.
        Json dynamic = target.value("dynamic_timelines", Json::object());
        if (!dynamic.is_object()) dynamic = Json::object();
        std::map<std::string, std::string> labels;
        // Keeps a typed label if its timeline is still in the order and may be renamed.
        for (const auto& name : order)
            if (const auto found = typed_labels.find(name);
                found != typed_labels.end() && timeline_can_be_renamed(name))
                labels[name] = found->second;
        // Timelines that have left the order are closed here. erase returns the next position, so
        // the loop steps forward by itself only for an entry it keeps; stepping after an erase as
        // well would pass over one.
        for (auto it = dynamic.begin(); it != dynamic.end();) {
            if (std::find(order.begin(), order.end(), it.key()) != order.end()) {
                ++it;
                continue;
            }
            // The cached items and the saved position go with the timeline, so nothing of it is
            // left behind. The key is read before dynamic.erase, which invalidates the iterator.
            cache_->timeline_cache().erase(it.key());
            timeline_positions(target).erase(it.key());
            labels.erase(it.key());
            it = dynamic.erase(it);
        }
        target["dynamic_timelines"] = dynamic;
        Json label_object = Json::object();
        for (const auto& [name, label] : labels) label_object[name] = label;
        target["timeline_labels"] = label_object;
        // Saved once, after the last change to the block, so what is written is the complete set
        // of options.
        save_settings();

        const bool visible_order = before.reverse != reverse;
        const std::vector<std::string> text_settings = {
            std::to_string(condense), std::to_string(twelve_hour), std::to_string(relative),
            warning_mode, std::to_string(remove_unicode)};
        const bool visible_text =
            before.text_settings != text_settings || before.columns != columns;
        // The unified view counts as switched on when its name is in the cleaned order; there is
        // no flag for it among the dialog's values.
        const bool united_in =
            std::find(order.begin(), order.end(), UNIFIED_VIEW_NAME) != order.end();
        const bool united_changed =
            before.united != united_in || before.united_sources != united_sources;
        // Compares with the cleaned order, so a timeline removed by the cleaning counts as a
        // change just like one removed by the user.
        const bool order_changed = before.order != order;
        const bool labels_changed = before.labels != labels;
        const bool limits_changed =
            before.load_limit != load_limit || before.display_limit != display_limit;

        // The remembered column may lie beyond the new columns or mean another text, so reading
        // starts again at the first.
        if (visible_text) current_column_ = 0;
        if (order_changed || labels_changed || moved) {
            // The area shown before is asked for again only if its timeline is still in the order.
            const bool kept = std::find(order.begin(), order.end(), before.area) != order.end();
            timeline_order_ = order;
            apply_timeline_order(order, kept ? before.area : std::string());
        }
        remember_selected_timeline();
        // Shortcuts may have been changed in the dialog, so both the global keys and the window's
        // own key table are set up again from the saved settings.
        register_global_hotkeys();
        set_app_accelerators();
        // While the window is hidden the icon is left in place, even with the tray option off.
        if (!tray && IsShown()) remove_taskbar_icon();
        if (moved) {
            SetStatusText("Data location changed.");
            services_.speaker->speak("Data location changed");
        } else {
            SetStatusText("Options saved.");
            services_.speaker->speak("Options saved");
        }
        // Read after the new order has been applied, which may have selected another timeline than
        // before.
        const std::string now = selected_area();
        // The largest refresh needed wins. A changed load limit reloads the timeline, a switch to
        // relative timestamps alone rebuilds the rows, and a new sound volume alone does neither.
        // Changed sources of the unified view matter here only while that view is selected.
        if (moved || visible_order || limits_changed || now != before.area ||
            (united_changed && now == UNIFIED_VIEW_NAME)) {
            current_area_ = now;
            load_current_area(false);
        } else if (visible_text) {
            // Rebuilding clears the selection, so restoring it has to come second.
            rebuild_post_rows();
            restore_post_selection_after_options(before.identity, before.row, before.posts_focused);
        } else {
            // Reached also when the timeline order or labels changed but the same area is still
            // selected; the items are unchanged, so the selection is simply set again, with the
            // focus if the posts had it.
            restore_post_selection_after_options(before.identity, before.row, before.posts_focused);
        }
    } catch (const std::exception& error) {
        show_error("Could not change data location. " + std::string(error.what()));
    }
}

}  // namespace quilmo::social
