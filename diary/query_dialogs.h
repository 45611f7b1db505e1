// The main window's query dialogs: an occurrence's details, a date typed in
// words or numbers, a number of days, a search and its results. They only
// collect or show; the main window acts on what they return.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "diary/clock.h"
#include "diary/records.h"

class wxButton;
class wxDataViewCtrl;
class wxListBox;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::diary {

std::string appointment_details_text(const AppointmentOccurrence& occurrence,
                                     const std::string& time_display);

class DetailsDialog : public wxDialog {
  public:
    DetailsDialog(wxWindow* parent, const AppointmentOccurrence& occurrence,
                  const std::string& time_display);
    void open_link();
    void open_attachment_now();
    wxTextCtrl* details_ctrl = nullptr;
    wxButton* link_button = nullptr;
    wxButton* attachment_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    AppointmentOccurrence occurrence_;
};

class DateQueryDialog : public wxDialog {
  public:
    /// Go-to mode reads day offsets first; natural mode reads dates only. Both
    /// count relative words from `anchor`.
    DateQueryDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                    const DateFormat& format, bool allow_offset, bool allow_natural_dates,
                    const Date& anchor);
    const std::optional<Date>& value() const { return value_; }
    bool confirm();
    wxTextCtrl* date_ctrl = nullptr;
    wxButton* ok_button = nullptr;

  private:
    DateFormat format_;
    bool allow_offset_;
    Date anchor_;
    std::optional<Date> value_;
};

class DaysOffsetDialog : public wxDialog {
  public:
    explicit DaysOffsetDialog(wxWindow* parent);
    const std::optional<long long>& offset() const { return offset_; }
    bool confirm();
    wxTextCtrl* days_ctrl = nullptr;
    wxButton* ok_button = nullptr;

  private:
    std::optional<long long> offset_;
};

class SearchDialog : public wxDialog {
  public:
    SearchDialog(wxWindow* parent, const std::string& initial_keyword);
    const SearchRequest& result() const { return result_; }
    bool confirm();
    wxTextCtrl* keyword_ctrl = nullptr;
    wxRadioButton* all_ctrl = nullptr;
    wxRadioButton* forward_ctrl = nullptr;
    wxRadioButton* backward_ctrl = nullptr;
    wxButton* search_button = nullptr;

  private:
    SearchRequest result_;
};

class SearchResultsDialog : public wxDialog {
  public:
    /// `count` rows, the text of each made by `row` when the list shows it: a
    /// search may find hundreds of thousands.
    SearchResultsDialog(wxWindow* parent, size_t count, std::function<std::string(size_t)> row);
    SearchResultsDialog(wxWindow* parent, const std::vector<AppointmentOccurrence>& results,
                        const std::string& time_display);
    const std::optional<size_t>& selected_index() const { return selected_; }
    size_t row_count() const;
    std::string row_text(size_t row) const;
    std::optional<size_t> selected_row() const;
    void choose();
    wxDataViewCtrl* results_ctrl = nullptr;
    wxButton* open_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    std::optional<size_t> selected_;
};

}  // namespace quilmo::diary
