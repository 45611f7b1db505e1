/*
 * Runs a file manager's main window, which shows a folder, a zip archive or a portable device as
 * rows in one list, with a drive choice, a path box and a status line around it. The rows live in
 * items_ and the place shown lives in view_; the list's virtual model reads cell text straight
 * from items_, so a change of rows must be followed by a refill that brings the model's row count
 * back in step. The three loaders share a pattern: check the target, stop a running search, record
 * history, update view_, then sort the rows, swap them in and put the cursor back. Slower work
 * goes to background tasks that hand a result to a callback, which looks at the window's state
 * again before changing it. Activating the window reloads the place shown, and several flags hold
 * that back during boxes, searches and file operations.
 */
#include "filemanager/file_manager_frame.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/drives.h"
#include "filemanager/existing_paths.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "filemanager/zip_archive.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

/// The rows as the list draws them: each cell's text is made when it is shown.
class FileListModel : public wxDataViewVirtualListModel {
  public:
    // The model starts with no rows and holds just a reference to the frame, so a cell's text
    // comes from whatever items_ and view_ contain at that moment.
    explicit FileListModel(const QuilmoFileManagerFrame& frame)
        : wxDataViewVirtualListModel(0), frame_(frame) {}
    unsigned int GetColumnCount() const override { return 5; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    // Between a swap of items_ and the refill, the model can still count more rows than the vector
    // holds. The row test turns such a request into an empty cell instead of a read past the end.
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
        const auto& items = frame_.items();
        value = row < items.size()
                    ? wx(column_text(frame_.view(), items[row], static_cast<int>(column)))
                    : wxString();
    }
    // Refusing the value keeps the list read-only: names are not edited inside a cell.
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

  private:
    const QuilmoFileManagerFrame& frame_;
};

namespace {

// What tells a folder's entries changed: its modification time, unless that is so
// recent that a further change could share it.
std::optional<FolderStamp> folder_stamp(const fs::path& folder) {
    // stat follows symbolic links, so a link to a folder is stamped with the times of the folder
    // it points to.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are compared: a folder changed at second 100 gets no stamp at second 101 and
    // gets one from second 102. A modification time in the future gives a negative difference and
    // so no stamp either.
    if (now.tv_sec - st.st_mtim.tv_sec < 2) return std::nullopt;
    return FolderStamp{folder, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Carries the outcome of a portable-device copy from the background task to its callback, which
// looks at error first, then cancelled, then found. The path in local is worth using only when
// found is true.
struct PortableOpenResult {
    fs::path local;
    bool found = false;
    bool cancelled = false;
    std::string error;
};

}  // namespace

// The order of the body matters: the view settings shape the title and columns, and load_folder
// writes to the controls, so the settings and build_controls must come before it.
QuilmoFileManagerFrame::QuilmoFileManagerFrame(const FrameStart& start, shell::Speaker* speaker,
                                               shell::Scheduler& scheduler,
                                               std::function<double()> monotonic)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(980, 620)),
      speaker_(speaker),
      scheduler_(scheduler),
      monotonic_(std::move(monotonic)),
      size_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      portable_open_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      search_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      paste_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      zip_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      extract_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      zip_clean_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      stale_task_(scheduler, shell::BackgroundTask::OnCancel::Abandon),
      alive_(std::make_shared<bool>(true)) {
    // The notice is kept until after the first load because load_folder ends in update_status,
    // which would write over it on the status line.
    const SettingsRead read = read_settings();
    const Json& settings = read.settings;
    view_.detail_mode = detail_mode(settings);
    view_.show_full_path_title = setting_truth(settings, "show_full_path_title", true);
    view_.remove_app_name_from_title = setting_truth(settings, "remove_app_name_from_title", false);
    build_controls();
    build_window_keys();
    bind_events();
    load_folder(start.start_path);
    // Named once the first rows are in: naming makes the list's accessible object,
    // which would otherwise be told of every cell of a large folder one by one.
    platform::set_accessible_name(list_, "Files");
    // A settings file that had to be set aside is told once, after the first load.
    if (!read.notice.empty()) output_status(read.notice);
    end_stopped_pastes();
    if (start.focus_location) {
        // With the whole path selected, the first character typed replaces it.
        location_->SelectAll();
        shell::give_first_focus(location_);
    } else {
        list_->SetFocus();
    }
}

// The shared alive_ flag turns false before anything else is torn down, so a holder of another
// copy of the pointer can still read it and learn that the window is gone.
QuilmoFileManagerFrame::~QuilmoFileManagerFrame() {
    *alive_ = false;
    size_task_.cancel();
    portable_open_task_.cancel();
    // The shared stop flag is raised before the task itself is cancelled, and the paste and
    // extract tasks below follow the same order. The other tasks cancelled here have no separate
    // flag.
    search_cancel_->store(true);
    search_task_.cancel();
    paste_cancel_->store(true);
    paste_task_.cancel();
    zip_task_.cancel();
    extract_cancel_->store(true);
    extract_task_.cancel();
    stale_task_.cancel();
    // The speaker may be null, as in output_status: the window works without speech.
    if (speaker_) speaker_->drop_pending_braille();
}

// Controls are created in the order Tab visits them: drive choice, location, list. Each label is
// made just before its control, and link_label ties the pairs together at the end, once both
// exist.
void QuilmoFileManagerFrame::build_controls() {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* drive_label = new wxStaticText(panel, wxID_ANY, "&Drive");
    drive_box_ = new wxChoice(panel, wxID_ANY);
    platform::set_accessible_name(drive_box_, "Drive");
    platform::keep_focusable_when_empty(drive_box_);
    auto* location_label = new wxStaticText(panel, wxID_ANY, "&Location");
    // Without wxTE_PROCESS_ENTER the box would not send the text-enter event that bind_events uses
    // to open the typed path.
    location_ =
        new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    location_->SetHint("Folder path");
    platform::set_accessible_name(location_, "Location");
    row->Add(drive_label, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(8);
    row->Add(drive_box_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(16);
    row->Add(location_label, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(8);
    row->Add(location_, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 0, wxEXPAND | wxALL, 8);

    // wxDV_MULTIPLE lets several rows be selected at once, which is why the selection readers
    // below collect and sort rows instead of asking for a single one.
    list_ = new wxDataViewCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxDV_MULTIPLE | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
    model_ = new FileListModel(*this);
    list_->AssociateModel(model_);
    // The model is born with one reference and AssociateModel adds its own. Dropping the first
    // leaves the list as the owner, so model_ is a plain pointer that is valid as long as the list
    // keeps the model.
    model_->DecRef();
    platform::keep_headers_out_of_tab_order(list_);
    column->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    status_ = new wxStaticText(panel, wxID_ANY, "Ready");
    platform::set_accessible_name(status_, "Status");
    column->Add(status_, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(column);

    shell::link_label(drive_label, drive_box_);
    shell::link_label(location_label, location_);
    populate_drive_choices(false);
}

void QuilmoFileManagerFrame::bind_events() {
    // The char hook is sent to the window before the focused control gets the key, so window-wide
    // keys work wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, &QuilmoFileManagerFrame::on_char_hook, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive()) on_activate_reload();
        // Skip lets the event go on to wx's own handlers after this one.
        event.Skip();
    });
    // The drives are read again when the choice gets the focus, so one plugged in since the last
    // look can be found. The selection is set afterwards because it has to refer to the new
    // entries.
    drive_box_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        populate_drive_choices(true);
        update_drive_selection();
        event.Skip();
    });
    // Choosing an entry changes the status line and opens nothing, so the arrow keys can pass over
    // drives without loading each one.
    drive_box_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_status(); });
    drive_box_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        // All three ids are reserved up front, even when the eject command is left out. A command
        // that was not offered cannot be returned, and a dismissed menu gives an id that matches
        // none of them.
        const int open_id = wxWindow::NewControlId(), eject_id = wxWindow::NewControlId(),
                  refresh_id = wxWindow::NewControlId();
        menu.Append(open_id, "&Open selected drive\tEnter");
        // The entry can hold something other than a path, so its type is tested before std::get,
        // which throws on the wrong alternative. The eject command then appears just for a
        // removable drive.
        if (auto entry = selected_drive_entry(); entry &&
                                                 std::holds_alternative<fs::path>(*entry) &&
                                                 is_removable_drive(std::get<fs::path>(*entry))) {
            menu.AppendSeparator();
            menu.Append(eject_id, wx("&Eject USB drive " + std::get<fs::path>(*entry).string()));
        }
        menu.AppendSeparator();
        menu.Append(refresh_id, "&Refresh drive list\tF5");
        const int chosen = GetPopupMenuSelectionFromUser(menu);
        if (chosen == open_id) open_selected_drive();
        if (chosen == eject_id) on_eject_drive();
        if (chosen == refresh_id) {
            populate_drive_choices(true);
            // Refreshing the drives also refreshes the list, under the same conditions as an
            // activation: it does nothing during a search or a paste, for example.
            on_activate_reload();
        }
    });
    location_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_location_enter(); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_open_item(); });
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) { on_context_menu(); });
    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        // Moving to another row starts again from the first column.
        current_column_ = 0;
        if (const FileItem* item = selected_item(); item && is_tagged(*item))
            indicate_tagged_item();
        event.Skip();
    });
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); },
        [this](const std::string& text) { output_status(text); });
    shell::bind_context_help(
        this, [this] { return context_help_text(); }, quilmo_file_manager_variant().context_help);
}

// --- Output ---------------------------------------------------------------

void QuilmoFileManagerFrame::output_line(const std::string& message) {
    // Changes the status text without speech, unlike output_status.
    status_->SetLabel(wx(message));
}

// The text is both shown and spoken. A later update_status replaces the label, so a message that
// should stay visible has to be sent after a load.
void QuilmoFileManagerFrame::output_status(const std::string& message, bool interrupt) {
    status_->SetLabel(wx(message));
    if (speaker_) speaker_->say(message, interrupt);
}

void QuilmoFileManagerFrame::show_dialog(const std::string& message, const std::string& title) {
    // While the box is open, on_activate_reload returns at once, so an activation of the window
    // cannot replace the rows behind the box.
    showing_box_ = true;
    shell::show_information_box(this, message, title.empty() ? APP_NAME : title);
    showing_box_ = false;
}

bool QuilmoFileManagerFrame::ask_yes_no(const std::string& message, bool default_no) {
    showing_box_ = true;
    const bool yes = shell::ask_yes_no(this, message, APP_NAME, default_no);
    showing_box_ = false;
    return yes;
}

// A missing sound file is passed over in silence.
void QuilmoFileManagerFrame::play_sound_file(const fs::path& sound) {
    if (is_existing_file(sound)) platform::play_sound_async(sound);
}

void QuilmoFileManagerFrame::indicate_tagged_item() {
    // Preference 0 gives the message, 1 the sound and 2 both; another value gives neither.
    // indicate_progress reads the preference the same way.
    const int preference = quilmo_sound_preference();
    if (preference == 1 || preference == 2) play_sound_file(quilmo_tag_sound());
    if (preference == 0 || preference == 2) output_status("Tagged.");
}

// The percentage picks the sound file as well as the words: 40 with preference 2 plays the sound
// chosen for 40 and says "40 percent."
void QuilmoFileManagerFrame::indicate_progress(int percent) {
    const int preference = quilmo_sound_preference();
    if (preference == 1 || preference == 2) play_sound_file(quilmo_progress_sound(percent));
    if (preference == 0 || preference == 2) output_status(std::to_string(percent) + " percent.");
}

// --- The list -------------------------------------------------------------

void QuilmoFileManagerFrame::configure_columns() {
    // The column count is compared first and the loop runs only while the answer is still yes, so
    // GetColumn is not asked for an index the list lacks. Titles decide whether the columns are
    // the same; widths can be changed in place.
    const auto columns = view_columns(view_);
    bool same = list_->GetColumnCount() == columns.size();
    for (unsigned i = 0; same && i < columns.size(); ++i)
        same = list_->GetColumn(i)->GetTitle() == wx(columns[i].label);
    if (same) {
        // The rows stay for the next refill to change in place: a column that goes or
        // comes is told to the screen reader once for every row.
        for (unsigned i = 0; i < columns.size(); ++i)
            if (list_->GetColumn(i)->GetWidth() != columns[i].width)
                list_->GetColumn(i)->SetWidth(columns[i].width);
        return;
    }
    // The model is emptied before the columns go, so no rows are there while they change. It stays
    // empty afterwards, which is why the loaders call set_file_list_items after this method.
    platform::refill_rows(list_, [this, &columns] {
        model_->Reset(0);
        list_->ClearColumns();
        int model_column = 0;
        for (const auto& c : columns) {
            // The search view's fourth column is the location, the others keep their cells.
            list_->AppendTextColumn(wx(c.label), static_cast<unsigned>(model_column++),
                                    wxDATAVIEW_CELL_INERT, c.width, wxALIGN_NOT,
                                    wxDATAVIEW_COL_RESIZABLE);
        }
    });
}

void QuilmoFileManagerFrame::set_file_list_items(std::size_t focus_index) {
    platform::refill_rows(list_, [this] {
        // Each row that comes or goes is told to the screen reader cell by cell, rows
        // kept are told as a whole: the rows shown are kept unless most are new.
        const unsigned shown = model_->GetCount();
        // items_ must already hold the new rows here. From 100 rows to 90, 90 are kept and 10
        // differ, so the last 10 are deleted one by one. From 10 to 100, 90 differ against 10
        // kept, so the model is reset. An empty list on either side also means a reset, since
        // nothing is kept.
        const auto wanted = static_cast<unsigned>(items_.size());
        const unsigned kept = std::min(shown, wanted);
        if (std::max(shown, wanted) - kept >= kept) return model_->Reset(wanted);
        for (unsigned row = shown; row < wanted; ++row) model_->RowAppended();
        // Rows are removed from the end, so each index passed is the last row at that moment.
        for (unsigned row = shown; row > wanted; --row) model_->RowDeleted(row - 1);
        // Kept rows may now stand for different items, and the appends and deletions say nothing
        // about them, so the list must be told to read them again.
        platform::rows_changed_in_place(list_);
    });
    if (!items_.empty()) set_focused_index(focus_index);
}

// An index past the end lands on the last row: 7 in a list of 5 becomes 4. The empty case has to
// return first, because size() - 1 would wrap around to a huge number.
void QuilmoFileManagerFrame::set_focused_index(std::size_t index) {
    if (items_.empty()) return;
    index = std::min(index, items_.size() - 1);
    // The list allows several selected rows, so without this the new row would be added to the old
    // selection.
    list_->UnselectAll();
    const wxDataViewItem item = model_->GetItem(static_cast<unsigned>(index));
    list_->Select(item);
    // Without a cursor yet (the window opens on the list) the kit puts it: wx's would
    // be told as the window opens and cut its title off.
    if (list_->GetCurrentItem().IsOk()) list_->SetCurrentItem(item);
    list_->EnsureVisible(item);
    platform::set_list_cursor(list_, static_cast<int>(index));
}

// Gives the topmost selected row, whatever order the list reports: with rows 7 and 3 selected the
// answer is 3. Rows beyond items_ are ignored, which covers a model that has not been refilled
// yet.
std::optional<std::size_t> QuilmoFileManagerFrame::selected_index() const {
    wxDataViewItemArray selections;
    list_->GetSelections(selections);
    std::optional<std::size_t> first;
    for (const auto& s : selections) {
        const std::size_t row = model_->GetRow(s);
        if (row < items_.size() && (!first || row < *first)) first = row;
    }
    // The row the arrows stand on counts when nothing is selected.
    if (!first) {
        const wxDataViewItem current = list_->GetCurrentItem();
        if (current.IsOk() && model_->GetRow(current) < items_.size())
            first = model_->GetRow(current);
    }
    return first;
}

// The pointer leads into items_ and is dead once a loader replaces the vector, so a caller that
// goes on to load must copy what it needs first. The placeholder row of an empty folder counts as
// no item.
const FileItem* QuilmoFileManagerFrame::selected_item() const {
    const auto index = selected_index();
    if (!index || items_[*index].is_placeholder) return nullptr;
    return &items_[*index];
}

std::vector<FileItem> QuilmoFileManagerFrame::real_items() const {
    std::vector<FileItem> out;
    for (const auto& i : items_)
        if (!i.is_placeholder) out.push_back(i);
    return out;
}

bool QuilmoFileManagerFrame::file_list_has_focus() const { return platform::holds_focus(list_); }

std::string QuilmoFileManagerFrame::item_action_key(const FileItem& item) const {
    // The namespace must be written out because this method hides the free function of the same
    // name.
    return filemanager::item_action_key(item, view_);
}

// An item with an empty action key does not count as tagged.
bool QuilmoFileManagerFrame::is_tagged(const FileItem& item) const {
    const std::string key = item_action_key(item);
    return !key.empty() && tags_.count(key);
}

// Tags win over the selection and are returned whole, including paths that are not among the rows
// shown. Without tags the selected rows are used from top to bottom. Unlike selected_index, this
// does not fall back to the cursor row, so nothing selected gives an empty result, as does an
// archive or a portable device.
std::vector<std::string> QuilmoFileManagerFrame::action_paths() const {
    if (view_.in_archive() || view_.in_portable_device()) return {};
    if (!tags_.empty()) return {tags_.begin(), tags_.end()};  // a set: sorted by character code
    std::vector<std::string> paths;
    wxDataViewItemArray selections;
    list_->GetSelections(selections);
    std::vector<std::size_t> rows;
    for (const auto& s : selections) rows.push_back(model_->GetRow(s));
    std::sort(rows.begin(), rows.end());
    for (std::size_t row : rows)
        if (row < items_.size() && !items_[row].is_placeholder && items_[row].path)
            paths.push_back(*items_[row].path);
    return paths;
}

// Works in archives and on portable devices too, since it returns copies of the items and not
// paths. If there are tags but none of them is in the current rows, the result is empty; the
// selection is not used in their place.
std::vector<FileItem> QuilmoFileManagerFrame::action_items() const {
    std::vector<FileItem> out;
    if (!tags_.empty()) {
        for (const auto& i : items_)
            if (is_tagged(i)) out.push_back(i);
        return out;
    }
    wxDataViewItemArray selections;
    list_->GetSelections(selections);
    std::vector<std::size_t> rows;
    for (const auto& s : selections) rows.push_back(model_->GetRow(s));
    std::sort(rows.begin(), rows.end());
    for (std::size_t row : rows)
        if (row < items_.size() && !items_[row].is_placeholder) out.push_back(items_[row]);
    return out;
}

void QuilmoFileManagerFrame::update_status() {
    // The placeholder is left out of the count, so an empty folder is reported with 0 items
    // although the list shows one row.
    const auto real = static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [](const FileItem& i) { return !i.is_placeholder; }));
    status_->SetLabel(wx(status_text(view_, real, tags_.size())));
}

void QuilmoFileManagerFrame::update_window_title() { SetTitle(wx(window_title(view_))); }

// --- Loading --------------------------------------------------------------

void QuilmoFileManagerFrame::stop_search() {
    cancel_search();
    leave_search_results();
}

// Passing nothing means the move is not to be remembered. Reloads do this, so that refreshing a
// place does not add a step back to itself.
void QuilmoFileManagerFrame::push_history(std::optional<HistoryEntry> entry) {
    if (entry) back_stack_.push_back(std::move(*entry));
}

// The column position and the search text belong to the rows being left and must not carry over to
// the new ones.
void QuilmoFileManagerFrame::switch_common() {
    current_column_ = 0;
    search_text_.clear();
}

bool QuilmoFileManagerFrame::load_folder(const fs::path& requested,
                                         std::optional<HistoryEntry> history,
                                         std::optional<std::string> focus_path,
                                         std::optional<std::size_t> fallback_focus_index) {
    // The path is tidied as text, without looking at the disk: "/home/a/../b/" becomes "/home/b/".
    // The slash at the end is taken off further down.
    const fs::path folder = fs::path(absolute_drive_path(requested.string())).lexically_normal();
    // Tested before anything changes, so a wrong path leaves the view, the history and a running
    // search as they were.
    if (!is_existing_folder(folder)) {
        output_status("Folder not found.");
        return false;
    }
    stop_search();
    // Without a requested item the cursor tries to stay on the one it is on now. This must be read
    // while items_ still holds the old rows.
    if (!focus_path)
        if (const FileItem* focused = selected_item(); focused && focused->path)
            focus_path = *focused->path;
    push_history(std::move(history));
    view_.archive_path.reset();
    view_.archive_folder.clear();
    view_.portable_location.reset();
    // "/home/b/" is stored as "/home/b", while "/" alone is kept because cutting it would leave an
    // empty path.
    view_.current_path = folder.string().size() > 1 && folder.string().back() == '/'
                             ? fs::path(folder.string().substr(0, folder.string().size() - 1))
                             : folder;
    update_window_title();
    switch_common();
    update_drive_selection();
    // ChangeValue sends no text event, which SetValue would.
    location_->ChangeValue(wx(view_.current_path.string()));
    // The stamp is taken before the entries are read. A change made during the reading then gives
    // the folder a later time than the stamp, and the next activation notices it; a stamp taken
    // afterwards would hide it.
    listed_ = folder_stamp(view_.current_path);
    std::vector<FileItem> entries;
    try {
        entries = folder_entries(view_.current_path);
    } catch (const std::exception& error) {
        // The view has already moved to this folder, so its list is shown empty instead of with
        // the previous folder's rows. With the stamp gone, a later activation cannot mistake that
        // empty list for an up-to-date one.
        listed_.reset();
        items_.clear();
        configure_columns();
        set_file_list_items(0);
        show_dialog(std::string("This folder could not be opened. ") + error.what());
        return false;
    }
    // Sorting comes before the search for the focus, since the index found below must be a
    // position in the sorted rows.
    sort_items(entries, sort_field_, sort_descending_);
    std::size_t focus = 0;
    bool found = false;
    if (focus_path) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].path == *focus_path) {
                focus = i;
                found = true;
                break;
            }
    }
    // If the item at row 4 was deleted, the fallback 4 now points to the one that followed it.
    // When it was the last row, set_focused_index pulls the index back into range.
    if (!found && fallback_focus_index) focus = *fallback_focus_index;
    // Added after the sort and the focus search, so that the placeholder takes no part in either.
    if (entries.empty()) entries.push_back(empty_folder_item());
    // The old rows are shown until the new ones take their place.
    items_ = std::move(entries);
    configure_columns();
    set_file_list_items(focus);
    update_status();
    return true;
}

bool QuilmoFileManagerFrame::load_archive(const fs::path& archive,
                                          const std::string& archive_folder,
                                          std::optional<HistoryEntry> history,
                                          std::optional<std::string> focus_name) {
    // Slashes at both ends are removed, so "/docs/" and "docs" name the same folder and an empty
    // string means the top of the archive.
    std::string inner = archive_folder;
    while (!inner.empty() && inner.front() == '/') inner.erase(0, 1);
    while (!inner.empty() && inner.back() == '/') inner.pop_back();
    if (!is_existing_file(archive)) {
        show_dialog("The archive could not be found.");
        return false;
    }
    stop_search();
    std::vector<FileItem> rows;
    try {
        // The rows are read before view_ or the history is touched, so an archive that raises
        // ArchiveError leaves the previous place on show.
        rows = archive_entries(archive, inner);
    } catch (const ArchiveError& error) {
        show_dialog(error.what());
        return false;
    }
    push_history(std::move(history));
    // current_path is left alone and still names the folder that was shown before the archive was
    // entered.
    view_.archive_path = archive;
    view_.archive_folder = inner;
    view_.portable_location.reset();
    switch_common();
    location_->ChangeValue(wx(current_location_text(view_)));
    sort_items(rows, sort_field_, sort_descending_);
    if (rows.empty()) rows.push_back(empty_folder_item());
    items_ = std::move(rows);
    configure_columns();
    std::size_t focus = 0;
    if (focus_name)
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].zip_name == *focus_name) {
                focus = i;
                break;
            }
    set_file_list_items(focus);
    update_window_title();
    update_status();
    return true;
}

bool QuilmoFileManagerFrame::load_portable_location(
    std::shared_ptr<const PortableLocation> location, std::optional<HistoryEntry> history,
    std::optional<std::string> focus_key, std::optional<std::string> focus_name) {
    if (!location) {
        output_status("Portable device not found.");
        return false;
    }
    std::vector<FileItem> rows;
    try {
        // Reading comes before stop_search here, so a device that cannot be read does not end a
        // search or alter the view.
        rows = portable_location_items(*location);
    } catch (const std::exception& error) {
        show_dialog(
            std::string("The portable device could not be opened. Make sure it is connected and "
                        "unlocked.\n\n") +
            error.what());
        return false;
    }
    stop_search();
    push_history(std::move(history));
    view_.archive_path.reset();
    view_.archive_folder.clear();
    // The location is shared and const, so history entries can point to the same object without a
    // copy.
    view_.portable_location = location;
    switch_common();
    update_drive_selection();
    location_->ChangeValue(wx(location->display_path()));
    configure_columns();
    sort_items(rows, sort_field_, sort_descending_);
    if (rows.empty()) rows.push_back(empty_folder_item());
    items_ = std::move(rows);
    std::optional<std::size_t> focus;
    if (focus_key)
        for (std::size_t i = 0; i < items_.size() && !focus; ++i)
            if (items_[i].portable_key == *focus_key) focus = i;
    // The name is a second try for when no row has the wanted key. Case is ignored, so "dcim"
    // finds "DCIM", and the first match wins.
    if (!focus && focus_name)
        for (std::size_t i = 0; i < items_.size() && !focus; ++i)
            if (base::casefold(items_[i].display_name()) == base::casefold(*focus_name)) focus = i;
    set_file_list_items(focus.value_or(0));
    update_window_title();
    update_status();
    return true;
}

// Must be called before a load, as it describes view_ and the focused row as they are now. For a
// plain folder, kind stays at its default; with no real item in focus, the entry's focus is not
// set.
HistoryEntry QuilmoFileManagerFrame::current_view_history_entry() const {
    HistoryEntry entry;
    const FileItem* focused = selected_item();
    if (view_.in_portable_device()) {
        entry.kind = HistoryEntry::Kind::Portable;
        entry.location = view_.portable_location;
        if (focused) entry.focus = focused->portable_key;
    } else if (view_.in_archive()) {
        entry.kind = HistoryEntry::Kind::Archive;
        entry.archive = *view_.archive_path;
        entry.archive_folder = view_.archive_folder;
        if (focused && focused->zip_name) entry.focus = *focused->zip_name;
    } else {
        entry.folder = view_.current_path;
        if (focused && focused->path) entry.focus = *focused->path;
    }
    return entry;
}

void QuilmoFileManagerFrame::on_activate_reload() {
    // A search just started from a dialog meets the activation the dialog's closing
    // brings: that reload would stop it before its first result.
    // Nor while a file operation runs: the list would show its work half done.
    if (showing_box_ || paste_running_ || portable_open_running_ || portable_delete_running_ ||
        portable_edit_running_ || view_.in_search_results || search_running_)
        return;
    // Compared after the reload to tell whether a failure left the same place on show.
    const std::string shown_key = current_location_text(view_);
    // A reload that failed showed its box; closing the box activates the window
    // again, which must not start the same failure over.
    if (reload_failure_shown_) {
        reload_failure_shown_ = false;
        return;
    }
    // This pointer dies when the loader swaps items_, but the loaders take their focus arguments
    // by value, so the copies are made in time.
    const FileItem* focused = selected_item();
    bool ok = true;
    if (view_.in_portable_device()) {
        ok = load_portable_location(view_.portable_location, std::nullopt,
                                    focused ? std::optional(focused->portable_key) : std::nullopt);
    } else if (view_.in_archive()) {
        ok = load_archive(*view_.archive_path, view_.archive_folder, std::nullopt,
                          focused && focused->zip_name ? focused->zip_name : std::nullopt);
    } else if (is_existing_folder(view_.current_path)) {
        // A large folder takes a while to list: only a change is worth it.
        if (listed_ && folder_stamp(view_.current_path) == listed_)
            return reload_when_entries_changed();
        // Reached when there is no stamp or the stamp differs. A folder that no longer exists gets
        // here in no case: its old rows simply stay.
        ok = load_folder(view_.current_path, std::nullopt, focused ? focused->path : std::nullopt,
                         selected_index());
    }
    if (!ok && current_location_text(view_) == shown_key) reload_failure_shown_ = true;
}

// A folder's modification time changes when entries are added, removed or renamed, but not when a
// file inside merely grows. So even with an equal stamp the entries themselves are compared, in
// the background.
void QuilmoFileManagerFrame::reload_when_entries_changed() {
    const fs::path folder = view_.current_path;
    // The stamps are collected here and moved into the task, so the background work does not touch
    // items_.
    stale_task_.run([stamps = entry_stamps(items_)](
                        const shell::TaskContext&) { return entries_changed(stamps); },
                    [this, folder](bool changed) {
                        // The user may have gone elsewhere or started something while the check
                        // ran. The result counts only if the same folder is still shown and
                        // nothing is under way that a reload would disturb.
                        if (!changed || view_.in_archive() || view_.in_portable_device() ||
                            view_.in_search_results || search_running_ || any_operation_running() ||
                            showing_box_ || view_.current_path != folder)
                            return;
                        const FileItem* focused = selected_item();
                        load_folder(folder, std::nullopt, focused ? focused->path : std::nullopt,
                                    selected_index());
                    });
}

// --- Opening ----------------------------------------------------------------

std::shared_ptr<const PortableLocation> QuilmoFileManagerFrame::portable_child_location(
    const FileItem& item) const {
    return std::make_shared<PortableLocation>(child_location(view_.portable_location, item));
}

void QuilmoFileManagerFrame::open_with_default_program(const fs::path& path,
                                                       const std::string& failure_prefix) {
    // Zero means success and shows nothing. Error codes other than the two named below are all
    // reported as a missing program.
    const int error = platform::shell_open(path.string());
    if (error == 0) return;
    const std::string reason = error == platform::SHELL_ERROR_FILE_NOT_FOUND
                                   ? "The file could not be found."
                               : error == platform::SHELL_ERROR_ACCESS_DENIED
                                   ? "Access to the file was refused."
                                   : "No program is set to open this kind of file.";
    show_dialog(failure_prefix.empty() ? reason : failure_prefix + " " + reason);
}

void QuilmoFileManagerFrame::on_open_item() {
    const FileItem* focused = selected_item();
    if (!focused) return;
    // A copy is needed because the loaders called from here replace items_, which the pointer
    // leads into.
    const FileItem item = *focused;
    if (view_.in_archive()) return open_archive_item(item);
    if (view_.in_portable_device()) return open_portable_item(item);
    if (!item.path) return;
    const fs::path path(*item.path);
    if (item.is_dir) {
        HistoryEntry entry;
        entry.folder = view_.current_path;
        // The history entry focuses the folder being opened, so going back puts the cursor on it
        // again.
        entry.focus = *item.path;
        if (load_folder(path, entry)) list_->SetFocus();
        return;
    }
    // An archive is entered like a folder instead of being given to another program. The extension
    // is lowercased first, so "Photos.ZIP" counts too.
    if (base::to_lower_ascii(path.extension().string()) == ".zip") {
        HistoryEntry entry;
        entry.folder = view_.current_path;
        entry.focus = *item.path;
        if (load_archive(path, "", entry)) {
            list_->SetFocus();
            // real_items leaves out the placeholder, so an archive without entries is recognised
            // although its list has one row. The message comes after the load because the load
            // sets the status line itself.
            if (real_items().empty()) output_status("Empty archive.");
        }
        return;
    }
    open_with_default_program(path);
}

void QuilmoFileManagerFrame::open_archive_item(const FileItem& item) {
    if (item.is_dir) {
        HistoryEntry entry;
        entry.kind = HistoryEntry::Kind::Archive;
        entry.archive = *view_.archive_path;
        entry.archive_folder = view_.archive_folder;
        entry.focus = item.zip_name;
        if (load_archive(*view_.archive_path, item.zip_name.value_or(""), entry)) list_->SetFocus();
        return;
    }
    // A file inside an archive has no path of its own to open, so it goes through extraction.
    extract_from_archive({item}, true);
}

void QuilmoFileManagerFrame::open_portable_item(const FileItem& item) {
    if (item.is_dir) {
        HistoryEntry entry;
        entry.kind = HistoryEntry::Kind::Portable;
        entry.location = view_.portable_location;
        entry.focus = item.portable_key;
        if (load_portable_location(portable_child_location(item), entry)) list_->SetFocus();
        return;
    }
    // Tested after the folder case, so the device can still be browsed while another operation
    // runs.
    if (any_operation_running()) {
        output_status("Another file operation is already running.");
        return;
    }
    const auto reference = item.shell_reference();
    if (!reference) {
        output_status("This portable-device file could not be opened.");
        return;
    }
    fs::path staging;
    try {
        staging = new_portable_open_folder(portable_open_dir());
    } catch (const std::exception& error) {
        show_dialog(std::string("A temporary folder could not be created. ") + error.what());
        return;
    }
    // Set before the task starts and cleared in its callback. Until then an activation does not
    // reload the list.
    portable_open_running_ = true;
    output_status(
        "Opening a temporary copy. Changes will not be saved back to the portable device.");
    const std::string name = item.display_name();
    // The work captures copies and not the frame, so it can run without touching the window;
    // whatever concerns the window is left to the callback.
    portable_open_task_.run(
        [reference = *reference, staging, name](const shell::TaskContext& task) {
            PortableOpenResult result;
            try {
                result.cancelled = shell_namespace_file_operation(
                    {reference}, {staging.string(), std::nullopt}, "copy", task.stop_flag());
            } catch (const std::exception& error) {
                result.error = error.what();
            }
            // Only a file directly inside the staging folder counts.
            const bool plain = !name.empty() && name != "." && name != ".." &&
                               name.find_first_of("/\\") == std::string::npos &&
                               name.find(':') == std::string::npos;
            // Joining with an absolute name would drop the staging folder: "/tmp/x" joined with
            // "/etc/y" is "/etc/y". That is why found requires a plain name as well as an existing
            // file.
            result.local = staging / name;
            result.found = plain && is_existing_file(result.local);
            return result;
        },
        [this](PortableOpenResult result) {
            // Cleared before the outcome is examined, so that errors and cancellation also end the
            // operation.
            portable_open_running_ = false;
            if (!result.error.empty()) {
                show_dialog("The portable-device file could not be opened. " + result.error);
            } else if (result.cancelled) {
                output_status("Open cancelled.");
            } else if (!result.found) {
                show_dialog("The item was copied, but the temporary file could not be found.");
            } else {
                open_with_default_program(
                    result.local,
                    "The file was copied from the portable device, but the desktop could "
                    "not open it.");
            }
        });
}

void QuilmoFileManagerFrame::on_location_enter() {
    const std::string text = base::python_strip(location_->GetValue().utf8_str().data());
    // The text shown for a device is a display path, not one on the disk, so pressing Enter on it
    // unchanged gets its own message instead of "Folder not found."
    if (view_.in_portable_device() && text == view_.portable_location->display_path()) {
        output_status("The portable-device location cannot be edited as a folder path.");
        list_->SetFocus();
        return;
    }
    if (!is_existing_folder(absolute_drive_path(text))) {
        output_status("Folder not found.");
        list_->SetFocus();
        return;
    }
    // The history entry is built as an argument, before load_folder runs, so it records the place
    // being left.
    load_folder(text, current_view_history_entry());
    list_->SetFocus();
}

// Selecting the text lets the first key typed replace the old path.
void QuilmoFileManagerFrame::focus_location_for_quick_entry() {
    location_->SetFocus();
    location_->SelectAll();
}

}  // namespace quilmo::filemanager
