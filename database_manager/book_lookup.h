// Book lookup without windows: the user's OpenAI key, the Responses request with
// its tries and waits, and the answer turned into labelled items.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http.h"

namespace quilmo::database {

inline constexpr const char* BOOK_LOOKUP_MODEL = "gpt-5.5";
inline constexpr int BOOK_LOOKUP_MAX_OUTPUT_TOKENS = 5000;
inline constexpr int BOOK_LOOKUP_TIMEOUT_S = 120;
inline constexpr int BOOK_LOOKUP_TRIES = 3;
/// An error body shown to the user is cut here: it is the service's text, not ours.
inline constexpr size_t BOOK_LOOKUP_ERROR_BODY_LIMIT = 2048;
inline constexpr const char* DEFAULT_OPENAI_API_BASE = "https://api.openai.com";

struct LookupItem {
    std::string label;
    std::string value;
    bool operator==(const LookupItem& o) const { return label == o.label && value == o.value; }
};

/// A failure of the lookup; what() is the text shown after "Book lookup failed.".
struct BookLookupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The request's body object for `query`.
nlohmann::ordered_json book_lookup_request_body(const std::string& query);
std::string response_output_text(const nlohmann::ordered_json& answer);
/// The JSON object inside the answer text (code fences and wrapping text dropped).
nlohmann::ordered_json parse_book_lookup_json(std::string_view text);
std::vector<LookupItem> book_lookup_items(const nlohmann::ordered_json& object);

/// How the lookup reaches the service; every part can be replaced by a test.
struct BookLookupService {
    /// Scheme and authority of the Responses API. Plain http is taken only for
    /// a loopback host: the key never travels in clear.
    std::string api_base = DEFAULT_OPENAI_API_BASE;
    std::filesystem::path key_file;         // empty: the shared key file
    std::function<std::string()> read_key;  // empty: shell::read_openai_api_key(key_file)
    std::function<base::HttpResponse(const base::HttpRequest&)> send;  // empty: base::http_request
    /// Waits between tries; false when the lookup was cancelled meanwhile.
    std::function<bool(std::chrono::milliseconds)> wait;
    /// Set when the lookup is to stop: the request in flight is aborted.
    const std::atomic<bool>* stop = nullptr;
};

/// Blocking: the worker thread's call. Never empty; throws BookLookupError.
std::vector<LookupItem> lookup_book_information(const std::string& query,
                                                const BookLookupService& service = {});

/// Whether `base` may carry the key: https, or http to 127.0.0.1, ::1 or localhost.
bool is_allowed_api_base(std::string_view base);

/// The proposed query from (field name, value) pairs in field order: "<author> - <title>",
/// the title, the author or empty.
std::string propose_book_query(const std::vector<std::pair<std::string, std::string>>& values);

/// Case-folded, with every character but a-z and 0-9 removed.
std::string normalized_field_name(std::string_view name);
/// The normalised field names an item label is likely to go into.
std::set<std::string> likely_field_names(const std::string& label);
/// A check box ticked by this text.
bool lookup_value_ticks_checkbox(std::string_view value);

}  // namespace quilmo::database
