// The PDF conversion web service behind Enhanced PDF detection: the PDF uploaded,
// its text asked for (or fetched from the address the service gives), and the
// clean-up for order confirmations and invoices. Its address and key are
// settings without built-in values; the key is kept protected.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/secret_text.h"

namespace quilmo::word {

inline constexpr long PDFSVC_TIMEOUT_SECONDS = 180;
/// The most a text download from the service may hold.
inline constexpr std::size_t PDFSVC_DOWNLOAD_LIMIT = 64u * 1024 * 1024;
inline constexpr const char* PDFSVC_BASE_URL_SETTING = "pdfsvc_base_url";
inline constexpr const char* PDFSVC_API_KEY_SETTING = "pdfsvc_api_key";
/// Lets the text be fetched over plain http from a loopback host (tests only).
inline constexpr const char* PDFSVC_ALLOW_LOOPBACK_HTTP_SETTING = "pdfsvc_allow_loopback_http";

struct PdfServiceSettings {
    std::string base_url;
    std::string api_key;
    bool allow_loopback_http = false;
    /// Certificates trusted besides the system's (a test's peer).
    std::string ca_file;
};

/// From QuilmoWord's settings: the address, the key unprotected, the test switch.
PdfServiceSettings pdf_service_settings(const nlohmann::ordered_json& settings);
/// Keeps the key protected in the settings (an empty key removes it).
void store_pdf_service_key(nlohmann::ordered_json& settings, std::string_view key);
// An error text for the user has every copy of the key masked (base/secret_text.h).
using base::masked_secret;
using base::without_secret;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
nlohmann::ordered_json http_json_request(const std::string& url,
                                         const nlohmann::ordered_json& payload,
                                         const HttpHeaders& headers,
                                         const std::string& ca_file = {},
                                         long timeout = PDFSVC_TIMEOUT_SECONDS);
/// The multipart body around one file, and the boundary it uses.
std::string pdfsvc_multipart_body(std::string_view boundary, std::string_view field_name,
                                  std::string_view file_name, std::string_view content_type,
                                  std::string_view bytes);
nlohmann::ordered_json http_multipart_upload(
    const std::string& url, const std::filesystem::path& file, const std::string& field_name,
    const std::string& content_type, const HttpHeaders& headers, const std::string& ca_file = {},
    long timeout = PDFSVC_TIMEOUT_SECONDS);

/// Throws std::runtime_error with the message for the user.
std::string pdfsvc_extract_pdf_text(const std::filesystem::path& path,
                                    const PdfServiceSettings& settings);
std::string clean_pdfsvc_extracted_text(std::string_view text);

}  // namespace quilmo::word
