/*
 * Sends a question or a text to be spoken to the OpenAI API, and turns the reply into an answer
 * string or a WAV file that the player can start. Both calls go through one request function,
 * which adds the key, the limits and the error handling, so a failed transfer or an HTTP error
 * reaches the caller as ClientError. A question carries the recent conversation inside its prompt,
 * because the client itself keeps no history between calls.
 */
#include "cloudtools/quilmo_conversation/conversation_client.h"

#include <quilmo/platform/sound.h>

#include "base/files.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/pcm16.h"
#include "shell/service_addresses.h"

namespace quilmo::cloudtools::conversation {

namespace fs = std::filesystem;

namespace {

// A missing or wrongly typed field reads as empty text, so callers test for empty instead of
// catching a type error.
std::string as_text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The last `characters` code points of the text.
std::string last_characters(const std::string& text, std::size_t characters) {
    // Records the byte where each code point begins, so the cut cannot fall inside a UTF-8
    // sequence. With 5 code points and 2 wanted, the text is cut at starts[3], which keeps the
    // last two.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        base::next_code_point(text, i);
    }
    if (starts.size() <= characters) return text;
    return text.substr(starts[starts.size() - characters]);
}

// Counts code points but cuts at a byte offset: with a limit of 2, "éab" keeps 3 bytes, "éa". A
// text within the limit comes back whole.
std::string first_characters(const std::string& text, std::size_t characters) {
    std::size_t i = 0, n = 0;
    while (i < text.size() && n < characters) {
        base::next_code_point(text, i);
        ++n;
    }
    return text.substr(0, i);
}

}  // namespace

OpenAIClient::OpenAIClient(std::string api_key, std::string base_url)
    : api_key_(std::move(api_key)),
      base_url_(base_url.empty() ? shell::service_url(shell::OPENAI_API) : std::move(base_url)) {}

std::string OpenAIClient::request(const std::string& path, const Json& payload, long timeout_s) {
    base::HttpRequest r;
    r.method = "POST";
    r.url = base_url_ + "/v1" + path;
    r.headers = {{"Authorization", "Bearer " + api_key_}, {"Content-Type", "application/json"}};
    // The replace handler turns invalid UTF-8 into the replacement character; the default handler
    // would throw out of this call instead.
    r.body = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    r.connect_timeout_s = timeout_s;
    r.timeout_s = timeout_s;
    // Speech is raw audio of at most 4096 characters read aloud; the rest is JSON.
    r.max_bytes = path == "/audio/speech" ? std::size_t(32) << 20 : base::HTTP_JSON_LIMIT;
    r.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(r);
    } catch (const base::HttpError& error) {
        throw ClientError(error.what());
    }
    if (response.status >= 400)
        throw ClientError(
            base::http_error_text(response, "HTTP Error " + std::to_string(response.status)));
    return response.body;
}

std::string build_context(const std::vector<HistoryEntry>& history) {
    if (history.empty()) return "No previous conversation.";
    std::vector<std::string> blocks;
    // With 10 entries this starts at index 2 and sends entries 2 to 9. The test keeps the unsigned
    // subtraction from wrapping round when there are fewer than 8.
    const std::size_t first = history.size() > 8 ? history.size() - 8 : 0;
    for (std::size_t i = first; i < history.size(); ++i)
        blocks.push_back("User: " + history[i].question + "\nAssistant: " + history[i].answer);
    // The cut takes text from the front, so the heading and the oldest entries go first and the
    // newest answer is kept.
    return last_characters("Conversation so far:\n" + base::join(blocks, "\n\n"),
                           MAX_TRANSCRIPT_CHARS);
}

std::string OpenAIClient::ask(const std::vector<HistoryEntry>& history,
                              const std::string& question) {
    const std::string prompt = base::python_strip(
        "You are Quilmo Conversation, an assistant for screen reader users on a Linux desktop. "
        "Answer clearly and concisely. "
        "Use web search "
        "whenever the question depends on current, local, recent, changing, or source-sensitive "
        "information. "
        "Include source links when search is used.\n\n" +
        build_context(history) + "\n\nUser question: " + question);
    Json payload = Json::object();
    payload["model"] = CONVERSATION_MODEL;
    payload["tools"] = {{{"type", "web_search"}}};
    payload["tool_choice"] = "auto";
    payload["input"] = prompt;
    Json reply;
    try {
        // The answer may take a web search first, hence the long limit of 240 seconds. ClientError
        // from request passes through this handler unchanged; only a body that does not parse is
        // reworded here.
        reply = base::parse_json(request("/responses", payload, 240));
    } catch (const base::JsonError&) {
        throw ClientError("OpenAI returned a response that was not JSON.");
    }
    if (!reply.is_object()) throw ClientError("OpenAI did not return an answer.");
    if (const std::string text = base::trim(as_text(reply.value("output_text", Json())));
        !text.empty())
        return text;
    // Without a usable output_text, the answer is put together from the text parts of the
    // "message" items. Items of other types are passed over, and parts without text add no blank
    // paragraphs.
    std::vector<std::string> pieces;
    if (reply.contains("output") && reply["output"].is_array())
        for (const Json& item : reply["output"])
            if (item.is_object() && as_text(item.value("type", Json())) == "message" &&
                item.contains("content") && item["content"].is_array())
                for (const Json& part : item["content"])
                    if (const std::string t = as_text(part.value("text", Json())); !t.empty())
                        pieces.push_back(t);
    const std::string answer = base::trim(base::join(pieces, "\n\n"));
    if (answer.empty()) throw ClientError("OpenAI did not return an answer.");
    return answer;
}

fs::path OpenAIClient::speech(const std::string& text, const std::string& voice,
                              const fs::path& output_path) {
    Json payload = Json::object();
    payload["model"] = TTS_MODEL;
    payload["voice"] = voice;
    // Cut by characters, not bytes, so text outside ASCII may be longer than 4096 bytes and still
    // go out whole.
    payload["input"] = first_characters(text, 4096);
    payload["response_format"] = "pcm";
    payload["instructions"] = "Speak naturally and clearly for a screen reader user.";
    const std::string pcm = request("/audio/speech", payload, 180);
    // Less than one 16-bit sample cannot be played, so it counts as an empty reply and no file is
    // written.
    if (pcm.size() < 2) throw ClientError("OpenAI returned an empty voice audio response.");
    try {
        // A failure to write is turned into ClientError too, so callers have one kind of error to
        // show.
        base::atomic_write_private_file(output_path, build_pcm_wav(pcm));
    } catch (const std::exception& error) {
        throw ClientError(error.what());
    }
    return output_path;
}

std::string build_pcm_wav(const std::string& pcm) {
    return shell::pcm16_wav_bytes(pcm, PCM_CHANNELS, PCM_SAMPLE_RATE);
}

void AudioPlayer::play(const fs::path& audio_path) {
    stop();
    std::error_code ec;
    if (!fs::is_regular_file(audio_path, ec) || fs::file_size(audio_path, ec) == 0)
        throw ClientError("The generated voice preview file was empty.");
    if (!platform::play_sound_async(audio_path))
        throw ClientError("The sound device could not play the file.");
    // Set only after the sound has started; a failed play leaves it false, and the next stop()
    // does nothing.
    is_open_ = true;
}

void AudioPlayer::stop() {
    // The flag is not cleared when a sound ends by itself, so it means "started and not yet
    // stopped" rather than "still sounding".
    if (!is_open_) return;
    platform::stop_sound();
    is_open_ = false;
}

}  // namespace quilmo::cloudtools::conversation
