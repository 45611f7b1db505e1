/*
 * Shows a book lookup's progress and then lets the user place its results. The progress dialog
 * runs the blocking lookup on a background task, speaks a message each time its timer fires, and
 * closes itself once finish has stored the items or the error. The mapping dialog lists the items
 * beside the database fields, suggests a field by its normalised name and passes the shown text to
 * a callback when the user accepts. The dialogs do not refer to each other, so the caller carries
 * the items from one to the other.
 */
#include "database_manager/book_lookup_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/json.h"
#include "database_manager/field_values.h"
#include "database_manager/variant.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::database {

using shell::wx;

namespace {

const std::vector<std::string>& progress_messages() {
    static const std::vector<std::string> messages = {"Looking up book information.",
                                                      "Still working.", "Preparing book details.",
                                                      "Preparing synopsis.", "Almost done."};
    return messages;
}

}  // namespace

// ---- progress ----

BookLookupProgressDialog::BookLookupProgressDialog(wxWindow* parent, shell::Speaker& speaker,
                                                   shell::Scheduler& scheduler)
    : wxDialog(parent, wxID_ANY, "Book Lookup", wxDefaultPosition, wxSize(420, 130),
               wxDEFAULT_DIALOG_STYLE),
      speaker_(speaker),
      scheduler_(scheduler) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text_ = new wxStaticText(this, wxID_ANY, "Looking up book information. Please wait.");
    platform::set_accessible_name(text_, "Book lookup progress");
    // With no control to take it, the focus rests on the window's own area.
    platform::set_accessible_name(this, "Book lookup progress");
    sizer->Add(text_, 1, wxALL | wxEXPAND, 10);
    SetSizer(sizer);
    SetSize(wxSize(420, 130));
    // Only created here; announce_progress starts it, for the first time when the dialog is
    // initialised.
    timer_ = scheduler_.make_timer([this] { on_timer(); });
    // The close box and Alt+F4 end the wait with neither items nor an error.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        // Result and error both stay unset on this path, which tells a closed window from a
        // finished lookup.
        stop_worker();
        if (timer_) timer_->stop();
        shell::end_dialog(this, wxID_CANCEL);
    });
    // The first message is spoken when the dialog is about to show, not while it is being built.
    // Skip lets wx do its own initialisation too.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        announce_progress();
        event.Skip();
    });
}

// The worker's closure holds `this`, so it is cancelled before the members go.
BookLookupProgressDialog::~BookLookupProgressDialog() { stop_worker(); }

void BookLookupProgressDialog::stop_worker() {
    // There is no task until start has run. A second call can follow, as both the close handler
    // and the destructor come here.
    if (task_) task_->cancel();
}

void BookLookupProgressDialog::start(const std::string& query, BookLookupService service) {
    task_ = std::make_unique<shell::BackgroundTask>(scheduler_);
    // Query and service are captured by copy because the worker may outlast the caller's
    // arguments. The lambda is mutable so that it can change its own copy of the service.
    task_->start([this, query, service](const shell::TaskContext& task) mutable {
        // Replaces any flag the caller had set: the lookup now polls the task's own flag.
        service.stop = task.stop_flag();
        std::optional<std::vector<LookupItem>> items;
        std::optional<std::string> error;
        // An exception cannot cross to the dialog's thread by itself, so its text is carried over
        // in `error`.
        try {
            items = lookup_book_information(query, service);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Dropped once the dialog closed: the post reaches only a living dialog.
        task.post(
            [this, items = std::move(items), error = std::move(error)] { finish(items, error); });
    });
}

void BookLookupProgressDialog::announce_progress() {
    const auto& messages = progress_messages();
    // The index is held at the last message. Calls one to five use 0 to 4; from the sixth on, 5 is
    // cut to 4 and "Almost done." repeats.
    const std::string& message = messages[std::min(next_message_, messages.size() - 1)];
    if (next_message_ < messages.size()) ++next_message_;
    text_->SetLabel(wx(message));
    speaker_.say(message);
    // The timer fires once per start, so every announcement has to set it again. At 15 seconds
    // each, "Almost done." first comes about a minute after the first message.
    if (timer_) timer_->start(shell::Milliseconds(BOOK_LOOKUP_PROGRESS_INTERVAL_MS));
}

void BookLookupProgressDialog::on_timer() { announce_progress(); }

std::string BookLookupProgressDialog::progress_text() const {
    return text_->GetLabel().utf8_string();
}

void BookLookupProgressDialog::finish(std::optional<std::vector<LookupItem>> result,
                                      std::optional<std::string> error) {
    // Both values are stored before the dialog ends, so they are there for whoever reads result()
    // or error() afterwards.
    result_ = std::move(result);
    error_ = std::move(error);
    if (timer_) timer_->stop();
    shell::end_dialog(this, wxID_OK);
}

// ---- mapping ----

BookLookupMappingDialog::BookLookupMappingDialog(wxWindow* parent, std::vector<LookupItem> items,
                                                 std::vector<Json> fields, ApplyFunction apply)
    : wxDialog(parent, wxID_ANY, "Book Lookup Results", wxDefaultPosition, wxSize(720, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      items_(std::move(items)),
      fields_(std::move(fields)),
      apply_(std::move(apply)) {
    shell::Form f(this);
    std::vector<std::string> labels;
    // One row per item in the same order, so the selected row is also the index into items_.
    for (const auto& item : items_) labels.push_back(item.label);
    items_list_ = f.list("Returned items", labels, 120);
    contents_ = f.multiline("Item contents", "", 160, 0, 1);
    std::vector<std::string> names;
    for (const auto& field : fields_) {
        const std::string name = field.is_object() ? base::json_string(field, "name") : "";
        // A field without a name still gets a row; leaving it out would shift the later rows
        // against fields_.
        names.push_back(name.empty() ? "Field" : name);
    }
    fields_list_ = f.list("Database fields", names, 120);
    auto b = f.buttons({{wxID_ANY, "&Accept", "Accept"},
                        {wxID_ANY, "Accept and &Next", "Accept and Next"},
                        {wxID_ANY, "Copy to Clipboard", ""},
                        {wxID_CLOSE, "Close", ""}});
    b[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_accept(); });
    b[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_accept_next(); });
    b[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy(); });
    b[3]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    items_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        on_item_changed();
        e.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, &BookLookupMappingDialog::on_char_hook, this);
    f.finish();
    SetSize(wxSize(720, 560));

    if (!items_.empty()) items_list_->SetSelection(0);
    // SetSelection from code sends no list box event, so the preview and the field suggestion are
    // brought up to date by hand.
    update_preview();
    if (!preselect_field_for_item() && fields_list_->GetSelection() == wxNOT_FOUND &&
        !fields_.empty())
        fields_list_->SetSelection(0);
    items_list_->SetFocus();
}

// Null when nothing is selected. The pointer goes into items_, so it is valid only as long as the
// dialog.
const LookupItem* BookLookupMappingDialog::current_item() const {
    const int s = items_list_->GetSelection();
    return s == wxNOT_FOUND || size_t(s) >= items_.size() ? nullptr : &items_[size_t(s)];
}

const Json* BookLookupMappingDialog::current_field() const {
    const int s = fields_list_->GetSelection();
    return s == wxNOT_FOUND || size_t(s) >= fields_.size() ? nullptr : &fields_[size_t(s)];
}

bool BookLookupMappingDialog::preselect_field_for_item() {
    const LookupItem* item = current_item();
    if (!item) return false;
    const std::set<std::string> likely = likely_field_names(item->label);
    // The first match in database order wins. For the item "Series number", a field named "Number
    // in Series" is normalised to "numberinseries", which is among the likely names.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (likely.count(normalized_field_name(base::json_string(fields_[i], "name")))) {
            fields_list_->SetSelection(int(i));
            return true;
        }
    return false;
}

void BookLookupMappingDialog::update_preview() {
    const LookupItem* item = current_item();
    // ChangeValue, unlike SetValue, sends no text event. The cursor then goes to the start, so
    // reading begins at the top of a long synopsis.
    contents_->ChangeValue(item ? wx(item->value) : wxString());
    contents_->SetInsertionPoint(0);
}

// When no field suits the new item, the field chosen before stays selected.
void BookLookupMappingDialog::on_item_changed() {
    update_preview();
    preselect_field_for_item();
}

void BookLookupMappingDialog::on_accept() {
    const Json* field = current_field();
    if (!current_item() || !field) return;
    // The value is read from the text control, not from items_, so what the window shows is what
    // is applied.
    apply_(*field, contents_->GetValue().utf8_string());
    items_list_->SetFocus();
}

void BookLookupMappingDialog::on_accept_next() {
    on_accept();
    const int s = items_list_->GetSelection();
    // On the last item the selection stays: with three items and row 2 selected, 2 + 1 is not
    // below 3.
    if (s != wxNOT_FOUND && size_t(s) + 1 < items_.size()) {
        items_list_->SetSelection(s + 1);
        on_item_changed();
        items_list_->SetFocus();
    }
}

void BookLookupMappingDialog::on_copy() {
    shell::set_unicode_clipboard_text(contents_->GetValue().utf8_string(),
                                      database_manager_variant().clipboard);
}

void BookLookupMappingDialog::on_char_hook(wxKeyEvent& event) {
    // The hook sees the key before the focused control does, and Escape ends with the same code as
    // the Close button. Other keys need the Skip below, or lists and text would no longer receive
    // them.
    if (event.GetKeyCode() == WXK_ESCAPE) return shell::end_dialog(this, wxID_CLOSE);
    event.Skip();
}

}  // namespace quilmo::database
