// The OpenAI services QuilmoSocial offers: the user's key from the suite's key
// file, the Responses API bodies for an image description, the twenty text
// tools and translation, the text of a reply, and the failures' messages. The
// calls block and run on worker threads; nothing is kept between them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_key.h"

namespace quilmo::social {

inline constexpr const char* OPENAI_IMAGE_MODEL = "gpt-4.1-mini";
inline constexpr const char* OPENAI_TEXT_MODEL = "gpt-5.2";
inline constexpr std::size_t MAX_CHATGPT_TEXT_TOOL_CHARS = 120000;

extern const char* const CHATGPT_EDITING_INSTRUCTIONS;
extern const char* const CHATGPT_TRANSLATION_INSTRUCTIONS;

/// A call that could not give a result; what() is the text shown after the
/// run's own first line.
struct OpenAIError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One text tool: the name listed, the prompt sent and, for two, the action
/// ("dictionary", "thesaurus"; empty means replace).
struct ChatGPTTextTool {
    std::string name;
    std::string prompt;
    std::string action;
};

/// QuilmoSocial's cleaning of the key file's value: quotes at both ends and
/// white space anywhere dropped, "QM" and Base64 decoded.
shell::AccessKeyRules openai_access_key_rules();
/// The key, read afresh from the shared key file; throws shell::AccessKeyError.
std::string read_openai_api_key();

/// "US English" for an en_US spelling language, else "UK English".
std::string chatgpt_english_name();
/// The twenty tools in list order, {english} filled in; built at every call.
std::vector<ChatGPTTextTool> chatgpt_text_tool_definitions();

/// The request bodies as sent to /v1/responses.
nlohmann::ordered_json image_description_body(const std::string& image_url);
nlohmann::ordered_json text_tool_body(const std::string& text, const std::string& tool_prompt);
nlohmann::ordered_json translation_body(const std::string& text, const std::string& language);

/// The reply's output_text trimmed, else the text parts of its output items joined
/// by line feeds, trimmed; "" for anything else.
std::string response_output_text(const nlohmann::ordered_json& response);

/// The Responses endpoint: the OpenAI API's address (a setting) and /v1/responses.
std::string openai_responses_url();

/// The service calls; each throws OpenAIError (or the key's AccessKeyError) with
/// the text to show.
std::string describe_image_with_openai(const std::string& image_url);
std::string run_chatgpt_text_tool(const std::string& text, const std::string& tool_prompt);
std::string run_chatgpt_translation(const std::string& text, const std::string& target_language);

/// The alternatives of a thesaurus reply: list marks, quotes and anything after a
/// colon dropped, each once whatever its case, at most 50.
std::vector<std::string> chatgpt_thesaurus_alternatives(std::string_view result);

}  // namespace quilmo::social
