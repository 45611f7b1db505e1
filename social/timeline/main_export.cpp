// The main window's export and restore commands: one timeline or all of them as
// a text file, and the settings put back from one of the automatic backups.
#include <algorithm>
#include <set>

#include <wx/utils.h>

#include "shell/prompts.h"
#include "social/commands/timeline_export.h"
#include "social/core/constants.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/settings_backups.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/activation.h"
#include "social/ui/backup_restore_dialog.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// A null entry becomes a JSON null instead of being skipped, so the array keeps the length of the
// list.
Json items_json(const TimelineItems& items) {
    Json array = Json::array();
    for (const auto& item : items) array.push_back(item ? *item : Json());
    return array;
}

}  // namespace

// Leaving either dialog without agreeing returns with the settings files untouched.
void MainFrame::on_restore_settings_backup() {
    const auto backups = list_settings_backups(data_folder_);
    if (backups.empty()) return show_error("There are no settings backups to restore.");
    SettingsBackupRestoreDialog dialog(this, backups);
    if (dialog.ShowModal() != wxID_OK) return;
    const auto chosen = dialog.selected_backup();
    if (!chosen) return show_error("No settings backup is selected.");
    if (!confirmation_dialog(this,
                             "Restore settings from " + chosen->label + "? " + APP_NAME +
                                 " will close after the restore. Start it again to use the "
                                 "restored settings.",
                             "Restore Settings Backup"))
        return;
    try {
        // The present settings are backed up first, so that the restore can itself be undone. If
        // either call throws, the restoring flag is still unset and the program goes on with its
        // usual saves.
        create_settings_backup(true, "before_restore");
        restore_settings_backup_files(chosen->path, data_folder_);
    } catch (const std::exception& error) {
        return show_error(std::string("Could not restore the settings backup. ") + error.what());
    }
    // From here the files on disk are the backup's: nothing held in memory may
    // be written over them.
    set_restoring_settings_backup();
    shell::prompts().message(this, shell::MessageKind::Information,
                             "Settings backup restored. " + std::string(APP_NAME) +
                                 " will close now. Start it again to use the restored settings.",
                             APP_NAME, {});
    // on_close skips its settings save during a restore, so the flag has to be set before this
    // call.
    Close(true);
}

// Exports only what is already in memory: the shown timeline from current_statuses_, another
// selected one from the cache. An area that is in neither leaves items empty and ends in the
// error.
void MainFrame::on_export_timeline() {
    const std::string area = selected_area();
    TimelineItems items;
    if (area == current_area_) {
        items = current_statuses_;
    } else {
        // Looking up with find keeps an unloaded area from gaining an empty entry, which
        // on_export_all_timelines would take as held and export without fetching.
        auto& held = cache_->timeline_cache();
        if (const auto found = held.find(area); found != held.end()) items = found->second;
    }
    if (items.empty()) return show_error("There are no items to export.");
    const RowContext context = row_context(settings(), block());
    save_export_text(timeline_export_text(context, area, items_json(items)),
                     timeline_export_name(area));
}

// Fetches on the calling thread, so the window waits for the replies. Without a client the result
// is empty; errors are left to the caller, and on_export_all_timelines shows them.
std::vector<Json> MainFrame::load_timeline_items_sync(const std::string& area) {
    if (!client_) return {};
    const auto account = active_account();
    const int limit = platform_timeline_load_limit(settings(), account ? &*account : nullptr);
    const auto load_one = [&](const std::string& name) -> std::vector<Json> {
        if (base_timelines().count(name)) return client_->timeline(name, limit);
        const Json& saved = dynamic_timelines(block());
        Json config = Json();
        // The saved configuration wins; the temporary one is used only when the saved one is
        // absent or null. A name found in neither gives an empty list, not an error.
        if (const auto found = saved.find(name); found != saved.end()) config = *found;
        if (const auto found = temporary_timeline_configs_.find(name);
            config.is_null() && found != temporary_timeline_configs_.end())
            config = found->second;
        if (!config.is_object()) return {};
        const std::string kind = config.value("kind", "");
        if (kind != "conversation") return load_dynamic_timeline_items_sync(config, limit);
        // A thread reads oldest first; a failed id falls back to the other one kept.
        const std::string value = id_member(config, "value");
        const std::string fallback = id_member(config, "fallback_value");
        try {
            auto thread = client_->conversation(value);
            std::reverse(thread.begin(), thread.end());
            return thread;
        } catch (const std::exception&) {
            // A second request needs a different id: value 12 with fallback 15 goes on, while 12
            // with 12, or no fallback, rethrows the first error.
            if (fallback.empty() || fallback == value) throw;
        }
        auto thread = client_->conversation(fallback);
        std::reverse(thread.begin(), thread.end());
        return thread;
    };
    if (area != UNIFIED_VIEW_NAME) return load_one(area);
    TimelineItems merged;
    // The limit is passed for each source, and the merged list is not cut again here. A source
    // that throws ends the whole merge.
    for (const auto& source : unified_view_sources())
        for (auto& item : load_one(source)) merged.push_back(make_item(std::move(item)));
    std::vector<Json> sorted;
    for (const auto& item : sort_unified_items(merged)) sorted.push_back(*item);
    return sorted;
}

// Makes one block per timeline, in timeline_order_. A held list is used as it is, even when empty;
// the rest are fetched. One failed fetch abandons the export, so no file with gaps is written.
void MainFrame::on_export_all_timelines() {
    if (!client_) return;
    const RowContext context = row_context(settings(), block());
    std::vector<std::string> blocks;
    try {
        // The busy cursor ends with the try block, so it is gone before the error box or the save
        // dialog appears.
        wxBusyCursor busy;
        auto& held = cache_->timeline_cache();
        for (const auto& area : timeline_order_) {
            Json items;
            if (const auto found = held.find(area); found != held.end())
                items = items_json(found->second);
            else
                items = Json(load_timeline_items_sync(area));
            blocks.push_back(timeline_export_text(context, area, items));
        }
    } catch (const std::exception& error) {
        // The error's own text: a refusal is then shown as its fixed sentence alone.
        return show_error(std::string("Could not export all timelines. ") + error.what());
    }
    save_export_text(join_timeline_exports(blocks), ALL_TIMELINES_EXPORT_NAME);
}

void MainFrame::save_export_text(const std::string& text, const std::string& default_name) {
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return show_error("There is no text to export.");
    shell::FileRequest request;
    request.title = EXPORT_TIMELINE_TITLE;
    request.file_name = export_file_name(default_name);
    request.wildcard = EXPORT_FILE_FILTER;
    const auto path = shell::prompts().choose_save_file(this, request);
    // Without a chosen path the method ends silently; success is spoken only after the write has
    // reported no failure.
    if (!path) return;
    const auto result = write_export_file(*path, text);
    if (!result) return show_error("Could not export timeline. " + result.reason());
    services_.speaker->speak("Timeline exported");
    SetStatusText("Timeline exported to " + *path);
}

}  // namespace quilmo::social
