// A contact: twenty text fields and the custom fields, with the few rules the
// windows build on (the name shown, the sort order, the filter test, the address
// block, the e-mail address for a new message and its mailto link).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quilmo::connect {

/// Custom field name to value, in insertion order.
using CustomFieldMap = std::vector<std::pair<std::string, std::string>>;

struct Contact {
    std::string first_name;
    std::string last_name;
    std::string company_name;
    std::string pronouns;
    std::string website_url;
    std::string birthday;
    std::string address_line_1;
    std::string address_line_2;
    std::string city;
    std::string state_county_province;
    std::string postal_code;
    std::string country;
    std::string work_phone;
    std::string home_phone;
    std::string mobile_phone;
    std::string work_email;
    std::string home_email;
    std::string x_username;
    std::string mastodon_username;
    std::string notes;
    CustomFieldMap custom_fields;

    bool operator==(const Contact&) const = default;

    std::string display_name() const;
    /// (display name, company, work e-mail), each case-folded.
    std::tuple<std::string, std::string, std::string> sort_key() const;
    /// Whether the contact passes an already trimmed filter text.
    bool matches(std::string_view filter) const;
    std::string formatted_address() const;
    /// Whether any of the six address values is stored.
    bool has_address() const;
    std::string best_email() const;

    /// The value held for a custom field name, or nullptr.
    const std::string* custom_value(std::string_view name) const;
    /// Sets (or adds at the end) the value of a custom field.
    void set_custom_value(const std::string& name, std::string value);
};

/// A text field of the record: its key in the file and its member.
struct ContactField {
    const char* key;
    std::string Contact::*member;
};

/// The twenty text fields in the record's (and the file's) order.
extern const std::array<ContactField, 20> CONTACT_FIELDS;

/// Sorts by sort_key, keeping the order of equal keys.
void sort_contacts(std::vector<Contact>& contacts);

/// Every contact keeps only the listed names' values and gains an empty value for
/// each listed name it lacks (values already held stay).
void align_custom_fields(std::vector<Contact>& contacts, const std::vector<std::string>& names);

/// "mailto:" and the address as UTF-8 bytes, each byte outside ASCII letters,
/// digits and -._~@ percent-encoded with upper-case hexadecimal digits.
std::string mailto_link(std::string_view address);

}  // namespace quilmo::connect
