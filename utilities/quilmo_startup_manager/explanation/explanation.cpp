/*
 * Turns a query into one blocking POST to the chat-completions service and returns the text of the
 * first choice. The key is read from disk again for each request, before anything is sent, and
 * failures of the key, the transfer, the status or the reply's shape reach the caller as
 * ExplanationError. Masking is a separate step: the details go out exactly as the query holds
 * them, so whoever fills a query has to pass paths through redact_private_paths first.
 */
#include "utilities/quilmo_startup_manager/explanation/explanation.h"

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/service_addresses.h"

namespace quilmo::startup_manager {

using nlohmann::ordered_json;

namespace {

std::string account_name() {
    std::string name = base::env("USERNAME");
    return name.empty() ? base::env("USER") : name;
}

}  // namespace

shell::AccessKeyRules explanation_key_rules() {
    shell::AccessKeyRules rules;
    rules.missing = rules.unreadable = "The OpenAI API key file could not be found.";
    rules.no_section = "The OpenAI API key section could not be found.";
    rules.empty = rules.decoded_empty = "The OpenAI API key is empty.";
    rules.undecodable = "The OpenAI API key could not be decoded.";
    rules.control_characters = "The OpenAI API key could not be decoded.";
    rules.strip_quotes = false;
    rules.remove_inner_white_space = false;
    rules.url_safe_retry = true;
    rules.parser_error_text = true;
    return rules;
}

std::string read_explanation_api_key(const std::filesystem::path& file) {
    try {
        return shell::read_openai_api_key(file, explanation_key_rules());
    } catch (const std::exception& e) {
        throw ExplanationError(e.what());
    }
}

std::string redact_private_paths(const std::string& text) {
    if (text.empty()) return "";
    std::string out = text;
    const std::string name = account_name();
    if (!name.empty()) {
        // The separators on both sides keep longer names intact: for the account "ann",
        // "\Users\ann\x" becomes "\Users\<user>\x" while "\Users\anna\x" stays.
        out = base::replace_all(out, "\\Users\\" + name + "\\", "\\Users\\<user>\\");
        out = base::replace_all(out, "/home/" + name + "/", "/home/<user>/");
    }
    // The home folder wherever it lies (/root, a folder of its own), as a whole
    // path part only.
    std::string home = base::env("HOME");
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" keeps its one character in the loop above and is skipped here, since masking
    // it would hit the separators of other paths.
    if (home.size() > 1) {
        std::string masked;
        size_t at = 0;
        for (size_t found; (found = out.find(home, at)) != std::string::npos;) {
            const size_t end = found + home.size();
            // With HOME=/root, "/root/bin/x" becomes "/home/<user>/bin/x", but "/rootkit" stays
            // because a "k" follows the match. This pass also catches "/home/ann" at the very end
            // of the text, which the replacement above misses for want of a closing slash.
            const bool whole = end == out.size() || out[end] == '/';
            masked += out.substr(at, found - at);
            masked += whole ? "/home/<user>" : home;
            at = end;
        }
        out = masked + out.substr(at);
    }
    return out;
}

ordered_json explanation_body(const ExplanationQuery& query) {
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = false;
    ordered_json body;
    body["model"] = EXPLANATION_MODEL;
    body["messages"] = ordered_json::array(
        {ordered_json{{"role", "system"}, {"content", query.instruction}},
         ordered_json{
             {"role", "user"},
             {"content", query.lead_in + "\n" + base::to_python_json(query.details, options)}}});
    body["temperature"] = 0.2;
    return body;
}

std::string request_explanation(const ExplanationQuery& query) {
    const std::string key = read_explanation_api_key();
    base::HttpRequest request;
    request.method = "POST";
    request.url = shell::service_url(shell::OPENAI_API) + "/v1/chat/completions";
    request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    request.body = explanation_body(query).dump();
    request.timeout_s = EXPLANATION_TIMEOUT_S;
    request.ca_file = shell::service_ca_file();
    // The bearer key travels in a header, so plain http and redirects are both ruled out.
    request.https_only = true;
    request.max_redirects = 0;
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& e) {
        // Only a failure before the request went out gets the connection message; a time-out while
        // waiting for the answer keeps the HTTP layer's own text.
        if (!e.request_sent &&
            (e.kind == base::HttpErrorKind::network || e.kind == base::HttpErrorKind::timeout))
            throw ExplanationError("The explanation request could not connect to OpenAI.");
        throw ExplanationError(e.what());
    }
    if (response.status >= 400) {
        // The body ends up in an error box, so it is made valid UTF-8 first. An empty body with
        // status 503 gives "The explanation request failed. HTTP error 503".
        std::string body = base::sanitize_utf8(response.body);
        if (body.empty()) body = "HTTP error " + std::to_string(response.status);
        throw ExplanationError("The explanation request failed. " + body);
    }
    ordered_json reply;
    try {
        reply = base::parse_json(response.body);
    } catch (const std::exception& e) {
        throw ExplanationError(e.what());
    }
    // Each level is tested before the next is entered, because operator[] on this non-const JSON
    // throws on a wrong type and inserts a null for a missing member. A null content also ends in
    // the format error.
    const ordered_json* content = nullptr;
    if (reply.is_object() && reply.contains("choices") && reply["choices"].is_array() &&
        !reply["choices"].empty() && reply["choices"][0].is_object() &&
        reply["choices"][0].contains("message") && reply["choices"][0]["message"].is_object() &&
        reply["choices"][0]["message"].contains("content"))
        content = &reply["choices"][0]["message"]["content"];
    if (!content || !content->is_string())
        throw ExplanationError("The explanation response was not in the expected format.");
    return base::python_strip(content->get<std::string>());
}

}  // namespace quilmo::startup_manager
