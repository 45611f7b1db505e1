// The two windows of book lookup: the progress window the worker reports to,
// and the window that offers each returned item for one of the database's fields.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "database_manager/book_lookup.h"
#include "database_manager/database_store.h"
#include "shell/background_task.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::database {

inline constexpr int BOOK_LOOKUP_PROGRESS_INTERVAL_MS = 15000;

class BookLookupProgressDialog : public wxDialog {
  public:
    /// `scheduler` runs the progress timer and takes the worker's posts (from any thread).
    BookLookupProgressDialog(wxWindow* parent, shell::Speaker& speaker,
                             shell::Scheduler& scheduler);
    ~BookLookupProgressDialog() override;

    /// Starts the worker: it runs the lookup and posts finish() to this dialog. The
    /// worker is joined (its request aborted) when the dialog closes or goes.
    void start(const std::string& query, BookLookupService service);
    /// Speaks and shows the next progress message.
    void announce_progress();
    void on_timer();
    void finish(std::optional<std::vector<LookupItem>> result, std::optional<std::string> error);

    const std::optional<std::vector<LookupItem>>& result() const { return result_; }
    const std::optional<std::string>& error() const { return error_; }
    std::string progress_text() const;

  private:
    void stop_worker();

    shell::Speaker& speaker_;
    shell::Scheduler& scheduler_;
    wxStaticText* text_ = nullptr;
    std::unique_ptr<shell::OneShotTimer> timer_;
    size_t next_message_ = 0;
    std::optional<std::vector<LookupItem>> result_;
    std::optional<std::string> error_;
    std::unique_ptr<shell::BackgroundTask> task_;
};

class BookLookupMappingDialog : public wxDialog {
  public:
    using ApplyFunction = std::function<void(const Json& field, const std::string& value)>;

    BookLookupMappingDialog(wxWindow* parent, std::vector<LookupItem> items,
                            std::vector<Json> fields, ApplyFunction apply);

    const LookupItem* current_item() const;
    const Json* current_field() const;
    /// Selects the first field whose normalised name suits the current item; false
    /// when none does (the selection then stays).
    bool preselect_field_for_item();
    void update_preview();
    void on_item_changed();
    void on_accept();
    void on_accept_next();
    void on_copy();

    wxListBox* items_list() const { return items_list_; }
    wxListBox* fields_list() const { return fields_list_; }
    wxTextCtrl* contents_text() const { return contents_; }

  private:
    void on_char_hook(wxKeyEvent& event);

    std::vector<LookupItem> items_;
    std::vector<Json> fields_;
    ApplyFunction apply_;
    wxListBox* items_list_ = nullptr;
    wxTextCtrl* contents_ = nullptr;
    wxListBox* fields_list_ = nullptr;
};

}  // namespace quilmo::database
