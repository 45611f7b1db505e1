// QuilmoWord's writing aids on the OpenAI API: the key from the suite's shared
// Access.ini, the Responses requests (clean-up, the 22 writing tools,
// translation), and the whole-document rendering that uploads a file, asks for
// accessible plain text and deletes the upload again. Every call blocks: run
// them on worker threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_key.h"

namespace quilmo::word {

inline constexpr const char* OPENAI_MODEL = "gpt-5.2";
inline constexpr long OPENAI_TIMEOUT_SECONDS = 180;
inline constexpr std::size_t MAX_CHATGPT_CLEANUP_CHARS = 120000;
inline constexpr std::size_t MAX_CHATGPT_DOCUMENT_BYTES = 20971520;
inline constexpr int MAX_CHATGPT_PDF_PAGES = 40;
inline constexpr std::size_t OPENAI_UPLOAD_PIECE_BYTES = 262144;
extern const std::vector<std::string> CHATGPT_FILE_FALLBACK_EXTENSIONS;
extern const std::vector<std::string> TRANSLATE_TEXT_LANGUAGES;

extern const char* const CLEANUP_INSTRUCTIONS;
extern const char* const TEXT_TOOL_INSTRUCTIONS;
extern const char* const TRANSLATION_INSTRUCTIONS;
extern const char* const RENDERING_INSTRUCTIONS;

/// The messages QuilmoWord says for an unusable key file.
shell::AccessKeyRules word_access_key_rules();
/// The key from the access file (the suite's shared one when empty). Throws
/// shell::AccessKeyError with the message for the user.
std::string load_api_key(const std::filesystem::path& path = {});

/// The API's version-1 base address (a test's loopback peer when set).
std::string openai_base_url();

/// {"model", "instructions", "input": [{"role": "user", "content": parts}]}.
nlohmann::ordered_json responses_request_body(std::string_view instructions,
                                              const nlohmann::ordered_json& parts);
/// Python's json.dumps of the body: compact separators, non-ASCII escaped.
std::string responses_request_bytes(const nlohmann::ordered_json& body);
nlohmann::ordered_json input_text_part(std::string_view text);
/// output_text, else every output_text part trimmed and joined by a blank line.
std::string extract_output_text(const nlohmann::ordered_json& response);

std::string cleanup_text_with_chatgpt(std::string_view text, std::string_view source_name,
                                      const std::filesystem::path& key_file = {});
std::string run_chatgpt_text_tool(std::string_view text, std::string_view tool_prompt,
                                  const std::filesystem::path& key_file = {});
std::string run_chatgpt_translation(std::string_view text, std::string_view target_language,
                                    const std::filesystem::path& key_file = {});

struct UploadedDocument {
    std::string file_id;
    std::string file_name;
};

/// A multipart file name: '"', CR and LF as %22, %0D and %0A.
std::string multipart_file_name(std::string_view name);
/// The upload's body around the file: the purpose part and the file part's headers,
/// then what follows the file.
struct MultipartFrame {
    std::string preamble, closing;
};
MultipartFrame openai_upload_frame(std::string_view boundary, std::string_view file_name);

class OpenAIFileClient {
  public:
    explicit OpenAIFileClient(std::string api_key) : api_key_(std::move(api_key)) {}
    /// `path` below the base address; an empty answer gives {}.
    nlohmann::ordered_json json_request(const std::string& method, const std::string& path,
                                        const std::optional<nlohmann::ordered_json>& payload = {});
    /// POST /v1/files with the file streamed in 256 KiB pieces; the file's id.
    std::string upload_file(const std::filesystem::path& file);
    UploadedDocument prepare_document(const std::filesystem::path& file);
    std::string render_document_accessibly(const UploadedDocument& document);
    /// Deletes the upload; its errors are ignored.
    void cleanup_document(const UploadedDocument& document);

  private:
    std::string api_key_;
};

/// The document rendering as the main window runs it: upload, render, and the
/// upload deleted in every case. Throws with the message for the user.
std::string render_document_with_chatgpt(const std::filesystem::path& file,
                                         const std::filesystem::path& key_file = {});

struct ChatgptTextTool {
    std::string name, prompt;
    /// "replace", "question", "dictionary", "feedback" or "thesaurus".
    std::string action = "replace";
};
/// "US English" for an en_US user locale, else "UK English".
std::string chatgpt_english_name();
std::vector<ChatgptTextTool> chatgpt_text_tool_definitions();

}  // namespace quilmo::word
