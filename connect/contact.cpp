/*
 * Holds the rules that turn a contact's raw text fields into what is shown, sorted, searched and
 * mailed. The stored text is left as it is: trimming and case folding are done on copies at each
 * use. display_name is the base for the sort key and the address block, so a change there also
 * moves contacts in the list. The functions at the end work on whole lists, to order them and to
 * give each contact the same set of custom fields.
 */
#include "connect/contact.h"

#include <algorithm>

#include "base/text.h"

namespace quilmo::connect {

// Lets other code loop over the text fields by key. A key that is added or renamed here must also
// get a control in the contact dialog, which looks up every key of this table when it reads the
// form.
const std::array<ContactField, 20> CONTACT_FIELDS = {{
    {"first_name", &Contact::first_name},
    {"last_name", &Contact::last_name},
    {"company_name", &Contact::company_name},
    {"pronouns", &Contact::pronouns},
    {"website_url", &Contact::website_url},
    {"birthday", &Contact::birthday},
    {"address_line_1", &Contact::address_line_1},
    {"address_line_2", &Contact::address_line_2},
    {"city", &Contact::city},
    {"state_county_province", &Contact::state_county_province},
    {"postal_code", &Contact::postal_code},
    {"country", &Contact::country},
    {"work_phone", &Contact::work_phone},
    {"home_phone", &Contact::home_phone},
    {"mobile_phone", &Contact::mobile_phone},
    {"work_email", &Contact::work_email},
    {"home_email", &Contact::home_email},
    {"x_username", &Contact::x_username},
    {"mastodon_username", &Contact::mastodon_username},
    {"notes", &Contact::notes},
}};

std::string Contact::display_name() const {
    const std::string first = base::python_strip(first_name);
    const std::string last = base::python_strip(last_name);
    // First "Ada" with a blank last name gives "Ada", without a trailing space. The company counts
    // only when both names are blank, so the result is never empty.
    if (!first.empty() || !last.empty())
        return first.empty() ? last : last.empty() ? first : first + " " + last;
    const std::string company = base::python_strip(company_name);
    return company.empty() ? "Unnamed contact" : company;
}

std::tuple<std::string, std::string, std::string> Contact::sort_key() const {
    return {base::casefold(display_name()), base::casefold(company_name),
            base::casefold(work_email)};
}

bool Contact::matches(std::string_view filter) const {
    if (filter.empty()) return true;
    // Street lines, state, postal code, birthday and notes are not searched, nor are the names of
    // custom fields. The values are joined with spaces, so "ann lee" finds first name "Ann" with
    // last name "Lee", and a match may run across any two neighbours in this order.
    std::vector<std::string> parts = {
        first_name, last_name,  company_name, pronouns,         website_url,
        city,       country,    work_phone,   home_phone,       mobile_phone,
        work_email, home_email, x_username,   mastodon_username};
    for (const auto& [name, value] : custom_fields) parts.push_back(value);
    return base::casefold(base::join(parts, " ")).find(base::casefold(filter)) != std::string::npos;
}

namespace {

// The order here is the order of lines in the address block.
const std::array<std::string Contact::*, 6> ADDRESS_PARTS = {
    &Contact::address_line_1,        &Contact::address_line_2, &Contact::city,
    &Contact::state_county_province, &Contact::postal_code,    &Contact::country};

}  // namespace

std::string Contact::formatted_address() const {
    std::string block = display_name();
    for (auto member : ADDRESS_PARTS) {
        const std::string line = base::python_strip(this->*member);
        if (!line.empty()) block += "\n" + line;
    }
    return block;
}

bool Contact::has_address() const {
    return std::any_of(ADDRESS_PARTS.begin(), ADDRESS_PARTS.end(),
                       [this](auto member) { return !base::python_strip(this->*member).empty(); });
}

std::string Contact::best_email() const {
    const std::string work = base::python_strip(work_email);
    return work.empty() ? base::python_strip(home_email) : work;
}

// The name must match exactly, letter case included. The pointer leads into custom_fields and is
// no longer valid once a field is added or removed.
const std::string* Contact::custom_value(std::string_view name) const {
    for (const auto& [key, value] : custom_fields)
        if (key == name) return &value;
    return nullptr;
}

void Contact::set_custom_value(const std::string& name, std::string value) {
    for (auto& [key, held] : custom_fields)
        if (key == name) {
            held = std::move(value);
            return;
        }
    custom_fields.emplace_back(name, std::move(value));
}

void sort_contacts(std::vector<Contact>& contacts) {
    // Each key is built once, not at every comparison, and carries the contact's old index. Every
    // index occurs once, so each contact is moved from exactly once below.
    std::vector<std::pair<std::tuple<std::string, std::string, std::string>, size_t>> keys;
    keys.reserve(contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) keys.emplace_back(contacts[i].sort_key(), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Contact> sorted;
    sorted.reserve(contacts.size());
    for (const auto& key : keys) sorted.push_back(std::move(contacts[key.second]));
    contacts = std::move(sorted);
}

void align_custom_fields(std::vector<Contact>& contacts, const std::vector<std::string>& names) {
    for (Contact& contact : contacts) {
        // Removal comes first, then missing names go to the end: with names A, B and a contact
        // holding C, B the result is B, A. Kept fields are not reordered.
        std::erase_if(contact.custom_fields, [&](const auto& field) {
            return std::find(names.begin(), names.end(), field.first) == names.end();
        });
        for (const std::string& name : names)
            if (!contact.custom_value(name)) contact.custom_fields.emplace_back(name, "");
    }
}

std::string mailto_link(std::string_view address) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string link = "mailto:";
    // Unsigned, so that bytes from 128 up give table indexes of 0 to 15 below. A plus sign, byte
    // 2B, becomes %2B, and the two bytes of é become %C3%A9.
    for (unsigned char c : address) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '@';
        if (plain) {
            link += static_cast<char>(c);
        } else {
            link += '%';
            link += HEX[c >> 4];
            link += HEX[c & 15];
        }
    }
    return link;
}

}  // namespace quilmo::connect
