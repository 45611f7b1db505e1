// The holiday import run from the main window: the request, the service's
// address and key (kept outside the data file, the key protected for this user),
// the transfer on a worker while the window answers, the choice of holidays and
// their appointments.
#include <quilmo/platform/secrets.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/holiday_dialogs.h"
#include "diary/holidays.h"
#include "diary/main_frame.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/service_addresses.h"

namespace quilmo::diary {

// The file sits in the same folder as the platform's secrets key file, so it moves with that
// folder and stays apart from the diary's own data.
std::filesystem::path holiday_service_file() {
    return platform::secrets_key_file().parent_path() / "diary_holiday_service.json";
}

// Starts from an empty service and fills in what can be read, so a failed read or a member that is
// not text leaves that field empty. A key that cannot be unprotected becomes an empty one, which
// makes on_import_holidays ask again. The ca_file is not stored and is left for the caller to set.
HolidayService read_holiday_service() {
    HolidayService service;
    const shell::DataFileRead read = shell::read_json_data_file(holiday_service_file());
    if (!read.read()) return service;
    const auto& v = read.value;
    if (v.contains("host") && v["host"].is_string()) service.host = v["host"].get<std::string>();
    if (v.contains("key") && v["key"].is_string())
        service.api_key = platform::unprotect_secret(v["key"].get<std::string>()).value_or("");
    return service;
}

shell::SaveResult save_holiday_service(const HolidayService& service) {
    nlohmann::ordered_json v;
    v["host"] = service.host;
    // Protecting the key may throw. That is turned into a failed SaveResult before the file is
    // touched, so an earlier file stays as it was and the key is not written in plain form.
    try {
        v["key"] = platform::protect_secret(service.api_key);
    } catch (const std::exception& error) {
        return shell::SaveResult::failure(holiday_service_file(), error.what());
    }
    // The error code only keeps create_directories from throwing; the result returned is that of
    // the write.
    std::error_code ec;
    std::filesystem::create_directories(holiday_service_file().parent_path(), ec);
    return shell::write_json_data_file(holiday_service_file(), v, base::JsonWriteOptions{});
}

namespace {

const char* const HOLIDAYS_REQUESTED = "Retrieving holidays";

}  // namespace

// Gathers what the transfer needs, then starts the worker and returns at once; the outcome arrives
// later in the second lambda below. A cancel in either dialog ends the import before anything is
// requested.
void MainFrame::on_import_holidays() {
    if (refuse_when_read_only("Import holidays")) return;
    // One transfer runs at a time: asking again while it runs only repeats the status.
    if (holiday_fetch_running_) {
        speak_status(HOLIDAYS_REQUESTED);
        return;
    }
    // The control itself: the toolkit tells no window of a choice's focus, and the
    // window noted in its place would give the focus back to nothing in particular.
    holiday_focus_ = shell::focused_control_of(this);
    if (!holiday_focus_) holiday_focus_ = FindFocus();
    std::optional<HolidayRequest> request;
    {
        HolidayImportDialog dialog(this, store_.settings(), clock_.today());
        if (dialog.ShowModal() == wxID_OK) request = dialog.result();
    }
    if (!request) return;
    // The country is remembered before the transfer, so it stays the last one used even if the
    // service dialog is cancelled or the retrieval fails. When the change is not made, the import
    // stops here.
    if (!store_change([&] {
            store_.update_settings({{"last_holiday_country", request->country_code}});
        }))
        return;
    HolidayService service = read_holiday_service();
    // The dialog appears only when the address or the key is missing, and the stored address is
    // handed to it.
    if (base::trim(service.host).empty() || service.api_key.empty()) {
        HolidayServiceDialog dialog(this, service.host);
        if (dialog.ShowModal() != wxID_OK) return;
        service.host = dialog.host();
        service.api_key = dialog.key();
        // A failed save is shown but does not end the import: the values just entered still serve
        // this run, and the next import has to find or ask for them again.
        if (const shell::SaveResult saved = save_holiday_service(service); !saved)
            show_diary_error(
                this, "The holiday service settings could not be saved.\n\n" + saved.reason());
    }
    service.ca_file = shell::service_ca_file();
    // The service may be slow: the window keeps answering while it is asked.
    holiday_fetch_running_ = true;
    set_status_message(HOLIDAYS_REQUESTED);
    speak_status(HOLIDAYS_REQUESTED);
    // The worker lambda takes copies of the service and the request, because this function and its
    // locals are gone before the transfer ends. An exception is caught there and carried in the
    // result, to be thrown again in finish_holiday_import.
    holiday_task_.run(
        [service, request = *request](const shell::TaskContext&) {
            HolidayFetch fetched;
            try {
                fetched.candidates = fetch_holiday_candidates(service, request.country_code,
                                                              request.year, request.kinds);
            } catch (...) {
                fetched.error = std::current_exception();
            }
            return fetched;
        },
        [this, request = *request](HolidayFetch fetched) {
            // Cleared before the outcome is handled, so no path through the messages and dialogs
            // of finish_holiday_import can leave the flag set and block later imports.
            holiday_fetch_running_ = false;
            finish_holiday_import(request, std::move(fetched));
            wxWindow* back = holiday_focus_.get();
            // Refilled pickers lose their focus unseen: it is put back where it was.
            schedule_diary_foreground(this, back && back->IsShownOnScreen() ? back : list);
        });
}

void MainFrame::finish_holiday_import(const HolidayRequest& request, HolidayFetch fetched) {
    std::vector<HolidayImportCandidate> candidates;
    try {
        // Rethrowing the worker's exception lets the two catch blocks tell the failures apart: a
        // transfer error follows general words, while an answer error is shown alone.
        if (fetched.error) std::rethrow_exception(fetched.error);
        candidates = std::move(fetched.candidates);
    } catch (const HolidayTransferError& error) {
        show_diary_error(this,
                         std::string("The holidays could not be retrieved.\n\n") + error.what());
        speak_status("Holiday retrieval failed");
        return;
    } catch (const HolidayAnswerError& error) {
        show_diary_error(this, error.what());
        speak_status("Holiday retrieval failed");
        return;
    }
    if (candidates.empty()) {
        show_diary_information(this, "No holidays were returned for those settings.");
        speak_status("No holidays found");
        return;
    }
    std::vector<HolidayImportCandidate> chosen;
    {
        HolidaySelectionDialog dialog(this, candidates, request.country_code, request.year);
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.selected_holidays();
    }
    // A cancelled dialog and a choice of nothing both end here, with no message.
    if (chosen.empty()) return;
    size_t imported = 0, skipped = 0;
    std::optional<Date> first;
    for (const HolidayImportCandidate& c : chosen) {
        // The store is asked anew for each holiday, so repeating an import skips what an earlier
        // one added. With three chosen and the first already present, skipped ends at 1, imported
        // at 2, and the second holiday's day is the one selected afterwards.
        if (holiday_appointment_exists(store_.appointments(), c)) {
            ++skipped;
            continue;
        }
        const Appointment a = create_holiday_appointment(c, clock_.stamp());
        if (!store_change([&] { store_.add(a); })) return;
        ensure_year_present(year_of(a.start_day()));
        if (!first) first = a.start_day();
        ++imported;
    }
    // When each chosen holiday was skipped, first is empty and must not be read; the selected
    // date, the list and the phone calendar are left alone.
    if (imported) {
        set_selected_date(*first);
        refresh_list(false);
        publish_phone_calendar();
    }
    const std::string message = holiday_import_message(imported, skipped);
    set_status_message(message);
    speak_status(message);
    show_read_only_message(this, message);
}

}  // namespace quilmo::diary
