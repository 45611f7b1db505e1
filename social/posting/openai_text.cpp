/*
 * Builds requests for the OpenAI Responses endpoint, sends them and turns the replies into plain
 * text or an OpenAIError. The three service calls near the end follow one path: build a body, hand
 * it to responses_text with a time limit, and treat an empty result as a failure. responses_text
 * reads the key, posts the body, puts transport errors into words for the user and leaves the
 * search for text to response_output_text. The tool table holds templates that
 * chatgpt_text_tool_definitions fills in, and chatgpt_thesaurus_alternatives cuts a finished
 * thesaurus reply into separate words.
 */
#include "social/posting/openai_text.h"

#include <unordered_set>

#include "base/text.h"
#include "shell/service_addresses.h"
#include "social/core/http_layer.h"
#include "social/core/spelling.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

// Goes out as the instructions field of text_tool_body, apart from the user's text. The demand for
// the finished text alone matters because run_chatgpt_text_tool hands the reply on merely trimmed:
// a preamble would come back as part of the result.
const char* const CHATGPT_EDITING_INSTRUCTIONS =
    "You are a text editing assistant for a screen reader user. Apply the requested tool "
    "to the supplied text. Return only the finished replacement text. Do not add a preamble, "
    "commentary, Markdown fence, or explanation unless the selected tool explicitly asks for "
    "explanatory content. Preserve names, numbers, dates, URLs, email addresses, file paths, "
    "usernames, hashtags, and product names unless correcting an obvious writing error.";

// Names no language itself: translation_body puts the target into the input, so this one text
// serves them all.
const char* const CHATGPT_TRANSLATION_INSTRUCTIONS =
    "You are a careful translation assistant for a screen reader user. Translate the "
    "supplied text into the requested target language. Detect the source language "
    "automatically, including posts that contain more than one language. Translate all "
    "natural-language content into the target language, including quoted text, quoted posts, "
    "inline quotations, replies, and copied excerpts, even when those parts are in a different "
    "source language from the rest of the text. Preserve the meaning, tone, names, usernames, "
    "hashtags, URLs, email addresses, dates, numbers, and line breaks. Preserve quote markers "
    "and attribution wording, but translate the quoted wording itself. Return only the "
    "translated text, without a preamble, commentary, Markdown fence, or explanation.";

namespace {

// Both limits are in seconds. Text tools and translation get twice the time of an image
// description.
constexpr long IMAGE_TIMEOUT_S = 90;
constexpr long TEXT_TIMEOUT_S = 180;
// Counts the distinct words kept, not the lines read.
constexpr std::size_t MAX_THESAURUS_ALTERNATIVES = 50;

// {name, action, prompt}; an empty prompt is the name itself.
struct ToolRow {
    const char* name;
    // Handed on as it stands, without the {english} replacement that the name and the prompt get.
    const char* action;
    // Must not be null: chatgpt_text_tool_definitions reads its first character to see whether it
    // is empty.
    const char* prompt;
};

// The order here is the order of the list the user gets. The thesaurus prompt asks for one
// alternative per line because chatgpt_thesaurus_alternatives reads the reply line by line, so the
// two have to change together.
const ToolRow TOOL_ROWS[] = {
    {"Spell check the text using {english}, correcting capitalisation where necessary.", "", ""},
    {"Use the Dictionary, providing clear definitions of words with examples of how they are "
     "used.",
     "dictionary", ""},
    {"Use the Thesaurus, providing a list of choices of appropriate words.", "thesaurus",
     "Use the Thesaurus, providing a list of appropriate replacement words. Return one "
     "alternative per line. Do not include definitions, numbering, bullets, or commentary."},
    {"Summarise the main points concisely in plain {english}.", "",
     "Summarise the main points concisely in plain {english}. Ensure the summary maintains the "
     "key meaning and structure of the original content, but keep it brief."},
    {"Rewrite the text in a formal tone using {english}.", "",
     "Rewrite the text in a formal tone, using {english} spelling and grammar conventions. Retain "
     "the original meaning and structure but adjust the phrasing to sound more professional."},
    {"Simplify the language to make it more user-friendly.", "",
     "Simplify the language to make it more user-friendly. Ensure that technical jargon is "
     "explained or replaced and that the flow remains coherent for someone unfamiliar with the "
     "subject."},
    {"Check for grammar, punctuation, and style issues using {english}.", "",
     "Check for grammar, punctuation, and style issues. Correct any errors and improve "
     "readability where necessary, using {english} conventions."},
    {"Extract the key points from the text and present them as a list.", "",
     "Extract the key points from the text and present them as a list. Use simple, concise "
     "phrasing and ensure all main ideas are included."},
    {"Rewrite the text in plain language for accessibility purposes.", "",
     "Rewrite the text in plain language for accessibility purposes. Use shorter sentences, avoid "
     "complex words, and ensure readability for a general audience."},
    {"Rewrite the text in a more friendly and encouraging tone using {english}.", "",
     "Rewrite the text in a more friendly and encouraging tone, using {english} conventions. Keep "
     "the original meaning intact but adjust the language to be more welcoming and supportive."},
    {"Break down the content into simple step-by-step instructions.", "",
     "Break down the content into simple step-by-step instructions. Ensure clarity and logical "
     "order, using numbered lists where appropriate."},
    {"Generate a set of relevant FAQs based on the information provided.", "",
     "Generate a set of relevant FAQs based on the information provided. Include both the "
     "questions and the answers."},
    {"Rewrite the text with an audience of beginners in mind.", "",
     "Rewrite the text with an audience of beginners in mind. Simplify technical terms, explain "
     "concepts clearly, and ensure the information is engaging and easy to follow."},
    {"Convert the text into a summary email.", "",
     "Convert the text into a summary email, using polite but concise language. Ensure it "
     "addresses the key points clearly and maintains a professional tone."},
    {"Extract any action items and create a clear to-do list.", "",
     "Extract any action items and create a clear to-do list. Label each task concisely and "
     "indicate any relevant deadlines if mentioned."},
    {"Paraphrase the text.", "",
     "Paraphrase the text, maintaining the original meaning while using different phrasing and "
     "sentence structure. Ensure the content remains clear and accurate."},
    {"Rewrite the text as a short social media post of no more than 280 characters.", "",
     "Rewrite the text as a short social media post of no more than 280 characters. Maintain the "
     "key point while making the language engaging and concise."},
    {"Summarise the text as a meeting summary.", "",
     "Summarise the text as a meeting summary, listing key discussion points, decisions made, and "
     "next steps. Use a clear and structured format."},
    {"Review the text and provide constructive feedback.", "",
     "Review the text and provide constructive feedback. Highlight any unclear sections, suggest "
     "improvements, and note strengths using positive and actionable language."},
    {"Rewrite the text as a speech draft.", "",
     "Rewrite the text as a speech draft, using a conversational tone suitable for verbal "
     "delivery. Ensure the sentences are short and easy to read aloud."},
};

// Makes the input field: a list holding one message, whose content is the list of parts passed in.
// Json::array is spelled out because braces around a single JSON value can be taken as a copy of
// that value instead of a list of one.
Json user_input(const Json& content) {
    return Json::array({Json{{"role", "user"}, {"content", content}}});
}

// The message of an error reply: its error object's message, else the body, else
// the status line.
std::string error_reply_message(const HttpStatusError& error) {
    // Cleaned before both uses below, the parse and the fallback that returns the body itself as
    // text to show.
    const std::string body = base::sanitize_utf8(error.body);
    if (body.empty()) return error.what();
    // The false turns parse exceptions off: a body that is no JSON, such as an HTML page, gives a
    // discarded value and is returned as it stands.
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return body;
    if (parsed.is_object()) {
        const auto it = parsed.find("error");
        if (it != parsed.end() && it->is_object()) {
            const auto message = it->find("message");
            if (message != it->end() && message->is_string()) return message->get<std::string>();
        }
    }
    // JSON without a string at error.message, such as {"error": "busy"}, is shown whole.
    return body;
}

// One POST to /v1/responses; the reply's text, or the failure as the user reads it.
std::string responses_text(const Json& body, long timeout_s) {
    // Read outside the try, so that a key failure reaches the caller as its own exception type and
    // before a request is made.
    const std::string key = read_openai_api_key();
    std::optional<Json> reply;
    try {
        reply = http_json_request(openai_responses_url(), "POST", key, &body, {}, timeout_s,
                                  shell::service_ca_file());
    } catch (const HttpStatusError& error) {
        // The server answered, but with an error status, so its own explanation is what the user
        // gets.
        throw OpenAIError(error_reply_message(error));
    } catch (const NetworkError& error) {
        // A timeout keeps the network layer's wording; the other connection failures share the one
        // sentence below.
        if (error.kind == NetworkError::Kind::timeout) throw OpenAIError(error.what());
        throw OpenAIError("Could not connect to OpenAI.");
    } catch (const JsonParseError& error) {
        throw OpenAIError(error.what());
    }
    // An empty optional gives "", just as a reply without text does. The three service calls turn
    // that into their own messages.
    return reply ? response_output_text(*reply) : std::string();
}

// Plain comparisons instead of std::isdigit, which is undefined for negative char values, and the
// bytes of UTF-8 letters can be negative.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A leading "-", "*", "•" or "12)" / "12." with the white space around it.
std::string without_list_mark(std::string line) {
    line = base::python_strip(line);
    // Each branch returns, so one mark goes and no more: "- 1. big" becomes "1. big".
    if (line.rfind("-", 0) == 0 || line.rfind("*", 0) == 0)
        return base::python_strip(line.substr(1));
    // The bullet takes three bytes in UTF-8, hence substr(3).
    if (line.rfind("\xE2\x80\xA2", 0) == 0) return base::python_strip(line.substr(3));
    // Digits count as a mark only with ")" or "." right behind them: "12) large" gives "large",
    // while "24 hours" and a bare "7" stay whole.
    std::size_t digits = 0;
    while (digits < line.size() && is_digit(line[digits])) ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == ')' || line[digits] == '.'))
        return base::python_strip(line.substr(digits + 1));
    return line;
}

// Drops runs of straight double and single quotes at both ends and leaves those inside, as in
// "don't". Once the first search has found a character the second must find one too, so the length
// is at least 1; a text of nothing but quotes gives "".
std::string strip_quotes(std::string text) {
    const std::size_t start = text.find_first_not_of("\"'");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of("\"'") - start + 1);
}

}  // namespace

// Default-constructed, so the cleaning is whatever the defaults of AccessKeyRules say; a change
// there changes how this key is read.
shell::AccessKeyRules openai_access_key_rules() { return shell::AccessKeyRules{}; }

std::string read_openai_api_key() {
    return shell::read_openai_api_key({}, openai_access_key_rules());
}

// The comparison is exact and made at each call: after a change of the spelling language the next
// list of tools uses the new name.
std::string chatgpt_english_name() {
    return spell_check_language() == "en_US" ? "US English" : "UK English";
}

std::vector<ChatGPTTextTool> chatgpt_text_tool_definitions() {
    const std::string english = chatgpt_english_name();
    std::vector<ChatGPTTextTool> tools;
    for (const ToolRow& row : TOOL_ROWS) {
        const std::string name = base::replace_all(row.name, "{english}", english);
        // The test looks at the template's first character. An empty prompt takes the name after
        // its replacement, so with US spelling the first tool sends "Spell check the text using US
        // English, ...".
        const std::string prompt =
            *row.prompt ? base::replace_all(row.prompt, "{english}", english) : name;
        // The prompt comes before the action here, the other way round than in ToolRow. Both are
        // strings, so a swap would compile without a word.
        tools.push_back({name, prompt, row.action});
    }
    return tools;
}

// One user message with two parts, the request in words and the image's address. The request
// stands in the message because this body has no instructions field.
Json image_description_body(const std::string& image_url) {
    return Json{{"model", OPENAI_IMAGE_MODEL},
                {"input", user_input(Json::array(
                              {Json{{"type", "input_text"},
                                    {"text",
                                     "Describe this image clearly for a blind screen reader user. "
                                     "Include any visible text."}},
                               Json{{"type", "input_image"}, {"image_url", image_url}}}))}};
}

// The tool and the text share one part, kept apart by a blank line and a heading. The prompt
// "Paraphrase the text." with the text "Hi" gives "Tool: Paraphrase the text.", an empty line,
// "Text:" and "Hi".
Json text_tool_body(const std::string& text, const std::string& tool_prompt) {
    return Json{
        {"model", OPENAI_TEXT_MODEL},
        {"instructions", CHATGPT_EDITING_INSTRUCTIONS},
        {"input",
         user_input(Json::array({Json{{"type", "input_text"},
                                      {"text", "Tool: " + tool_prompt + "\n\nText:\n" + text}}}))}};
}

// The shape of text_tool_body with the language in place of the tool. It puts the language in as
// given; run_chatgpt_translation has trimmed it and refused an empty one.
Json translation_body(const std::string& text, const std::string& language) {
    return Json{{"model", OPENAI_TEXT_MODEL},
                {"instructions", CHATGPT_TRANSLATION_INSTRUCTIONS},
                {"input", user_input(Json::array({Json{
                              {"type", "input_text"},
                              {"text", "Target language: " + language + "\n\nText:\n" + text}}}))}};
}

std::string response_output_text(const Json& response) {
    if (!response.is_object()) return "";
    // A string here settles the matter even when it is empty; the output items are then not looked
    // at.
    if (const auto it = response.find("output_text"); it != response.end() && it->is_string())
        return base::python_strip(it->get<std::string>());
    std::vector<std::string> texts;
    const auto output = response.find("output");
    if (output != response.end() && output->is_array()) {
        for (const Json& item : *output) {
            // Items and parts of another shape are passed over rather than treated as errors, so a
            // reply mixing kinds of output still gives its text.
            if (!item.is_object()) continue;
            const auto content = item.find("content");
            if (content == item.end() || !content->is_array()) continue;
            for (const Json& part : *content) {
                if (!part.is_object()) continue;
                const auto text = part.find("text");
                // The type of the part is not asked for: a string under "text" is enough. Two
                // parts "Hello" and "there" end up on two lines.
                if (text != part.end() && text->is_string())
                    texts.push_back(text->get<std::string>());
            }
        }
    }
    return base::python_strip(base::join(texts, "\n"));
}

std::string openai_responses_url() {
    return shell::service_url(shell::OPENAI_API) + "/v1/responses";
}

std::string describe_image_with_openai(const std::string& image_url) {
    const std::string text = responses_text(image_description_body(image_url), IMAGE_TIMEOUT_S);
    // A reply of white space alone lands here too, since response_output_text trims.
    if (text.empty()) throw OpenAIError("No image description was returned.");
    return text;
}

std::string run_chatgpt_text_tool(const std::string& text, const std::string& tool_prompt) {
    const std::string result = responses_text(text_tool_body(text, tool_prompt), TEXT_TIMEOUT_S);
    if (result.empty()) throw OpenAIError("ChatGPT did not return any text.");
    return result;
}

std::string run_chatgpt_translation(const std::string& text, const std::string& target_language) {
    // The value is dropped; responses_text reads the key again for the request itself.
    read_openai_api_key();  // the key's failure comes before the language's
    const std::string language = base::python_strip(target_language);
    // Tested after trimming, so a language of spaces is refused before a request is spent on it.
    if (language.empty()) throw OpenAIError("No target language was specified.");
    const std::string result = responses_text(translation_body(text, language), TEXT_TIMEOUT_S);
    if (result.empty()) throw OpenAIError("ChatGPT did not return any translated text.");
    return result;
}

std::vector<std::string> chatgpt_thesaurus_alternatives(std::string_view result) {
    std::vector<std::string> alternatives;
    std::unordered_set<std::string> seen;
    for (const std::string& raw : base::split_lines(result)) {
        // The list mark goes before the quotes. The other way round, the dash of - "big" would
        // shield the opening quote from strip_quotes.
        std::string line = strip_quotes(base::python_strip(without_list_mark(raw)));
        if (line.empty()) continue;
        if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            // Cuts off a definition given in spite of the prompt: "2) large: of great size" has
            // become "large: of great size" by now and ends as "large". A line beginning with a
            // colon leaves nothing and is skipped.
            line = base::python_strip(line.substr(0, colon));
            if (line.empty()) continue;
        }
        // The folded form serves for comparing only. The spelling met first is kept, so "Big"
        // followed by "big" gives "Big", in the order of the reply.
        if (!seen.insert(base::casefold(line)).second) continue;
        alternatives.push_back(line);
        // Tested right after adding, so the list cannot grow past the limit; blank and repeated
        // lines do not count towards it.
        if (alternatives.size() == MAX_THESAURUS_ALTERNATIVES) break;
    }
    return alternatives;
}

}  // namespace quilmo::social
