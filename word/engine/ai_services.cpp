/*
 * Sends text and documents to the OpenAI service and returns the text of its answers. The text
 * functions build a message, pair it with fixed instructions and go through responses_text, which
 * reads the key, posts the request and refuses an empty answer. A document takes a longer road: it
 * is uploaded, rendered by its file id and then deleted from the service, even when rendering
 * fails. Failures reach the caller as exceptions whose text is meant to be shown, and error texts
 * from the service pass through without_secret with the key first.
 */
#include "word/engine/ai_services.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/service_addresses.h"
#include "shell/spell_session.h"
#include "word/engine/pdf_service.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// In small letters, each with its dot, and in alphabetical order.
const std::vector<std::string> CHATGPT_FILE_FALLBACK_EXTENSIONS = {
    ".doc", ".docm", ".docx", ".pdf", ".pptm", ".pptx", ".rtf"};

// Plain English names, in the form run_chatgpt_translation puts into its message.
const std::vector<std::string> TRANSLATE_TEXT_LANGUAGES = {
    "English", "French",   "German",    "Spanish", "Italian", "Portuguese", "Brazilian Portuguese",
    "Dutch",   "Swedish",  "Norwegian", "Danish",  "Polish",  "Ukrainian",  "Welsh",
    "Irish",   "Japanese", "Chinese"};

// Sent by cleanup_text_with_chatgpt as the instructions of the request, apart from the extracted
// text, which goes in the user message. The ban on answering questions matters because the
// document itself may contain some.
const char* const CLEANUP_INSTRUCTIONS =
    "You clean up text extracted from a document for a screen reader user. Return "
    "plain text only, with no Markdown and no preamble. Keep the text's own wording, numbers, "
    "dates, names, prices and headings. Improve the reading order. Remove repeated running "
    "headers and footers where this is obvious. Put headings and list items on lines of their "
    "own. Keep tables readable as plain text. Do not answer questions about the document and do "
    "not invent anything. Where a fragment cannot be read, keep it short and conservative.";

// Shared by the tools of chatgpt_text_tool_definitions, whose own prompts travel in the user
// message. The answer may replace the user's text as it stands, hence the ban on anything around
// it; the exception for explanatory content leaves room for tools such as feedback or the
// dictionary.
const char* const TEXT_TOOL_INSTRUCTIONS =
    "You edit text for a screen reader user. Apply the requested tool and return only the "
    "finished replacement text, with no preamble, commentary, Markdown fence or explanation "
    "unless the tool asks for explanatory content. Keep names, numbers, dates, URLs, e-mail "
    "addresses, file paths and product names unless you are correcting an obvious writing "
    "error. For HTML source, keep valid HTML markup unless the tool requires rewriting it.";

// The source language is left to the model, so run_chatgpt_translation sends only the target.
const char* const TRANSLATION_INSTRUCTIONS =
    "You translate carefully for a screen reader user into the requested target language, "
    "detecting the "
    "source language yourself. Keep the meaning, tone, names, user names, hashtags, URLs, e-mail "
    "addresses, dates, numbers and line breaks, and keep HTML tags and Markdown syntax where "
    "possible. Return only the translation, with no preamble, commentary, Markdown fence or "
    "explanation.";

// For a document sent as a file, where the model has to read the pages itself, scanned ones
// included. cleanup_text_with_chatgpt, by contrast, starts from text already extracted.
const char* const RENDERING_INSTRUCTIONS =
    "You render a document for a screen reader user as plain text only, without Markdown, and you "
    "answer "
    "no questions. Extract the text as completely as possible, reading scanned images by optical "
    "character recognition as well as you can. Keep headings, page order, lists, tables, dates, "
    "names, numbers and labels, and put headings and list items on lines of their own. Say "
    "briefly where text cannot be read, and invent nothing.";

// Gives the shared key reader this program's wording for each way that reading the key can fail.
// The text for a missing file ends in a colon and a space so that the path can follow it.
shell::AccessKeyRules word_access_key_rules() {
    shell::AccessKeyRules rules;
    rules.missing = "OpenAI key file not found: ";
    rules.missing_names_path = true;
    rules.unreadable = "Access.ini could not be read.";
    rules.no_section = "The [APIKey] section is missing from Access.ini.";
    rules.empty = "The API key in Access.ini is empty.";
    rules.undecodable = "The API key in Access.ini could not be decoded.";
    rules.decoded_empty = "The decoded API key in Access.ini is empty.";
    rules.strip_quotes = false;
    rules.remove_inner_white_space = false;
    return rules;
}

// The file is read again on each call and the key is not kept between requests, so a changed key
// file takes effect with the next one.
std::string load_api_key(const fs::path& path) {
    return shell::read_openai_api_key(path, word_access_key_rules());
}

// Has no slash at the end, because json_request appends paths that begin with one: "/responses"
// becomes ".../v1/responses".
std::string openai_base_url() { return shell::service_url(shell::OPENAI_API) + "/v1"; }

// One piece of a user message, in the form responses_request_body expects among its parts. The
// text is copied, so the view need not live on.
ordered_json input_text_part(std::string_view text) {
    ordered_json part = ordered_json::object();
    part["type"] = "input_text";
    part["text"] = std::string(text);
    return part;
}

// parts must be an array, even for a single piece, since it becomes the content of the one user
// message. The object keeps its keys in the order they are set here.
ordered_json responses_request_body(std::string_view instructions, const ordered_json& parts) {
    ordered_json message = ordered_json::object();
    message["role"] = "user";
    message["content"] = parts;
    ordered_json body = ordered_json::object();
    body["model"] = OPENAI_MODEL;
    body["instructions"] = std::string(instructions);
    body["input"] = ordered_json::array({message});
    return body;
}

// The one place where a request body becomes bytes; json_request sends them as they are.
std::string responses_request_bytes(const ordered_json& body) {
    base::JsonWriteOptions options;
    options.indent = -1;
    return base::to_python_json(body, options);
}

// Takes the text from either of two shapes: a ready output_text at the top, returned as it is, or
// the text parts inside the output items, each stripped and joined by an empty line. Parts "A "
// and "B" give "A", an empty line and "B". An answer with neither gives an empty string, which the
// callers turn into an error.
std::string extract_output_text(const ordered_json& response) {
    if (!response.is_object()) return {};
    if (const auto text = response.find("output_text");
        text != response.end() && text->is_string() && !text->get<std::string>().empty())
        return text->get<std::string>();
    std::vector<std::string> pieces;
    const auto output = response.find("output");
    if (output == response.end() || !output->is_array()) return {};
    for (const ordered_json& item : *output) {
        // The order of the tests matters: a const JSON object must not be indexed by a key it
        // lacks, so contains has to come before the brackets. Items without content are passed
        // over.
        if (!item.is_object() || !item.contains("content") || !item["content"].is_array()) continue;
        for (const ordered_json& part : item["content"]) {
            // Parts of another type are skipped, so only the answer's own text is collected.
            if (!part.is_object() || part.value("type", "") != "output_text") continue;
            const auto text = part.find("text");
            if (text == part.end() || !text->is_string() || text->get<std::string>().empty())
                continue;
            pieces.push_back(base::python_strip(text->get<std::string>()));
        }
    }
    return base::python_strip(base::join(pieces, "\n\n"));
}

namespace {

// Used only when the error body gives no better text. A status not listed becomes, for example,
// "418 Error".
std::string reason_phrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Request Entity Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// The error body's error.message, else its short text, else the status and its reason.
std::string http_error_message(const base::HttpResponse& response) {
    // The second argument is the fallback: a 404 without a usable body reads "404 Not Found".
    return base::http_error_text(
        response, std::to_string(response.status) + " " + reason_phrase(response.status));
}

// An answer read by the depth-bounded reader; nullopt when it is not JSON.
std::optional<ordered_json> read_json_answer(std::string_view body) {
    try {
        // Only a parse error becomes nullopt; any other exception goes on to the caller.
        return base::parse_json(body);
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

// The settings common to JSON calls and uploads; the caller adds method, address and body.
base::HttpRequest api_request(const std::string& api_key) {
    base::HttpRequest request;
    request.headers.emplace_back("Authorization", "Bearer " + api_key);
    request.connect_timeout_s = OPENAI_TIMEOUT_SECONDS;
    // No limit on the total time, in libcurl's sense of 0. The limit on a stalled transfer below
    // takes its place, so a large upload may run long as long as data moves.
    request.timeout_s = 0;
    request.low_speed_time_s = OPENAI_TIMEOUT_SECONDS;
    request.ca_file = shell::service_ca_file();
    // A redirect is not followed, so the Authorization header goes only to the address built here.
    request.max_redirects = 0;
    request.max_bytes = base::HTTP_JSON_LIMIT;  // every answer here is JSON
    return request;
}

// Turns transport failures into runtime_error with words for the user. An answer with an error
// status is not a failure at this level: it is returned, and each caller checks the status.
base::HttpResponse send(const base::HttpRequest& request) {
    try {
        return base::http_request(request);
    } catch (const base::HttpError& error) {
        // Failing to reach the service is said as such; anything later in its own words.
        const bool unreached = error.curl_code == 5 || error.curl_code == 6 ||
                               error.curl_code == 7 || error.curl_code == 35;
        // The curl codes count only together with the network kind, while a failed certificate
        // check counts by itself. Any other network error, such as a connection lost during the
        // answer, keeps its own message.
        if ((error.kind == base::HttpErrorKind::network && unreached) ||
            error.kind == base::HttpErrorKind::tls_verify)
            throw std::runtime_error("Could not connect to OpenAI.");
        throw std::runtime_error(error.what());
    }
}

// The common path of the three text functions. The client lives for one request, and an answer
// without text is an error worded by the caller, so an empty string is never returned as a result.
std::string responses_text(const ordered_json& body, const fs::path& key_file,
                           const char* empty_message) {
    OpenAIFileClient client(load_api_key(key_file));
    const std::string text = extract_output_text(client.json_request("POST", "/responses", body));
    if (text.empty()) throw std::runtime_error(empty_message);
    return text;
}

}  // namespace

ordered_json OpenAIFileClient::json_request(const std::string& method, const std::string& path,
                                            const std::optional<ordered_json>& payload) {
    base::HttpRequest request = api_request(api_key_);
    request.method = method;
    request.url = openai_base_url() + path;
    // Without a payload, as for DELETE, neither a body nor a Content-Type is set.
    if (payload) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = responses_request_bytes(*payload);
    }
    const base::HttpResponse response = send(request);
    // The message can hold text taken from the service's answer, so it goes through without_secret
    // together with the key before it becomes an exception text.
    if (response.status >= 400)
        throw std::runtime_error(without_secret(http_error_message(response), api_key_));
    // An answer with no body counts as an empty object and not as broken JSON. For a request that
    // expects text, extract_output_text then finds none and the caller reports that.
    if (base::trim_view(response.body).empty()) return ordered_json::object();
    auto parsed = read_json_answer(response.body);
    if (!parsed) throw std::runtime_error("OpenAI returned an answer that is not JSON.");
    // Moves the value out of the optional, which spares a copy of a long answer.
    return std::move(*parsed);
}

// A quote would end the filename value early, and a line break would end the header line, so these
// three characters are percent-encoded: a"b.pdf becomes a%22b.pdf. Other bytes, the percent sign
// and UTF-8 letters included, stay as they are.
std::string multipart_file_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Builds what surrounds the file's bytes in the upload: the purpose field and the headers of the
// file part before them, the closing boundary after them. Keeping the two apart lets upload_file
// send the file between them without holding it in memory. The boundary is passed without the two
// dashes that mark a part; they are added here.
MultipartFrame openai_upload_frame(std::string_view boundary, std::string_view file_name) {
    const std::string b(boundary);
    MultipartFrame frame;
    frame.preamble =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\n" +
        "user_data\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
        multipart_file_name(file_name) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    // The line break in front belongs to the boundary and not to the file, so the uploaded content
    // does not gain a line. The two dashes after the boundary end the whole form.
    frame.closing = "\r\n--" + b + "--\r\n";
    return frame;
}

// Streams the file as a multipart form and returns the id the service gives it. The size is worked
// out beforehand and the body is handed over in pieces through read_body, so memory use does not
// grow with the file.
std::string OpenAIFileClient::upload_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.filename().string() + " could not be read.");
    std::error_code error;
    // The overload with an error code does not throw, so a failure here gives the same message as
    // a file that cannot be opened.
    const std::uint64_t size = fs::file_size(file, error);
    if (error) throw std::runtime_error(file.filename().string() + " could not be read.");
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The boundary carries the time in milliseconds, so uploads started at different moments get
    // different ones. The same string has to go into the frame and into the Content-Type header,
    // or the parts cannot be told apart.
    const std::string boundary = "----QuilmoWord" + std::to_string(millis);
    const MultipartFrame frame = openai_upload_frame(boundary, file.filename().string());

    base::HttpRequest request = api_request(api_key_);
    request.method = "POST";
    request.url = shell::service_url(shell::OPENAI_API) + "/v1/files";
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Must equal the number of bytes read_body gives in all: a preamble of 250, a file of 1000 and
    // a closing part of 30 make 1280.
    request.read_body_size = frame.preamble.size() + size + frame.closing.size();
    // The preamble, the file in pieces of 256 KiB, then the closing part.
    std::size_t preamble_sent = 0, closing_sent = 0;
    // The piece of the file in hand and how much of it has gone out. Like the two counters above,
    // these live outside the lambda because it is called many times and goes on where it stopped.
    std::string piece;
    std::size_t piece_sent = 0;
    // Captures the local state by reference, so the request has to be sent before this function
    // returns. It reports the number of bytes put into the buffer; 0 means that nothing is left.
    request.read_body = [&](char* buffer, std::size_t room) -> std::optional<std::size_t> {
        std::size_t given = 0;
        // Fills the buffer across the borders of the sections. With room for 100 and a preamble of
        // 250, the third call gives the last 50 bytes of the preamble and the first 50 of the
        // file.
        while (given < room) {
            if (preamble_sent < frame.preamble.size()) {
                const std::size_t n = std::min(room - given, frame.preamble.size() - preamble_sent);
                frame.preamble.copy(buffer + given, n, preamble_sent);
                preamble_sent += n;
                given += n;
            } else if (piece_sent < piece.size()) {
                const std::size_t n = std::min(room - given, piece.size() - piece_sent);
                piece.copy(buffer + given, n, piece_sent);
                piece_sent += n;
                given += n;
            } else if (in && in.peek() != EOF) {
                // Reached only when the piece before has gone out in full. The string is grown to
                // full size for reading and cut to what was read: a file of 300 KiB gives pieces
                // of 256 and 44 KiB. This branch gives no bytes itself; the next turn of the loop
                // copies them.
                piece.resize(OPENAI_UPLOAD_PIECE_BYTES);
                in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                piece.resize(static_cast<std::size_t>(in.gcount()));
                piece_sent = 0;
                // Without this, a read that yields nothing would go round the loop with nothing to
                // copy.
                if (piece.empty()) break;
            } else if (closing_sent < frame.closing.size()) {
                const std::size_t n = std::min(room - given, frame.closing.size() - closing_sent);
                // Comes last, since the tests above let the closing part through only once the
                // preamble and the file are used up.
                frame.closing.copy(buffer + given, n, closing_sent);
                closing_sent += n;
                given += n;
            } else {
                break;
            }
        }
        return given;
    };
    const base::HttpResponse response = send(request);
    if (response.status >= 400)
        throw std::runtime_error(without_secret(http_error_message(response), api_key_));
    // Bytes that are not valid UTF-8 are dealt with before parsing, so that they alone do not cost
    // the id of a file already uploaded.
    const auto parsed = read_json_answer(base::sanitize_utf8(response.body));
    if (!parsed || !parsed->is_object())
        throw std::runtime_error("OpenAI did not return a file ID.");
    const std::string id = base::json_string(*parsed, "id");
    // Without an id the document could be neither rendered nor deleted, so an empty one is refused
    // here.
    if (id.empty()) throw std::runtime_error("OpenAI did not return a file ID.");
    return id;
}

// Keeps the plain file name next to the id, because render_document_accessibly names the source in
// its prompt. The folder is left out.
UploadedDocument OpenAIFileClient::prepare_document(const fs::path& file) {
    return {upload_file(file), file.filename().string()};
}

// Refers to the uploaded file by id and adds a short text part with the task, so the document must
// have gone through prepare_document and not yet through cleanup_document. An answer without text
// is an error.
std::string OpenAIFileClient::render_document_accessibly(const UploadedDocument& document) {
    ordered_json file_part = ordered_json::object();
    file_part["type"] = "input_file";
    file_part["file_id"] = document.file_id;
    const ordered_json parts = ordered_json::array(
        {file_part, input_text_part("Source file: " + document.file_name +
                                    "\n\nRender this document as accessible plain text. Return "
                                    "the document content only.")});
    const std::string text = extract_output_text(
        json_request("POST", "/responses", responses_request_body(RENDERING_INSTRUCTIONS, parts)));
    if (text.empty()) throw std::runtime_error("ChatGPT did not return any text.");
    return text;
}

// Deletes the uploaded file as far as possible. It swallows standard exceptions so that a failed
// deletion neither spoils a finished rendering nor replaces the error that
// render_document_with_chatgpt is about to pass on.
void OpenAIFileClient::cleanup_document(const UploadedDocument& document) {
    // With no id the path would be just "/files/", which names no file.
    if (document.file_id.empty()) return;
    try {
        (void)json_request("DELETE", "/files/" + document.file_id);
    } catch (const std::exception&) {
        // The file stays with the service; nothing more can be done here.
    }
}

// The whole road for one document: read the key, upload, render, delete. The upload stands outside
// the try block, because if it throws there is no id to delete by.
std::string render_document_with_chatgpt(const fs::path& file, const fs::path& key_file) {
    OpenAIFileClient client(load_api_key(key_file));
    const UploadedDocument document = client.prepare_document(file);
    try {
        std::string text = client.render_document_accessibly(document);
        client.cleanup_document(document);
        return text;
    } catch (...) {
        // Runs before the rethrow, so the file is removed on failure as well, and the caller still
        // gets the error from the rendering.
        client.cleanup_document(document);
        throw;
    }
}

// For text that has already been extracted here; nothing is uploaded as a file, so nothing has to
// be deleted. The source name only gives the model context.
std::string cleanup_text_with_chatgpt(std::string_view text, std::string_view source_name,
                                      const fs::path& key_file) {
    const std::string message = "Source file: " + std::string(source_name) +
                                "\n\nPlease render this extracted text accessibly:\n\n" +
                                std::string(text);
    return responses_text(responses_request_body(CLEANUP_INSTRUCTIONS,
                                                 ordered_json::array({input_text_part(message)})),
                          key_file, "ChatGPT did not return any text.");
}

// Runs one tool on a text. The prompt comes first and the text after its own label, so the model
// can tell the task from the material. What is done with the answer is up to the caller.
std::string run_chatgpt_text_tool(std::string_view text, std::string_view tool_prompt,
                                  const fs::path& key_file) {
    const std::string message =
        "Tool: " + std::string(tool_prompt) + "\n\nText:\n" + std::string(text);
    return responses_text(responses_request_body(TEXT_TOOL_INSTRUCTIONS,
                                                 ordered_json::array({input_text_part(message)})),
                          key_file, "ChatGPT did not return any text.");
}

// The language name goes into the message as given and is not checked against
// TRANSLATE_TEXT_LANGUAGES. Its message for an empty answer speaks of translated text, unlike that
// of the other tools.
std::string run_chatgpt_translation(std::string_view text, std::string_view target_language,
                                    const fs::path& key_file) {
    const std::string message =
        "Target language: " + std::string(target_language) + "\n\nText:\n" + std::string(text);
    return responses_text(responses_request_body(TRANSLATION_INSTRUCTIONS,
                                                 ordered_json::array({input_text_part(message)})),
                          key_file, "ChatGPT did not return any translated text.");
}

// Everything but en_US, other languages included, gives UK English.
std::string chatgpt_english_name() {
    return shell::default_dictionary_for_region() == "en_US" ? "US English" : "UK English";
}

// The menu of text tools, each with a title, the prompt for run_chatgpt_text_tool and an action
// word. The list is built anew on each call because the name of the English variant is part of
// several titles and prompts. Those titles change with the region, so they do not serve as fixed
// keys.
std::vector<ChatgptTextTool> chatgpt_text_tool_definitions() {
    const std::string english = chatgpt_english_name();
    // For tools whose title is already a full prompt: same("X") gives title X, prompt X and the
    // action "replace". A second argument names another action, as for the dictionary.
    auto same = [](std::string name, std::string action = "replace") {
        return ChatgptTextTool{name, name, std::move(action)};
    };
    // Entries with only two values take the action that ChatgptTextTool has by default. The third
    // value is given where the answer calls for different handling, such as a question or
    // feedback.
    return {
        {"Ask a question about the text.",
         "Answer the user's question about the supplied text in clear plain language. Do not "
         "rewrite or replace the text.",
         "question"},
        same("Spell check the text using " + english +
             ", correcting capitalisation where necessary."),
        same("Use the Dictionary, providing clear definitions of words with examples of how they "
             "are used.",
             "dictionary"),
        {"Use the Thesaurus, providing a list of choices of appropriate words.",
         "Give a list of suitable replacement words, one per line, with no definitions, "
         "numbering, bullets or commentary.",
         "thesaurus"},
        {"Summarise the main points concisely in plain " + english + ".",
         "Summarise the main points concisely in plain " + english +
             ", keeping the key meaning and structure of the text but brief."},
        {"Rewrite the text in a formal tone using " + english + ".",
         "Rewrite the text in a formal tone with " + english +
             " spelling and grammar, keeping the same meaning and structure with more "
             "professional phrasing."},
        {"Expand rough notes into a finished document.",
         "Turn the notes, fragments, bullet points or draft paragraphs into a finished document "
         "of a fitting form (letter, article, report, e-mail, complaint, meeting note, "
         "announcement or general document), keeping the user's facts, names, dates, numbers "
         "and meaning, with clear structure, natural paragraphs and an accessible style."},
        {"Simplify the language to make it more user-friendly.",
         "Use simpler language, explain or replace jargon, and give the text a coherent flow for "
         "someone new to the subject."},
        {"Check for grammar, punctuation, and style issues using " + english + ".",
         "Correct grammar, punctuation and style errors and improve readability with " + english +
             " conventions."},
        {"Extract the key points from the text and present them as a list.",
         "Present all the main ideas of the text as a list in simple, concise phrasing."},
        {"Rewrite the text in plain language for accessibility purposes.",
         "Rewrite the text in plain language with shorter sentences and simpler words, readable "
         "for a general audience."},
        {"Rewrite the text in a more friendly and encouraging tone using " + english + ".",
         "Rewrite the text in a friendlier, encouraging and supportive tone with " + english +
             " conventions, keeping its meaning intact."},
        {"Break down the content into simple step-by-step instructions.",
         "Break the content down into clear steps in logical order, numbered where fitting."},
        {"Generate a set of relevant FAQs based on the information provided.",
         "Generate relevant frequently asked questions with their answers from the information "
         "provided."},
        {"Rewrite the text with an audience of beginners in mind.",
         "Rewrite the text for beginners: simplified terms, clearly explained concepts, engaging "
         "and easy to follow."},
        {"Convert the text into a summary email.",
         "Convert the text into a polite, concise e-mail that covers the key points in a "
         "professional tone."},
        {"Extract any action items and create a clear to-do list.",
         "Extract the action items as a clear to-do list, each task labelled concisely, with "
         "deadlines where the text names them."},
        {"Paraphrase the text while maintaining the original meaning.",
         "Paraphrase the text with different phrasing and sentence structure, clear and "
         "accurate, keeping the original meaning."},
        {"Rewrite the text as a short social media post of no more than 280 characters.",
         "Rewrite the text as an engaging, concise social media post of no more than 280 "
         "characters that keeps the key point."},
        {"Summarise the text as a meeting summary.",
         "Summarise the text as a meeting summary with the key discussion points, decisions and "
         "next steps in a clear structure."},
        {"Review the text and provide constructive feedback.",
         "Review the text and give constructive feedback: point out unclear sections, suggest "
         "improvements and note strengths in positive, actionable language.",
         "feedback"},
        {"Rewrite the text as a speech draft.",
         "Rewrite the text as a conversational draft for speaking aloud, with short sentences."},
    };
}

}  // namespace quilmo::word
