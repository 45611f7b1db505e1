/*
 * Sends an audio file to AssemblyAI, starts a transcription or translation job and polls until it
 * ends. The calls build on each other: the URL from upload_file goes into a request method, and
 * the id that returns goes into the matching wait method. Both waits share the loop in finished,
 * and the JSON requests go through post_json and get_json. variant_ sets the timeouts, the pauses
 * and how refusals are worded. Failures of requests and jobs leave as AssemblyAIError or a type
 * derived from it, and the free functions at the end turn answers and refusals into text to show.
 */
#include "cloudtools/assemblyai_client.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "cloudtools/upload_body.h"
#include "shell/assemblyai.h"
#include "shell/service_addresses.h"

namespace quilmo::cloudtools {

namespace {

// A string comes without its JSON quotes, other values as JSON text, so an id sent as the number
// 42 becomes "42". Null and "" both give "", which lets callers cover both with one empty check.
std::string as_text(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// The pointer leads into `object` and holds only while that lives unchanged. A key whose value is
// null still gives a pointer, not nullptr.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string status_reason(long status) {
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
            return "Payload Too Large";
        case 422:
            return "Unprocessable Entity";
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

// A success answer as JSON, by the depth-bounded reader; anything else is said so.
Json parse(const base::HttpResponse& response) {
    try {
        return base::parse_json(response.body);
    } catch (const std::exception&) {
        throw AssemblyAIError(base::http_unreadable_text(response, "AssemblyAI"));
    }
}

// A refusal's body as the service's words: its message when it is JSON that has
// one, else its text cut short, else `fallback`.
bool looks_like_json(std::string_view body) {
    // Looks at the first non-blank character only, so it also recognises JSON that is cut off or
    // broken.
    const std::string_view t = base::trim_view(body);
    return !t.empty() && (t.front() == '{' || t.front() == '[');
}

std::string refusal_words(const std::string& body, const std::string& fallback) {
    const std::string text = base::short_plain_text(body);
    if (text.empty()) return fallback;
    Json answer;
    try {
        answer = base::parse_json(body);
    } catch (const std::exception&) {
        // Broken JSON is no text for a reader, so the fallback replaces it; a plain sentence or a
        // page is shown in its shortened form.
        return looks_like_json(body) ? fallback : text;
    }
    // The shortened body is the fallback here, so JSON without a message shows itself, while
    // {"error":"bad key"} shows "bad key".
    const std::string said = base::short_plain_text(extract_error_message(answer, text));
    return said.empty() ? fallback : said;
}

}  // namespace

AssemblyAIVariant transcribe_client_variant() { return {}; }

AssemblyAIVariant speech_to_english_client_variant() {
    AssemblyAIVariant v;
    v.timeout = std::chrono::seconds(180);
    v.pause = std::chrono::seconds(3);
    // One undivided wait per round: a cancel during it is noticed only when the wait is over.
    v.pause_steps = 1;
    v.cancelled_text = "Operation cancelled.";
    v.service_messages = true;
    return v;
}

// what() is the raw body, or the description when the body is empty. The base class is initialised
// first and copies its text, so both parameters can be moved into the members afterwards.
AssemblyAIRefusal::AssemblyAIRefusal(long status, std::string body, std::string description)
    : AssemblyAIError(body.empty() ? description : body),
      status(status),
      body(std::move(body)),
      description(std::move(description)) {}

// Paths such as "/v2/upload" are appended to the address as they are, so a given `base_url` should
// not end in a slash.
AssemblyAIClient::AssemblyAIClient(std::string key, AssemblyAIVariant variant, std::string base_url)
    : key_(std::move(key)),
      variant_(std::move(variant)),
      base_url_(base_url.empty() ? shell::service_url(shell::ASSEMBLYAI_API) : std::move(base_url)),
      sleep_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

// AssemblyAICancelled derives from AssemblyAIError, so a caller that treats a cancel differently
// must catch it first.
void AssemblyAIClient::cancelled() const { throw AssemblyAICancelled(variant_.cancelled_text); }

std::string AssemblyAIClient::upload_file(const std::filesystem::path& file,
                                          const Progress& progress,
                                          const std::atomic<bool>* cancel) {
    std::unique_ptr<UploadBody> body;
    try {
        body = std::make_unique<UploadBody>(file, "", "", progress, cancel);
    } catch (const std::exception& error) {
        throw AssemblyAIError(error.what());
    }
    base::HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + "/v2/upload";
    request.headers = {{"authorization", key_}, {"content-type", "application/octet-stream"}};
    request.connect_timeout_s = variant_.timeout.count();
    request.timeout_s = 0;  // a long upload is fine while it moves
    // With no limit on the total time, the variant's timeout goes into the connect and low-speed
    // limits instead.
    request.low_speed_time_s = variant_.timeout.count();
    request.ca_file = shell::service_ca_file();
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.read_body_size = body->total_size();
    // The callback uses `body` by reference, so `body` must outlive the http_request call below.
    request.read_body = [&](char* buffer, std::size_t size) { return body->read(buffer, size); };
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        // A cancel or an unreadable file also surfaces as an HttpError, so the body is asked for
        // the real cause first. Only when it names none is the HTTP error's own text used.
        if (body->cancelled()) cancelled();
        if (!body->read_error().empty())
            throw AssemblyAIError("Could not read \"" + file.string() +
                                  "\": " + body->read_error());
        throw AssemblyAIError(error.what());
    }
    // The two variants differ on success codes: a 201 passes with service_messages, but without it
    // fails as "Upload failed (201): ...".
    if (variant_.service_messages) {
        if (response.status >= 400)
            throw AssemblyAIError(refusal_words(response.body, base::http_error_text(response)));
    } else if (response.status != 200) {
        throw AssemblyAIError("Upload failed (" + std::to_string(response.status) +
                              "): " + base::short_plain_text(response.body));
    }
    const Json answer = parse(response);
    const Json* url = member(answer, "upload_url");
    // A missing or null URL ends up as "" and is caught by the empty check below.
    std::string upload_url = url ? as_text(*url) : "";
    if (variant_.service_messages) upload_url = base::trim(upload_url);
    if (upload_url.empty()) throw AssemblyAIError("AssemblyAI did not return an upload URL.");
    return upload_url;
}

Json AssemblyAIClient::post_json(const std::string& path, const Json& body) {
    base::HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + path;
    request.headers = {{"authorization", key_}, {"content-type", "application/json"}};
    // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler would throw instead.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.connect_timeout_s = variant_.timeout.count();
    request.timeout_s = variant_.timeout.count();
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        throw AssemblyAIError(error.what());
    }
    if (response.status >= 400)
        throw AssemblyAIRefusal(response.status, response.body,
                                "HTTP Error " + std::to_string(response.status) + ": " +
                                    status_reason(response.status));
    return parse(response);
}

Json AssemblyAIClient::get_json(const std::string& path) {
    base::HttpRequest request;
    request.url = base_url_ + path;
    request.headers = {{"authorization", key_}};
    request.connect_timeout_s = variant_.timeout.count();
    request.timeout_s = variant_.timeout.count();
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        throw AssemblyAIError(error.what());
    }
    if (response.status >= 400)
        throw AssemblyAIRefusal(response.status, response.body,
                                "HTTP Error " + std::to_string(response.status) + ": " +
                                    status_reason(response.status));
    // A success status is not enough: a body that is not JSON still ends as an AssemblyAIError.
    return parse(response);
}

namespace {

// A refusal as SpeechToEnglish shows it: the service's own message.
[[noreturn]] void rethrow_with_service_message(const AssemblyAIRefusal& refusal) {
    // The new exception is a plain AssemblyAIError: status and body are gone, and a catch for
    // AssemblyAIRefusal no longer matches it.
    throw AssemblyAIError(refusal_words(refusal.body, refusal.description));
}

}  // namespace

std::string AssemblyAIClient::request_transcription(const std::string& audio_url,
                                                    bool speaker_labels) {
    Json body = Json::object();
    body["audio_url"] = audio_url;
    body["speaker_labels"] = speaker_labels;
    body["language_detection"] = true;
    body["speech_models"] = shell::assemblyai_speech_models();
    // A refusal passes through as AssemblyAIRefusal with its status and body, unlike in
    // request_translation.
    const Json answer = post_json("/v2/transcript", body);
    const Json* id = member(answer, "id");
    const std::string text = id ? as_text(*id) : "";
    if (text.empty()) throw AssemblyAIError("AssemblyAI did not return a transcript ID.");
    return text;
}

// Returns the last answer for a failed job as well as for a completed one, so callers must check
// the status. Otherwise only a cancel or an exception ends the loop.
Json AssemblyAIClient::finished(const std::string& transcript_id, const std::atomic<bool>* cancel,
                                const StatusChanged& status_changed) {
    std::string last;
    for (;;) {
        if (cancel && cancel->load()) cancelled();
        Json answer;
        try {
            answer = get_json("/v2/transcript/" + transcript_id);
        } catch (const AssemblyAIRefusal& refusal) {
            if (variant_.service_messages) rethrow_with_service_message(refusal);
            // A bare throw keeps the AssemblyAIRefusal type with its status and body for the
            // caller.
            throw;
        }
        const Json* s = member(answer, "status");
        // An answer without a status counts as failed, which ends the loop instead of polling on.
        const std::string status = s ? as_text(*s) : "error";
        // Reports changes only, and the final status before returning: "queued", "queued",
        // "processing", "completed" makes three calls.
        if (status_changed && status != last) status_changed(status);
        last = status;
        if (status == "completed" || status == "error") return answer;
        // Converted to milliseconds before dividing, so that no fraction is lost: 5 s in 5 steps
        // is 1000 ms each, in 2 steps it would be 2500 ms. pause_steps must be at least 1, as it
        // is the divisor.
        const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(variant_.pause) /
                          variant_.pause_steps;
        for (int i = 0; i < variant_.pause_steps; ++i) {
            // With several steps a cancel is noticed after one step at most. With a single step
            // the check at the top of the loop does the work.
            if (variant_.pause_steps > 1 && cancel && cancel->load()) cancelled();
            sleep_(step);
        }
    }
}

namespace {

// A failed job's own words, as the kit takes an error body: a page's markup out and
// a few hundred characters at most.
std::string job_error_text(const Json& answer, const char* fallback) {
    // An error that is an object is shown as its JSON text, since as_text dumps it.
    const Json* error = member(answer, "error");
    const std::string text = error ? base::short_plain_text(as_text(*error)) : "";
    return text.empty() ? fallback : text;
}

}  // namespace

Json AssemblyAIClient::wait_for_transcription(const std::string& transcript_id,
                                              const std::atomic<bool>* cancel,
                                              const StatusChanged& status) {
    Json answer = finished(transcript_id, cancel, status);
    // finished returns on "completed" or "error" only, so an answer that gets past this check
    // belongs to a completed job.
    if (as_text(answer.value("status", Json("error"))) == "error")
        throw AssemblyAIError(job_error_text(answer, "Unknown transcription error."));
    return answer;
}

std::string AssemblyAIClient::request_translation(const std::string& audio_url) {
    Json body = Json::object();
    body["audio_url"] = audio_url;
    body["language_detection"] = true;
    body["speech_models"] = shell::assemblyai_speech_models();
    // The doubled braces matter: a list of pairs becomes an object, a single pair would become an
    // array. The result is {"request":{"translation":{"target_languages":["en"]}}}.
    body["speech_understanding"] = {{"request", {{"translation", {{"target_languages", {"en"}}}}}}};
    Json answer;
    try {
        answer = post_json("/v2/transcript", body);
    } catch (const AssemblyAIRefusal& refusal) {
        // Reworded whatever the variant says, whereas finished does so only with service_messages.
        rethrow_with_service_message(refusal);
    }
    const Json* id = member(answer, "id");
    // Trimmed, so an id of blanks counts as missing; request_transcription takes the id as it
    // comes.
    const std::string text = id ? base::trim(as_text(*id)) : "";
    if (text.empty()) throw AssemblyAIError("AssemblyAI did not return a transcript ID.");
    return text;
}

std::string AssemblyAIClient::wait_for_translation(const std::string& transcript_id,
                                                   const std::atomic<bool>* cancel,
                                                   const StatusChanged& status) {
    const Json answer = finished(transcript_id, cancel, status);
    if (as_text(answer.value("status", Json("error"))) == "error")
        throw AssemblyAIError(job_error_text(answer, "Unknown translation error."));
    std::string english;
    // The translation may be a plain string or an object keyed by language.
    // {"translated_texts":{"en":" Hi "},"text":"Hallo"} gives "Hi"; with "en" missing or blank,
    // the transcript "Hallo" is returned.
    if (const Json* translated = member(answer, "translated_texts")) {
        if (translated->is_string())
            english = base::trim(translated->get<std::string>());
        else if (const Json* en = member(*translated, "en"))
            english = base::trim(as_text(*en));
    }
    if (english.empty())
        if (const Json* text = member(answer, "text")) english = base::trim(as_text(*text));
    if (english.empty()) throw AssemblyAIError("No translated text was returned.");
    return english;
}

std::string normalise_speaker_name(const std::string& label) {
    return shell::assemblyai_speaker_name(label);
}

// Does not return an empty string: without usable utterances it falls back to the plain text, and
// without that to a fixed sentence.
std::string format_transcript(const Json& transcript, bool speaker_labels) {
    if (speaker_labels) {
        std::vector<std::string> blocks;
        if (const Json* utterances = member(transcript, "utterances");
            utterances && utterances->is_array())
            for (const Json& u : *utterances) {
                const Json* text_value = member(u, "text");
                const std::string text = text_value ? base::trim(as_text(*text_value)) : "";
                // Blank utterances are dropped, so no speaker heading stands without words.
                if (text.empty()) continue;
                const Json* speaker = member(u, "speaker");
                std::string label = speaker ? base::trim(as_text(*speaker)) : "";
                if (label.empty()) label = "Unknown";
                // Each utterance is its own block, even when the same speaker goes on: "Hi" and
                // "Yes" from A give "Speaker 1:\r\nHi\r\n\r\nSpeaker 1:\r\nYes".
                blocks.push_back(normalise_speaker_name(label) + ":\r\n" + text);
            }
        if (!blocks.empty()) return base::join(blocks, "\r\n\r\n");
    }
    const Json* text_value = member(transcript, "text");
    const std::string text = text_value ? base::trim(as_text(*text_value)) : "";
    return text.empty() ? "No transcript text was returned." : text;
}

// Shows the body itself and, unlike refusal_words, does not look for a message inside it. Bytes
// that are not valid UTF-8 are ruled out before the text is shortened.
std::string refusal_body_text(const AssemblyAIRefusal& refusal) {
    if (refusal.body.empty() || !base::is_valid_utf8(refusal.body)) return refusal.description;
    const std::string text = base::short_plain_text(refusal.body);
    // JSON is shown only if shortening left it unchanged apart from outer blanks, since a cut
    // piece of JSON would tell the reader little.
    if (looks_like_json(refusal.body) && text != base::trim(refusal.body))
        return refusal.description;
    return text.empty() ? refusal.description : text;
}

// Looks in "error" first, then in the top-level "message". An object under "error" settles it:
// {"error":{"code":1},"message":"x"} gives the fallback, not "x".
std::string extract_error_message(const Json& answer, const std::string& fallback) {
    if (!answer.is_object()) return fallback;
    if (const Json* error = member(answer, "error")) {
        if (error->is_object()) {
            // This message is returned untrimmed and may be empty, which is why refusal_words
            // checks its result again.
            const Json* message = member(*error, "message");
            return message ? as_text(*message) : fallback;
        }
        // A blank error string does not count, and the search goes on to "message".
        if (error->is_string() && !base::trim(error->get<std::string>()).empty())
            return base::trim(error->get<std::string>());
    }
    if (const Json* message = member(answer, "message");
        message && message->is_string() && !base::trim(message->get<std::string>()).empty())
        return base::trim(message->get<std::string>());
    return fallback;
}

}  // namespace quilmo::cloudtools
