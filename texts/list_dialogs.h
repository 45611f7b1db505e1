// The quick lists over whatever program the user is in: all snippets to paste
// one, the clipboard history to paste an entry, the snippets to read one, the
// read-only view of a snippet and the editor of its body. The lists only hand
// back the choice; the main window pastes it or opens the view.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <quilmo/platform/windows.h>
#include <wx/dialog.h>

#include "shell/data_files.h"
#include "texts/records.h"

class wxDataViewListCtrl;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::texts {

class DataStore;
class StatusSpeaker;

/// A save made from `window` (a dialog of the main window) told on the main window's
/// save road: one box while the file keeps failing, and a close past it asks.
bool report_texts_save(wxWindow* window, const shell::SaveResult& result);

/// Every snippet by name: Enter pastes the chosen one into the target window,
/// Delete deletes one after a question.
class PasteListDialog : public wxDialog {
  public:
    /// `after_delete` runs once a deletion reached the store (the main window's refresh).
    PasteListDialog(wxWindow* parent, DataStore& store, std::vector<QuilmoText> items,
                    platform::WindowHandle target, StatusSpeaker& speaker,
                    std::function<void(const std::string& id)> after_delete = {});

    const std::optional<QuilmoText>& selected_item() const { return selected_; }
    platform::WindowHandle target_hwnd() const { return target_; }
    void set_target(platform::WindowHandle target) { target_ = target; }
    /// Shows the list in front with the focus in it.
    void activate_dialog();
    void choose();
    void delete_selected();
    const std::vector<QuilmoText>& items() const { return items_; }
    wxDataViewListCtrl* list() const { return list_; }

  private:
    void populate(std::optional<size_t> select);
    void on_key(wxKeyEvent& event);

    DataStore& store_;
    std::vector<QuilmoText> items_;
    platform::WindowHandle target_;
    StatusSpeaker& speaker_;
    std::function<void(const std::string&)> after_delete_;
    std::optional<QuilmoText> selected_;
    wxDataViewListCtrl* list_ = nullptr;
};

/// The clipboard history as stored, newest first, narrowed by a search that
/// also matches the copy time as shown; Enter pastes the chosen entry.
class ClipboardPasteListDialog : public wxDialog {
  public:
    ClipboardPasteListDialog(wxWindow* parent, std::vector<ClipboardHistoryEntry> entries,
                             platform::WindowHandle target);

    const std::optional<ClipboardHistoryEntry>& selected_entry() const { return selected_; }
    platform::WindowHandle target_hwnd() const { return target_; }
    void activate_dialog();
    void choose();
    /// The entries the search leaves, in the list's order.
    const std::vector<ClipboardHistoryEntry>& shown() const { return shown_; }
    wxTextCtrl* search() const { return search_; }
    wxListBox* list() const { return list_; }

  private:
    void filter();
    void on_key(wxKeyEvent& event);

    std::vector<ClipboardHistoryEntry> entries_;
    std::vector<ClipboardHistoryEntry> shown_;
    platform::WindowHandle target_;
    std::optional<ClipboardHistoryEntry> selected_;
    wxTextCtrl* search_ = nullptr;
    wxListBox* list_ = nullptr;
};

/// Snippets by name to read one: Enter hands back the chosen snippet.
class ReviewListDialog : public wxDialog {
  public:
    ReviewListDialog(wxWindow* parent, std::vector<QuilmoText> items,
                     const std::string& title = "Review QuilmoText",
                     const std::string& action = "view");

    const std::optional<QuilmoText>& selected_item() const { return selected_; }
    void activate_dialog();
    void choose();
    wxListBox* list() const { return list_; }

  private:
    void on_key(wxKeyEvent& event);

    std::vector<QuilmoText> items_;
    std::optional<QuilmoText> selected_;
    wxListBox* list_ = nullptr;
};

/// A snippet's body to read; closing keeps where the caret was for the editor.
class QuilmoTextReviewDialog : public wxDialog {
  public:
    QuilmoTextReviewDialog(wxWindow* parent, DataStore& store, const QuilmoText& item,
                           long long start = 0);
    /// Stores the caret position and ends with Cancel.
    void close();
    wxTextCtrl* body() const { return body_; }

  private:
    DataStore& store_;
    std::string id_;
    wxTextCtrl* body_ = nullptr;
};

/// The body of one snippet to change, starting where the caret was left.
class QuilmoTextBodyEditDialog : public wxDialog {
  public:
    QuilmoTextBodyEditDialog(wxWindow* parent, DataStore& store, const QuilmoText& item);

    /// The stored record after a save; nothing otherwise.
    const std::optional<QuilmoText>& saved_item() const { return saved_; }
    void save();
    /// Stores the caret position and ends with Cancel.
    void cancel();
    wxTextCtrl* body() const { return body_; }

  private:
    DataStore& store_;
    std::string id_;
    std::optional<QuilmoText> saved_;
    wxTextCtrl* body_ = nullptr;
};

}  // namespace quilmo::texts
