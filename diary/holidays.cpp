/*
 * Asks the web service for one country's holidays in one year, turns the JSON answer into
 * candidates and makes diary appointments of them. fetch_holiday_candidates sends the request and
 * hands the body to parse_holiday_answer, which checks it before parsing, gives each item a date
 * and a kind, and then filters, removes duplicates and sorts. Failures of the transfer and of the
 * answer leave as two different exception types, so the caller can word them differently. The
 * country lookups share an alias list and the table of offered countries, both constant and filled
 * on first use.
 */
#include "diary/holidays.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/text.h"
#include "base/url.h"
#include "base/uuid.h"
#include "diary/data_location.h"
#include "diary/dates.h"

namespace quilmo::diary {

namespace {

using Json = nlohmann::json;

// The aliases must be written in upper case: alias_code compares them exactly with text its
// callers have already raised, so a lower-case entry would never match.
const std::vector<std::pair<std::string, std::string>>& holiday_country_aliases() {
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"UK", "GB"},
        {"UNITED KINGDOM", "GB"},
        {"GREAT BRITAIN", "GB"},
        {"BRITAIN", "GB"},
        {"ENGLAND", "GB"},
        {"SCOTLAND", "GB"},
        {"WALES", "GB"},
        {"NORTHERN IRELAND", "GB"},
        {"USA", "US"},
        {"UNITED STATES", "US"},
        {"UNITED STATES OF AMERICA", "US"}};
    return aliases;
}

std::optional<std::string> alias_code(const std::string& upper) {
    for (const auto& [alias, code] : holiday_country_aliases())
        if (alias == upper) return code;
    return std::nullopt;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    // The cast matters: std::toupper is undefined for a negative value, which a byte above 127
    // gives where char is signed.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A whole number from a JSON number or a text of digits.
std::optional<int> whole_number(const Json& value) {
    if (value.is_number_integer()) return int(value.get<long long>());
    // A float counts only when it has no fraction: 5.0 gives 5, while 5.5 gives nothing.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d == double(static_cast<long long>(d))) return int(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string text = base::trim(value.get<std::string>());
        // Nine digits at most keep std::stoi within a 32-bit int, since 999999999 is below
        // 2147483647. A sign is not a digit, so "-5" is refused, while " 05 " is trimmed and gives
        // 5.
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(text);
    }
    return std::nullopt;
}

// Tells whether a member is missing or is text of nothing but blanks. A null or a number is not
// blank. The contains test comes first because reading a missing key from a const JSON object is
// undefined.
bool blank_member(const Json& item, const char* key) {
    if (!item.contains(key)) return true;
    const Json& v = item[key];
    return v.is_string() && base::trim(v.get<std::string>()).empty();
}

std::optional<Date> checked_date(int year, int month, int day) {
    // The month is checked before days_in_month is called with it, so that function sees only 1 to
    // 12.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month))
        return std::nullopt;
    return make_date(year, unsigned(month), unsigned(day));
}

// Three runs of digits split by `sep`, each as long as its bounds allow ("5/4/2026").
std::optional<std::array<int, 3>> date_fields(std::string_view text, char sep,
                                              std::array<std::pair<size_t, size_t>, 3> widths) {
    std::array<int, 3> out{};
    size_t at = 0;
    for (size_t i = 0; i < 3; ++i) {
        // Before the second and third fields exactly one separator must stand, and it is consumed
        // here; text that ends early fails too.
        if (i > 0 && (at >= text.size() || text[at++] != sep)) return std::nullopt;
        const size_t from = at;
        int value = 0;
        // Reading stops at the field's greatest width, so an extra digit is left over and fails
        // the next separator test or the end test. With widths of 1 to 2, "123/4/2026" reads 12
        // and then finds 3 where the slash should be.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
               at - from < widths[i].second)
            value = value * 10 + (text[at++] - '0');
        if (at - from < widths[i].first) return std::nullopt;
        out[i] = value;
    }
    // Anything after the third field, such as a time of day, makes the whole text unreadable.
    if (at != text.size()) return std::nullopt;
    return out;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return text.find(w) != std::string::npos; });
}

}  // namespace

// The order here is the order offered. Names are matched by holiday_country_code_from_name without
// regard to case, and codes by exact comparison, so codes must stay in upper case.
const std::vector<std::pair<std::string, std::string>>& holiday_countries() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"Afghanistan", "AF"},
        {"Albania", "AL"},
        {"Algeria", "DZ"},
        {"Andorra", "AD"},
        {"Angola", "AO"},
        {"Argentina", "AR"},
        {"Armenia", "AM"},
        {"Australia", "AU"},
        {"Austria", "AT"},
        {"Azerbaijan", "AZ"},
        {"Bahamas", "BS"},
        {"Bahrain", "BH"},
        {"Bangladesh", "BD"},
        {"Barbados", "BB"},
        {"Belarus", "BY"},
        {"Belgium", "BE"},
        {"Belize", "BZ"},
        {"Benin", "BJ"},
        {"Bhutan", "BT"},
        {"Bolivia", "BO"},
        {"Bosnia and Herzegovina", "BA"},
        {"Botswana", "BW"},
        {"Brazil", "BR"},
        {"Brunei", "BN"},
        {"Bulgaria", "BG"},
        {"Burkina Faso", "BF"},
        {"Burundi", "BI"},
        {"Cambodia", "KH"},
        {"Cameroon", "CM"},
        {"Canada", "CA"},
        {"Chad", "TD"},
        {"Chile", "CL"},
        {"China", "CN"},
        {"Colombia", "CO"},
        {"Costa Rica", "CR"},
        {"Croatia", "HR"},
        {"Cuba", "CU"},
        {"Cyprus", "CY"},
        {"Czech Republic", "CZ"},
        {"Denmark", "DK"},
        {"Dominican Republic", "DO"},
        {"Ecuador", "EC"},
        {"Egypt", "EG"},
        {"El Salvador", "SV"},
        {"Estonia", "EE"},
        {"Ethiopia", "ET"},
        {"Finland", "FI"},
        {"France", "FR"},
        {"Georgia", "GE"},
        {"Germany", "DE"},
        {"Ghana", "GH"},
        {"Greece", "GR"},
        {"Guatemala", "GT"},
        {"Haiti", "HT"},
        {"Honduras", "HN"},
        {"Hong Kong", "HK"},
        {"Hungary", "HU"},
        {"Iceland", "IS"},
        {"India", "IN"},
        {"Indonesia", "ID"},
        {"Iran", "IR"},
        {"Iraq", "IQ"},
        {"Ireland", "IE"},
        {"Israel", "IL"},
        {"Italy", "IT"},
        {"Jamaica", "JM"},
        {"Japan", "JP"},
        {"Jordan", "JO"},
        {"Kazakhstan", "KZ"},
        {"Kenya", "KE"},
        {"Kuwait", "KW"},
        {"Kyrgyzstan", "KG"},
        {"Laos", "LA"},
        {"Latvia", "LV"},
        {"Lebanon", "LB"},
        {"Libya", "LY"},
        {"Lithuania", "LT"},
        {"Luxembourg", "LU"},
        {"Madagascar", "MG"},
        {"Malaysia", "MY"},
        {"Maldives", "MV"},
        {"Mali", "ML"},
        {"Malta", "MT"},
        {"Mexico", "MX"},
        {"Moldova", "MD"},
        {"Mongolia", "MN"},
        {"Montenegro", "ME"},
        {"Morocco", "MA"},
        {"Mozambique", "MZ"},
        {"Myanmar", "MM"},
        {"Namibia", "NA"},
        {"Nepal", "NP"},
        {"Netherlands", "NL"},
        {"New Zealand", "NZ"},
        {"Nicaragua", "NI"},
        {"Nigeria", "NG"},
        {"North Macedonia", "MK"},
        {"Norway", "NO"},
        {"Oman", "OM"},
        {"Pakistan", "PK"},
        {"Panama", "PA"},
        {"Paraguay", "PY"},
        {"Peru", "PE"},
        {"Philippines", "PH"},
        {"Poland", "PL"},
        {"Portugal", "PT"},
        {"Qatar", "QA"},
        {"Romania", "RO"},
        {"Russia", "RU"},
        {"Rwanda", "RW"},
        {"Saudi Arabia", "SA"},
        {"Senegal", "SN"},
        {"Serbia", "RS"},
        {"Singapore", "SG"},
        {"Slovakia", "SK"},
        {"Slovenia", "SI"},
        {"South Africa", "ZA"},
        {"South Korea", "KR"},
        {"Spain", "ES"},
        {"Sri Lanka", "LK"},
        {"Sudan", "SD"},
        {"Sweden", "SE"},
        {"Switzerland", "CH"},
        {"Syria", "SY"},
        {"Taiwan", "TW"},
        {"Tajikistan", "TJ"},
        {"Tanzania", "TZ"},
        {"Thailand", "TH"},
        {"Tunisia", "TN"},
        {"Turkey", "TR"},
        {"Turkmenistan", "TM"},
        {"Uganda", "UG"},
        {"Ukraine", "UA"},
        {"United Arab Emirates", "AE"},
        {"United Kingdom", "GB"},
        {"United States", "US"},
        {"Uruguay", "UY"},
        {"Uzbekistan", "UZ"},
        {"Venezuela", "VE"},
        {"Vietnam", "VN"},
        {"Yemen", "YE"},
        {"Zambia", "ZM"},
        {"Zimbabwe", "ZW"}};
    return table;
}

// Gives the upper-case form of a code with aliases resolved: " uk " becomes "GB" and "de" becomes
// "DE". A code in neither table is returned in upper case and not refused. Country names from the
// table are not looked up here, only aliases.
std::string normalize_holiday_country_code(std::string_view text) {
    const std::string upper = upper_ascii(base::trim(clean_path_text(text)));
    if (upper.empty()) return upper;
    if (auto code = alias_code(upper)) return *code;
    return upper;
}

// Normalizes first, so "uk" finds "United Kingdom". A code outside the table is returned in its
// normal form in place of a name.
std::string holiday_country_name_from_code(std::string_view code) {
    const std::string normal = normalize_holiday_country_code(code);
    for (const auto& [name, c] : holiday_countries())
        if (c == normal) return name;
    return normal;
}

// Tries the aliases, then the table's names, then treats the text as a code. "england" gives "GB"
// from the aliases, "germany" gives "DE" from the table, and "fr" falls through to "FR".
std::string holiday_country_code_from_name(std::string_view name) {
    const std::string text = base::trim(clean_path_text(name));
    if (text.empty()) return text;
    if (auto code = alias_code(upper_ascii(text))) return *code;
    for (const auto& [n, c] : holiday_countries())
        if (base::casefold(n) == base::casefold(text)) return c;
    return normalize_holiday_country_code(text);
}

std::string parse_holiday_api_date(const Json& item) {
    // The three separate parts win when none is blank. If they then form no real date the item is
    // refused, and its "date" text is not tried as a substitute.
    if (!blank_member(item, "date_year") && !blank_member(item, "date_month") &&
        !blank_member(item, "date_day")) {
        const auto y = whole_number(item["date_year"]), m = whole_number(item["date_month"]),
                   d = whole_number(item["date_day"]);
        if (y && m && d)
            if (const auto day = checked_date(*y, *m, *d)) return iso_date(*day);
        throw std::invalid_argument("The holiday's date is not readable.");
    }
    if (!item.contains("date") || !item["date"].is_string())
        throw std::invalid_argument("The holiday has no date.");
    const std::string text = base::trim(item["date"].get<std::string>());
    // Slashed dates are read month first and day first only if that fails: "5/4/2026" is 4 May,
    // while "25/12/2026" has no month 25 and becomes 25 December. The order of the two attempts
    // decides each date where both readings are possible.
    if (const auto f = date_fields(text, '/', {{{1, 2}, {1, 2}, {4, 4}}})) {
        const auto [a, b, y] = *f;
        if (const auto day = checked_date(y, a, b)) return iso_date(*day);  // month first
        if (const auto day = checked_date(y, b, a)) return iso_date(*day);
    } else if (const auto g = date_fields(text, '-', {{{4, 4}, {1, 2}, {1, 2}}})) {
        if (const auto day = checked_date((*g)[0], (*g)[1], (*g)[2])) return iso_date(*day);
    }
    throw std::invalid_argument("The holiday's date is not readable.");
}

// Joins the types into one lower-cased text and looks for words in a fixed order, so the first
// matching group decides. "National" with "Christian" is public, because that group is tested
// before the religious one. No types, or only unknown ones such as "Observance", give non_public.
std::string holiday_kind_from_types(const std::vector<std::string>& types) {
    if (types.empty()) return "non_public";
    std::string joined;
    for (const auto& t : types) joined += (joined.empty() ? "" : " ") + t;
    joined = base::casefold(joined);
    // "Non-public" holds the word "public": it is looked for first.
    if (contains_any(joined, {"non-public", "non public"})) return "non_public";
    if (contains_any(joined, {"public", "bank", "national", "federal"})) return "public";
    if (contains_any(joined, {"religious", "christian", "muslim", "islam", "jewish", "hebrew",
                              "hindu", "buddhist", "orthodox", "catholic", "sikh"}))
        return "religious";
    return "non_public";
}

namespace {

// Holiday answers are a few levels deep; anything deeper is not one, and the
// reader below (and turning an error value back into text) recurse per level.
constexpr int MAX_HOLIDAY_ANSWER_DEPTH = 32;

// Scans the raw text once without recursion, so the depth is known before the recursive work
// begins. With a limit of 32, the thirty-third open bracket returns true. Whether brackets match
// is left to the parser.
bool nested_deeper_than(std::string_view body, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            // Brackets inside strings must not count towards the depth.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::vector<HolidayImportCandidate> parse_holiday_answer(std::string_view body,
                                                         const std::string& country_code,
                                                         const HolidayKinds& kinds) {
    // The encoding and depth checks come before the parse and the later text handling. All three
    // refusals use the same words, so the user sees one message for any malformed body.
    if (!base::is_valid_utf8(body))
        throw HolidayAnswerError("The holidays response was not in the expected format.");
    if (nested_deeper_than(body, MAX_HOLIDAY_ANSWER_DEPTH))
        throw HolidayAnswerError("The holidays response was not in the expected format.");
    // The false argument turns parse exceptions off; bad JSON gives a discarded value, which is
    // tested next.
    const Json answer = Json::parse(body, nullptr, false);
    if (answer.is_discarded())
        throw HolidayAnswerError("The holidays response was not in the expected format.");
    // Holidays come as an array, so an object is taken as the service's refusal and always throws.
    // "error" is tried before "message", and a null or empty one is passed over. A value that is
    // not text is shown as compact JSON.
    if (answer.is_object()) {
        for (const char* key : {"error", "message"}) {
            if (!answer.contains(key) || answer[key].is_null()) continue;
            const Json& v = answer[key];
            const std::string text = base::short_plain_text(
                v.is_string() ? v.get<std::string>()
                              : v.dump(-1, ' ', false, Json::error_handler_t::replace));
            if (!text.empty()) throw HolidayAnswerError(text);
        }
        throw HolidayAnswerError("The holidays could not be retrieved.");
    }
    if (!answer.is_array())
        throw HolidayAnswerError("The holidays response was not in the expected format.");
    std::vector<HolidayImportCandidate> out;
    for (const Json& item : answer) {
        // An item that is no object or has no usable name is dropped by itself; the rest of the
        // answer still counts.
        if (!item.is_object()) continue;
        const std::string name = item.contains("name") && item["name"].is_string()
                                     ? base::trim(item["name"].get<std::string>())
                                     : std::string();
        if (name.empty()) continue;
        std::vector<std::string> types;
        // The type may be one text or an array. Array entries that are not text are kept in their
        // JSON form, and blank ones are left out.
        if (item.contains("type")) {
            const Json& t = item["type"];
            if (t.is_string() && !base::trim(t.get<std::string>()).empty())
                types.push_back(base::trim(t.get<std::string>()));
            if (t.is_array())
                for (const Json& e : t) {
                    const std::string text =
                        base::trim(e.is_string() ? e.get<std::string>() : e.dump());
                    if (!text.empty()) types.push_back(text);
                }
        }
        std::string date;
        try {
            date = parse_holiday_api_date(item);
        } catch (const std::invalid_argument&) {
            // An unreadable date drops this item only, so one bad entry does not cost the user the
            // whole year.
            continue;
        }
        const std::string kind = holiday_kind_from_types(types);
        // Unwanted kinds go before the duplicate test. A holiday listed first as non_public and
        // again as public is therefore still kept when only public ones are wanted.
        if ((kind == "public" && !kinds.public_) || (kind == "religious" && !kinds.religious) ||
            (kind == "non_public" && !kinds.non_public))
            continue;
        const std::string folded = base::casefold(name);
        // The same date and name, ignoring case, count as one holiday. The first one kept wins,
        // with its own kind and types.
        if (std::any_of(out.begin(), out.end(), [&](const HolidayImportCandidate& c) {
                return c.holiday_date == date && base::casefold(c.name) == folded;
            }))
            continue;
        out.push_back({name, date, kind, country_code, types});
    }
    // ISO dates have fixed-width fields with the year first, so comparing them as text gives
    // calendar order; names, ignoring case, settle equal dates.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::pair(a.holiday_date, base::casefold(a.name)) <
               std::pair(b.holiday_date, base::casefold(b.name));
    });
    return out;
}

std::vector<HolidayImportCandidate> fetch_holiday_candidates(const HolidayService& service,
                                                             const std::string& country_code,
                                                             int year, const HolidayKinds& kinds) {
    std::string host = base::trim(service.host);
    while (!host.empty() && host.back() == '/') host.pop_back();
    base::HttpRequest request;
    // The key and country are percent-encoded because a character such as & or # would otherwise
    // end or split the parameter.
    request.url = host + "/v1/?api_key=" + base::percent_encode(service.api_key) +
                  "&country=" + base::percent_encode(country_code) +
                  "&year=" + std::to_string(year);
    request.user_agent = "QuilmoDiary";
    request.headers = {{"User-Agent", "QuilmoDiary"}};
    request.connect_timeout_s = 10;
    request.timeout_s = 10;
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = service.ca_file;
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        // The transfer's own text may carry the address, and with it the key.
        std::string said = error.what();
        if (!service.api_key.empty()) said = base::replace_all(said, service.api_key, "<key>");
        throw HolidayTransferError(said);
    }
    // Only 200 to 299 goes on to the parser. Other statuses become text such as "HTTP 429 Too Many
    // Requests", and one not listed here shows its number alone. The body of such a response is
    // not read.
    if (response.status < 200 || response.status >= 300) {
        std::string reason;
        if (response.status == 400)
            reason = "Bad Request";
        else if (response.status == 401)
            reason = "Unauthorized";
        else if (response.status == 403)
            reason = "Forbidden";
        else if (response.status == 404)
            reason = "Not Found";
        else if (response.status == 429)
            reason = "Too Many Requests";
        else if (response.status == 500)
            reason = "Internal Server Error";
        else if (response.status == 502)
            reason = "Bad Gateway";
        else if (response.status == 503)
            reason = "Service Unavailable";
        throw HolidayTransferError("HTTP " + std::to_string(response.status) +
                                   (reason.empty() ? "" : " " + reason));
    }
    return parse_holiday_answer(response.body, country_code, kinds);
}

// Builds one all-day appointment that starts and ends on the holiday. Both time stamps take the
// same value, so a new entry has equal creation and update times.
Appointment create_holiday_appointment(const HolidayImportCandidate& c,
                                       const std::string& now_stamp) {
    Appointment a;
    a.appointment_id = base::random_uuid();
    a.start_date = a.end_date = c.holiday_date;
    a.time_mode = "all_day";
    // The "Holiday: " prefix must stay the same as in holiday_appointment_exists; if only one
    // changes, repeated imports no longer recognise what they added.
    a.subject = "Holiday: " + c.name;
    a.suppress_conflict_warnings = true;
    a.notes = "Imported holiday.\nCountry: " + c.country_code + "\nHoliday type: " + c.kind_label();
    // The service's own types are added only when it gave some, for example "Source types:
    // National, Christian".
    if (!c.raw_types.empty()) {
        std::string types;
        for (const auto& t : c.raw_types) types += (types.empty() ? "" : ", ") + t;
        a.notes += "\nSource types: " + types;
    }
    a.created_at = a.updated_at = now_stamp;
    return a;
}

// Compares the start date and the subject, ignoring case and outer blanks. The country plays no
// part, so "Christmas Day" imported for one country is found again for another. An appointment the
// user has renamed or moved no longer matches and can be imported a second time.
bool holiday_appointment_exists(const std::vector<Appointment>& appointments,
                                const HolidayImportCandidate& c) {
    const std::string wanted = base::casefold(base::trim("Holiday: " + c.name));
    return std::any_of(appointments.begin(), appointments.end(), [&](const Appointment& a) {
        return a.start_date == c.holiday_date && base::casefold(base::trim(a.subject)) == wanted;
    });
}

// Covers the four cases of the two counts, and the wording for skipped ones follows their number.
// 3 and 1 give "3 holidays imported. 1 was already in the diary and was skipped.", while 0 and 2
// give "No holidays were imported. 2 were already in the diary."
std::string holiday_import_message(size_t imported, size_t skipped) {
    const std::string s = std::to_string(skipped);
    if (imported && skipped)
        return std::to_string(imported) + " holidays imported. " + s +
               (skipped == 1 ? " was already in the diary and was skipped."
                             : " were already in the diary and were skipped.");
    if (imported) return std::to_string(imported) + " holidays imported.";
    if (skipped)
        return "No holidays were imported. " + s +
               (skipped == 1 ? " was already in the diary." : " were already in the diary.");
    return "No holidays were imported.";
}

}  // namespace quilmo::diary
