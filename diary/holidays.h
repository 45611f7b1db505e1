// Holidays of one country and year from the public-holiday web service: the
// country table and its aliases, the request and the reading of its answer, the
// appointment each kept holiday becomes, and the words that close an import.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diary/records.h"

namespace quilmo::diary {

/// The English name and ISO code of each country the import offers, in list order.
const std::vector<std::pair<std::string, std::string>>& holiday_countries();

std::string normalize_holiday_country_code(std::string_view text);
std::string holiday_country_name_from_code(std::string_view code);
std::string holiday_country_code_from_name(std::string_view name);

/// The item's date as an ISO text; throws std::invalid_argument without a usable one.
std::string parse_holiday_api_date(const nlohmann::json& item);
/// "public", "religious" or "non_public".
std::string holiday_kind_from_types(const std::vector<std::string>& types);

struct HolidayKinds {
    bool public_ = true;
    bool religious = false;
    bool non_public = false;
};

/// An answer the service gave but the diary cannot use: its text is shown alone.
struct HolidayAnswerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// The transfer failed (no answer, an error status): shown after the general words.
struct HolidayTransferError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The candidates of an answer body, by date and name; throws HolidayAnswerError.
std::vector<HolidayImportCandidate> parse_holiday_answer(std::string_view body,
                                                         const std::string& country_code,
                                                         const HolidayKinds& kinds);

struct HolidayService {
    std::string host;     // "https://host[:port]"
    std::string api_key;  // never logged, shown or stored in the data file
    std::string ca_file;  // empty: the system's certificates
};

/// One GET of <host>/v1/?api_key=..&country=..&year=..; throws HolidayTransferError
/// or HolidayAnswerError. The request's address holds the key, so no error names it.
std::vector<HolidayImportCandidate> fetch_holiday_candidates(const HolidayService& service,
                                                             const std::string& country_code,
                                                             int year, const HolidayKinds& kinds);

Appointment create_holiday_appointment(const HolidayImportCandidate& candidate,
                                       const std::string& now_stamp);
bool holiday_appointment_exists(const std::vector<Appointment>& appointments,
                                const HolidayImportCandidate& candidate);
std::string holiday_import_message(size_t imported, size_t skipped);

}  // namespace quilmo::diary
