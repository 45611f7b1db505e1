/*
 * Sends audio addresses to AssemblyAI, polls until the transcript is ready, and turns the JSON
 * reply into review text, chapters or a plain summary. Transcripts and chapters take the same
 * path: check the key, resolve the address, submit it, wait with the returned id, then read the
 * reply. The wait ends by returning a completed reply or by throwing. The small JSON helpers are
 * lenient, since a member may be missing or of another type. The only state that changes between
 * calls is the timing slot, guarded by its mutex.
 */
#include "mediacentre/engine/transcription.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/web_access.h"
#include "shell/assemblyai.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
using json = nlohmann::ordered_json;

const std::vector<std::string> ASSEMBLYAI_SPEECH_MODELS = shell::assemblyai_speech_models();

namespace {

std::mutex& timing_mutex() {
    static std::mutex m;
    return m;
}

TranscriptionTiming& timing_slot() {
    static TranscriptionTiming t;
    return t;
}

// Hands out a copy with the gaps filled by the real clock and sleep, so a polling loop holds no
// lock while it sleeps. The slot keeps its empty functions; setting a default-made value therefore
// brings the real ones back.
TranscriptionTiming timing() {
    std::lock_guard lock(timing_mutex());
    TranscriptionTiming t = timing_slot();
    if (!t.now) t.now = [] { return std::chrono::steady_clock::now(); };
    if (!t.sleep) t.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return t;
}

const char* SUMMARY_INSTRUCTION =
    "Write a concise summary of this podcast episode for a blind listener. Use plain text only, "
    "with no Markdown, "
    "HTML, headings, hash marks, asterisks or bullet characters. Write a few short paragraphs, "
    "then a plain "
    "section called Main points with one point per line. Do not include timestamps unless the "
    "transcript has "
    "them.\n\n{{ transcript }}";

// Tells a usable value from an empty one: null, false, 0, "", [] and {} all count as absent.
// Lookups that try several keys use this to pass over a key that is present but holds nothing.
bool truthy(const json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

// Text comes back without JSON quotes, null as empty text and true as "True"; a number, list or
// object becomes its JSON form, so an id sent as 42 reads as "42".
std::string as_text(const json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.dump();
}

// The pointer goes into obj, so obj must outlive it and stay unchanged. A non-object gives
// nullptr, which lets callers step through nested values without checking each type; a member
// holding null still gives a pointer.
const json* member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string require_key() {
    const std::string key = web_service_settings().assemblyai_api_key;
    if (key.empty()) throw std::runtime_error(NO_ASSEMBLYAI_KEY_MESSAGE);
    return key;
}

// The key goes only into the header, never into a message or a log line.
json assemblyai_request(const std::string& method, const std::string& url, const json* body) {
    base::HttpRequest r;
    r.method = method;
    r.url = url;
    r.headers = {{"authorization", require_key()}};
    if (body) {
        r.headers.emplace_back("content-type", "application/json");
        // The replace handler swaps bytes that are not valid UTF-8 for U+FFFD, where the default
        // handler would throw.
        r.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return base::parse_json(open_url(r, 120).body);
}

void chapter_diagnostic(const std::string& text) {
    shell::diagnostics().write_suggested_chapter_diagnostic(text);
}

// Counts code points, not bytes, because next_code_point moves i past a whole character: "é" is
// two bytes in UTF-8 but counts as 1. Line widths are measured this way.
size_t chars(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        base::next_code_point(s, i);
        ++n;
    }
    return n;
}

// Start of a section or a cached chapter in whole milliseconds; 0 when unreadable.
long long whole_ms(const json* value) {
    if (!value || value->is_null()) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) {
        const double d = value->get<double>();
        // Cut towards zero, so 1500.9 gives 1500 and -0.5 gives 0. NaN and infinity have no whole
        // value and count as 0.
        return std::isfinite(d) ? (long long)std::trunc(d) : 0;
    }
    if (value->is_string()) {
        const std::string s = base::trim(value->get<std::string>());
        if (s.empty()) return 0;
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        // The whole text must be a number: " 1500.7 " gives 1500, while "1500 ms" stops strtod
        // early and gives 0.
        if (end != s.c_str() + s.size() || !std::isfinite(d)) return 0;
        return (long long)std::trunc(d);
    }
    return 0;
}

}  // namespace

void set_transcription_timing_for_testing(TranscriptionTiming t) {
    std::lock_guard lock(timing_mutex());
    timing_slot() = std::move(t);
}

std::string request_assemblyai_transcription(const std::string& audio_url, bool speaker_labels,
                                             const json* speech_understanding_request) {
    json body = json::object();
    body["audio_url"] = audio_url;
    body["language_detection"] = true;
    body["speech_models"] = ASSEMBLYAI_SPEECH_MODELS;
    body["speaker_labels"] = speaker_labels;
    if (speech_understanding_request)
        body["speech_understanding"] = json{{"request", *speech_understanding_request}};
    const json reply =
        assemblyai_request("POST", web_service_settings().assemblyai_api + "/v2/transcript", &body);
    const json* id = member(reply, "id");
    const std::string text = id ? base::trim(as_text(*id)) : "";
    if (text.empty())
        throw std::runtime_error("The transcription service did not return a transcript ID.");
    return text;
}

std::string request_assemblyai_summary_chapter_transcription(const std::string& audio_url) {
    const json request = {{"summarization", {{"summary_type", "paragraph"}, {"effort", "medium"}}}};
    return request_assemblyai_transcription(audio_url, false, &request);
}

// Returns only for the status "completed". An error status, a cancel, the time limit or a failed
// request leaves by an exception; any other status, such as "queued", means another round.
json wait_for_assemblyai_transcription(const std::string& transcript_id,
                                       const StatusCallback& status_callback,
                                       std::optional<int> time_limit_seconds,
                                       const StatusCallback& diagnostic_callback,
                                       const CancelCheck& cancelled) {
    const TranscriptionTiming t = timing();
    const auto start = t.now();
    const std::string url =
        web_service_settings().assemblyai_api + "/v2/transcript/" + percent_encode(transcript_id);
    std::optional<std::string> previous;
    for (;;) {
        // Checked before the request, so a cancel that is already set sends nothing. A request
        // under way is not interrupted, and if its reply is completed it is still returned.
        if (cancelled && cancelled()) throw std::runtime_error(TRANSCRIPTION_CANCELLED_MESSAGE);
        const json reply = assemblyai_request("GET", url, nullptr);
        const json* status_value = member(reply, "status");
        // A reply without a status ends the wait as an error; treated as pending, it would keep
        // the loop running until the limit, or for ever without one.
        const std::string status =
            status_value && !status_value->is_null() ? as_text(*status_value) : "error";
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(t.now() - start).count();
        if (diagnostic_callback)
            diagnostic_callback("poll: transcript_id=" + transcript_id + "; status=" + status +
                                "; elapsed_seconds=" + std::to_string(elapsed));
        // previous starts without a value, so the first status is reported and then only changes:
        // queued, queued, processing, completed gives three calls.
        if (status_callback && previous != status) status_callback(status);
        previous = status;
        if (status == "completed") return reply;
        if (status == "error") {
            const json* error = member(reply, "error");
            const std::string text = error ? base::trim(as_text(*error)) : "";
            throw std::runtime_error(text.empty() ? "Unknown transcription error." : text);
        }
        // Tested after the status, so a transcript that finishes late is still accepted, and one
        // request is made even with a limit of 0. With a limit of 12 and instant replies the polls
        // fall at 0, 5, 10 and 15 seconds, and the one at 15 gives up.
        if (time_limit_seconds && elapsed >= *time_limit_seconds)
            throw std::runtime_error("Transcription did not complete within " +
                                     std::to_string(*time_limit_seconds) + " seconds.");
        // Sleep in short steps so a cancel is noticed quickly.
        for (int step = 0; step < ASSEMBLYAI_POLL_SECONDS * 4; ++step) {
            // Twenty steps of 250 ms make the 5 seconds between polls; the factor 4 in the loop
            // and the 250 belong together.
            if (cancelled && cancelled()) throw std::runtime_error(TRANSCRIPTION_CANCELLED_MESSAGE);
            t.sleep(std::chrono::milliseconds(250));
        }
    }
}

std::pair<std::string, std::string> transcribe_podcast_episode_url(
    const std::string& audio_url, const StatusCallback& status_callback,
    const CancelCheck& cancelled) {
    // The result is not needed; the call makes a missing key fail before the address is resolved.
    require_key();
    const std::string resolved = resolve_stream_url_for_playback(audio_url);
    const std::string id = request_assemblyai_transcription(resolved, true);
    const json data = wait_for_assemblyai_transcription(id, status_callback,
                                                        ASSEMBLYAI_MAX_WAIT_SECONDS, {}, cancelled);
    return {format_assemblyai_transcript(data, true), id};
}

std::string normalise_transcript_speaker_name(const json& raw) {
    return shell::assemblyai_speaker_name(base::trim(truthy(raw) ? as_text(raw) : "Unknown"));
}

// Wraps each source line on its own, counting in code points, and joins the result with CR LF.
// Blank lines inside the text stay as paragraph gaps; those at either end are trimmed away.
std::string wrap_transcript_text_for_review(std::string_view value, int width) {
    // The CR LF pairs must go first: replacing a lone CR first would turn each pair into two line
    // breaks and add a blank line.
    const std::string text = base::replace_all(base::replace_all(value, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> out;
    for (const std::string& raw : base::split(text, '\n')) {
        const std::string line = base::trim(raw);
        if (line.empty()) {
            out.emplace_back();
            continue;
        }
        // Tabs to the next multiple of 8, other white space to spaces.
        std::string expanded;
        size_t column = 0;
        for (size_t i = 0; i < line.size();) {
            const size_t start = i;
            const char32_t cp = base::next_code_point(line, i);
            if (cp == '\t') {
                // With "abc", a tab and "de", the column is 3 at the tab, so 5 spaces are added
                // and "de" starts at column 8; at column 8 a tab adds a full 8.
                const size_t spaces = 8 - column % 8;
                expanded.append(spaces, ' ');
                column += spaces;
            } else {
                if (cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r')
                    expanded += ' ';
                else
                    expanded.append(line, start, i - start);
                ++column;
            }
        }
        // Chunks alternate between words and runs of spaces.
        std::vector<std::string> chunks;
        for (size_t i = 0; i < expanded.size();) {
            const bool space = expanded[i] == ' ';
            size_t j = i;
            while (j < expanded.size() && (expanded[j] == ' ') == space) ++j;
            chunks.push_back(expanded.substr(i, j - i));
            i = j;
        }
        // Reversed so that the next chunk sits at the back, where pop_back is cheap.
        std::reverse(chunks.begin(), chunks.end());
        bool produced = false;
        while (!chunks.empty()) {
            std::vector<std::string> current;
            size_t length = 0;
            if (chunks.back().front() == ' ' && produced) chunks.pop_back();
            // At width 10, "hello big world" takes 5 + 1 + 3 + 1 = 10; "world" no longer fits, the
            // trailing space is dropped below, and the lines are "hello big" and "world".
            while (!chunks.empty() && length + chars(chunks.back()) <= size_t(width)) {
                length += chars(chunks.back());
                current.push_back(chunks.back());
                chunks.pop_back();
            }
            // A word longer than the width, such as a web address, gets a line to itself uncut.
            // Without this nothing would be taken from chunks and the loop would never end.
            if (!chunks.empty() && chars(chunks.back()) > size_t(width) && current.empty()) {
                current.push_back(chunks.back());
                chunks.pop_back();
            }
            if (!current.empty() && current.back().front() == ' ') current.pop_back();
            if (!current.empty()) {
                out.push_back(base::join(current, ""));
                produced = true;
            }
        }
    }
    return base::trim(base::join(out, "\r\n"));
}

// Falls back in steps: labelled utterances, then the plain text, then a fixed message, so the
// result is never empty.
std::string format_assemblyai_transcript(const json& data, bool speaker_labels) {
    if (speaker_labels) {
        std::vector<std::string> blocks;
        if (const json* utterances = member(data, "utterances");
            utterances && utterances->is_array()) {
            for (const json& u : *utterances) {
                if (!u.is_object()) continue;
                const json* text_value = member(u, "text");
                const std::string text = text_value ? base::trim(as_text(*text_value)) : "";
                if (text.empty()) continue;
                const json* speaker = member(u, "speaker");
                blocks.push_back(normalise_transcript_speaker_name(speaker ? *speaker : json()) +
                                 ":\r\n" + wrap_transcript_text_for_review(text));
            }
        }
        if (!blocks.empty()) return base::join(blocks, "\r\n\r\n");
    }
    const json* text_value = member(data, "text");
    const std::string text =
        text_value ? wrap_transcript_text_for_review(base::trim(as_text(*text_value))) : "";
    return text.empty() ? "No transcript text was returned." : text;
}

// Looks in speech_understanding, then its response, then the whole reply, and returns a copy of
// the first list found, or an empty list. The pointers in places go into data, which stays alive
// during the call.
json assemblyai_summary_chapter_sections(const json& data) {
    if (!data.is_object()) return json::array();
    std::vector<const json*> places;
    const json* understanding = member(data, "speech_understanding");
    if (understanding && understanding->is_object()) {
        places.push_back(understanding);
        if (const json* response = member(*understanding, "response");
            response && response->is_object())
            places.push_back(response);
    }
    places.push_back(&data);
    for (const json* place : places) {
        // Only the first non-empty key of a place is considered: if it holds plain text, the
        // search moves to the next place and does not try the remaining keys here.
        const json* candidate = nullptr;
        for (const char* key : {"summarization", "summary", "summaries", "chapters", "sections"}) {
            const json* v = member(*place, key);
            if (v && truthy(*v)) {
                candidate = v;
                break;
            }
        }
        if (candidate && candidate->is_object()) {
            const json* inner = nullptr;
            for (const char* key : {"summary", "summaries", "chapters", "sections", "results"}) {
                const json* v = member(*candidate, key);
                if (v && truthy(*v)) {
                    inner = v;
                    break;
                }
            }
            // One level is unwrapped: {"summarization": {"summary": [...]}} gives the inner list.
            // With no usable inner key this is nullptr and the next place is tried.
            candidate = inner;
        }
        if (candidate && candidate->is_array()) return *candidate;
    }
    return json::array();
}

std::string clean_summary_chapter_title(std::string_view value, std::string_view fallback) {
    const std::string title = base::collapse_white_space(value);
    return title.empty() ? std::string(fallback) : title;
}

std::string summary_chapter_display_text(const json& item, std::string_view fallback) {
    if (!item.is_object()) return std::string(fallback);
    auto first = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (const json* v = member(item, key); v && truthy(*v)) {
                const std::string text = base::collapse_white_space(as_text(*v));
                if (!text.empty()) return text;
            }
        return std::string();
    };
    const std::string heading = first({"headline", "title", "gist"});
    const std::string body = first({"text", "summary"});
    if (!heading.empty() && !body.empty()) {
        // Case is ignored when looking for repetition: "Rain" with "rain is coming" gives the body
        // alone, while "Rain" with "Storms follow" gives "Rain. Storms follow".
        const std::string h = casefold(heading), b = casefold(body);
        if (b.find(h) != std::string::npos) return body;
        if (h.find(b) != std::string::npos) return heading;
        return heading + ". " + body;
    }
    if (!heading.empty()) return heading;
    if (!body.empty()) return body;
    return std::string(fallback);
}

// Chapters come out with rising starts in the order of the sections; a section that does not start
// later than the last kept one is dropped, not sorted in.
std::vector<Chapter> assemblyai_summary_sections_to_chapters(const json& sections) {
    std::vector<Chapter> chapters;
    if (!sections.is_array()) return chapters;
    for (const json& section : sections) {
        if (!section.is_object()) continue;
        // start wins whenever the member exists, even as null, which then reads as 0; start_ms is
        // consulted only without it.
        const json* start_value =
            section.contains("start") ? member(section, "start") : member(section, "start_ms");
        const long long start = whole_ms(start_value);
        const std::string fallback = "Summary chapter " + std::to_string(chapters.size() + 1);
        const std::string title =
            clean_summary_chapter_title(summary_chapter_display_text(section, fallback), fallback);
        // Starts of 0, 5000, 5000 and 9000 keep the first, second and fourth.
        if (!chapters.empty() && start <= chapters.back().start_ms) continue;
        Chapter c;
        c.title = title;
        c.start_ms = start < 0 ? 0 : start;
        chapters.push_back(std::move(c));
    }
    // A first chapter at 45000 ms gets an opening chapter before it; one at exactly 30000 does
    // not.
    if (!chapters.empty() && chapters.front().start_ms > 30000) {
        Chapter c;
        c.title = "Start of episode";
        chapters.insert(chapters.begin(), c);
    }
    return chapters;
}

// The version goes in with the list; deserialize_chapters accepts only the same number, so a
// change of form needs a new version.
json serialize_chapters(const std::vector<Chapter>& chapters) {
    json list = json::array();
    for (const Chapter& c : chapters)
        list.push_back(json{{"title", c.title}, {"start_ms", c.start_ms}});
    return json{{"version", SUGGESTED_CHAPTER_CACHE_VERSION}, {"chapters", list}};
}

// A wrong form or version gives an empty list, which looks the same as an episode without
// chapters. Single bad entries are skipped and the rest kept.
std::vector<Chapter> deserialize_chapters(const json& value) {
    std::vector<Chapter> chapters;
    if (!value.is_object()) return chapters;
    long long version = -1;
    const json* v = member(value, "version");
    if (!v || v->is_null() || (v->is_string() && base::trim(v->get<std::string>()).empty())) {
        version = 0;
    } else if (v->is_number()) {
        version = std::isfinite(v->get<double>()) ? (long long)std::trunc(v->get<double>()) : -1;
    } else if (v->is_boolean()) {
        version = v->get<bool>() ? 1 : 0;
    } else if (v->is_string()) {
        const std::string s = base::trim(v->get<std::string>());
        // s has at least one character here, because blank text took the first branch.
        const size_t sign = (s[0] == '+' || s[0] == '-') ? 1 : 0;
        // At most 17 characters get through, which keeps std::stoll in range; "+3" is accepted as
        // 3 and "3.0" is not.
        if (s.size() > sign && s.find_first_not_of("0123456789", sign) == std::string::npos &&
            s.size() < 18)
            version = std::stoll(s);
    }
    const json* list = member(value, "chapters");
    if (version != SUGGESTED_CHAPTER_CACHE_VERSION || !list || !list->is_array()) return chapters;
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        const std::string fallback = "Suggested chapter " + std::to_string(chapters.size() + 1);
        const json* title = member(entry, "title");
        const std::string text =
            clean_summary_chapter_title(title ? as_text(*title) : "", fallback);
        const json* start_value = member(entry, "start_ms");
        long long start = whole_ms(start_value);
        if (!chapters.empty() && start <= chapters.back().start_ms) continue;
        Chapter c;
        c.title = text;
        c.start_ms = start < 0 ? 0 : start;
        chapters.push_back(std::move(c));
    }
    return chapters;
}

std::pair<std::vector<Chapter>, std::string> create_summary_podcast_chapters(
    const std::string& audio_url, const StatusCallback& status_callback,
    const CancelCheck& cancelled) {
    require_key();
    const std::string resolved = resolve_stream_url_for_playback(audio_url);
    chapter_diagnostic("");
    chapter_diagnostic(
        "summary chapter request begin: original_url=" + audio_url + "; resolved_url=" + resolved +
        "; method=speech_understanding_summarization; summary_type=paragraph; effort=medium; "
        "speech_models=" +
        base::join(ASSEMBLYAI_SPEECH_MODELS, ",") + "; language_detection=true");
    shell::write_diagnostic("Experimental summary chapters request: url=" + audio_url +
                            "; resolved=" + resolved);
    const std::string id = request_assemblyai_summary_chapter_transcription(resolved);
    chapter_diagnostic("summary transcript submitted: transcript_id=" + id);
    const json data = wait_for_assemblyai_transcription(
        id, status_callback, ASSEMBLYAI_MAX_WAIT_SECONDS, chapter_diagnostic, cancelled);
    const json sections = assemblyai_summary_chapter_sections(data);
    std::vector<Chapter> chapters = assemblyai_summary_sections_to_chapters(sections);
    // The two counts can differ: five sections give four chapters if one is out of order, or six
    // if an opening chapter is added.
    chapter_diagnostic("summary transcript completed: transcript_id=" + id +
                       "; section_count=" + std::to_string(sections.size()) +
                       "; chapter_count=" + std::to_string(chapters.size()));
    for (size_t i = 0; i < chapters.size(); ++i)
        chapter_diagnostic("summary chapter " + std::to_string(i + 1) + ": start_ms=" +
                           std::to_string(chapters[i].start_ms) + "; title=" + chapters[i].title);
    shell::write_diagnostic("Experimental summary chapters complete: transcript_id=" + id +
                            "; count=" + std::to_string(chapters.size()));
    return {std::move(chapters), id};
}

std::string summarize_assemblyai_transcript(const std::string& transcript_id) {
    if (base::trim(transcript_id).empty())
        throw std::runtime_error("No transcript ID is available for summary.");
    json body = json::object();
    body["model"] = ASSEMBLYAI_SUMMARY_MODEL;
    body["messages"] = json::array({json{{"role", "user"}, {"content", SUMMARY_INSTRUCTION}}});
    body["transcript_id"] = transcript_id;
    body["max_tokens"] = 1000;
    const json reply = assemblyai_request(
        "POST", web_service_settings().assemblyai_gateway + "/v1/chat/completions", &body);
    const json* choices = member(reply, "choices");
    // truthy rules out an empty list, so taking element 0 below is valid; a reply that is not an
    // object gives nullptr and also ends here.
    if (!choices || !truthy(*choices) || !choices->is_array())
        throw std::runtime_error("No summary was returned.");
    const json& first = (*choices)[0];
    const json* message = member(first, "message");
    const json* content = message ? member(*message, "content") : nullptr;
    const std::string text = content ? base::trim(as_text(*content)) : "";
    if (text.empty()) throw std::runtime_error("No summary text was returned.");
    return text;
}

std::string clean_podcast_summary_text(std::string_view value) {
    // The summary is a service's answer: PCRE2 keeps long lines within its bounds where
    // std::regex recursed once per character.
    static const base::Regex heading(R"(^#{1,6}\s*)");
    // The white space after the mark is required, so "-5 degrees" and "**Note**" are left alone by
    // this pattern.
    static const base::Regex bullet(R"(^[-*+]\s+)");
    static const base::Regex numbered(R"(^\d+[.)]\s+)");
    static const base::Regex bold(R"(\*\*(.+?)\*\*)");
    static const base::Regex underline(R"(__(.+?)__)");
    static const base::Regex code("`([^`]+)`");
    const auto inner = [](const base::Regex& pattern, const std::string& text) {
        return pattern.replace(
            text, [&text](const base::Regex::Match& m) { return std::string(m.group(text, 1)); });
    };
    std::vector<std::string> lines;
    for (const std::string& raw :
         base::split(base::replace_all(base::replace_all(value, "\r\n", "\n"), "\r", "\n"), '\n')) {
        std::string line = base::trim(raw);
        if (!line.empty()) {
            // The patterns run in turn, each on the result of the one before: "# 1. **Rain**"
            // loses the hash mark, then the number, then the stars, leaving "Rain".
            line = heading.replace(line, "");
            line = bullet.replace(line, "");
            line = numbered.replace(line, "");
            line = inner(bold, line);
            line = inner(underline, line);
            line = inner(code, line);
        }
        lines.push_back(line);
    }
    // Three or more line breaks shrink to two, which is one blank line; a line emptied by the
    // patterns can produce such runs.
    static const base::Regex blank_run(R"(\n{3,})");
    const std::string text = base::trim(blank_run.replace(base::join(lines, "\n"), "\n\n"));
    return text.empty() ? "No summary text was returned." : text;
}

}  // namespace quilmo::media
