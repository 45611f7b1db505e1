/*
 * Asks a chat model for a fact sheet on one song and strips from the answer what would read badly
 * aloud. fetch_song_facts splits its text into artist and title, posts a fixed system message with
 * a filled-in layout, and passes the reply through chat_completion_output_text and
 * clean_song_facts_text. A reply of an unexpected shape turns into empty text on that path, and
 * the last check turns empty text into an error.
 */
#include "mediacentre/engine/song_facts.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "mediacentre/engine/web_access.h"
#include "shell/access_key.h"

namespace quilmo::media {
using json = nlohmann::ordered_json;

namespace {

// A space is only noted when met and written out before the next other character, so none is left
// at either end: "  A \t B " gives "A B".
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            space = true;
        } else {
            if (space && !out.empty()) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

const char* SYSTEM_MESSAGE =
    "You are Tovi, a music researcher for a radio station. Never ask follow-up questions. Always "
    "answer in the "
    "exact plain-text structure you are asked for. Use no Markdown, bullets, emoji, links or "
    "citations.";

// The heading line of the layout is "Title - Artist (Year)", the reverse of the "Artist - Title"
// order that fetch_song_facts takes.
std::string user_message(const std::string& artist, const std::string& title) {
    return "Write a structured song fact sheet for radio use about the song \"" + title + "\" by " +
           artist +
           ".\n\nRules:\n"
           "Use plain text only, with no Markdown, bullets, emoji, web addresses, citations or "
           "source attributions.\n"
           "Use the headings and labels exactly as laid out below.\n"
           "Do not ask follow-up questions; make reasonable assumptions instead.\n"
           "Keep to historical accuracy, and write Unknown or Not reliably documented where a fact "
           "is uncertain.\n"
           "Write natural spoken English, as a radio broadcaster would say it.\n"
           "Write complete sentences, without semicolons, fragment lists or compressed clause "
           "chains.\n\n"
           "Layout:\n" +
           title + " - " + artist +
           " (Year)\n\nSong Overview\nTheme:\nGenre:\nNotable Elements:\nContext:\n\n"
           "Fun Facts\nChart Performance:\nArtist Trivia:\nCultural Impact:\nBehind the Scenes:\n\n"
           "Concluding Notes\nOne brief, warm summary paragraph in a broadcaster's language.\n\n"
           "Do not add any other section.";
}

}  // namespace

// Walks choices[0].message.content and checks the type at each level before going down, so an
// error object or an empty choices list gives "" instead of a JSON exception.
std::string chat_completion_output_text(const json& data) {
    if (!data.is_object()) return {};
    auto choices = data.find("choices");
    if (choices == data.end() || !choices->is_array() || choices->empty()) return {};
    const json& first = (*choices)[0];
    if (!first.is_object()) return {};
    auto message = first.find("message");
    if (message == first.end() || !message->is_object()) return {};
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return {};
    return base::trim(content->get<std::string>());
}

std::string clean_song_facts_text(std::string_view value) {
    // Line ends become \n first, because the split and the blank-run pattern below know no other.
    std::string text =
        base::trim(base::replace_all(base::replace_all(value, "\r\n", "\n"), "\r", "\n"));
    // The facts are a service's answer: PCRE2 keeps long runs within its bounds where
    // std::regex recursed once per character.
    static const base::Regex linked_in_brackets(R"(\(\s*\[[^\]]*\]\([^)]*\)\s*\))");
    static const base::Regex link(R"(\[[^\]]*\]\([^)]*\))");
    static const base::Regex address(R"(https?://[^\s]*)", {.caseless = true});
    // The order matters. "([source](address))" goes as a whole; had the plain link pattern run
    // first, "()" would stay behind. The bare address pattern comes last because it runs on to the
    // next white space: used earlier, it would swallow a link's closing bracket and leave
    // "[source](".
    text = linked_in_brackets.replace(text, "");
    text = link.replace(text, "");
    text = address.replace(text, "");
    std::vector<std::string> lines = base::split(text, '\n');
    // Only a line made up wholly of three or more dashes or equals signs is emptied; "--" or a
    // line with words among the dashes stays.
    static const base::Regex rule(R"(\s*(-{3,}|={3,})\s*)");
    for (auto& line : lines) {
        if (rule.full_match(line)) line.clear();
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    }
    // Blank runs are reduced only after trailing spaces and rules are gone, since either would
    // break up a run of \n. "A\n\n---\n\nB" first becomes "A\n\n\n\nB" and then "A\n\nB".
    text = base::join(lines, "\n");
    static const base::Regex blank_run(R"(\n{3,})");
    return base::trim(blank_run.replace(text, "\n\n"));
}

std::string fetch_song_facts(std::string_view song_text) {
    const std::string song = collapse_white_space(song_text);
    // The first " - " splits, so "Artist - Title - Live" has the title "Title - Live", and a
    // hyphen without spaces inside a name does not count. Collapsing beforehand lets doubled
    // spaces around the dash match too.
    const size_t dash = song.find(" - ");
    const std::string artist = dash == std::string::npos ? "" : base::trim(song.substr(0, dash));
    const std::string title = dash == std::string::npos ? "" : base::trim(song.substr(dash + 3));
    // Unusable input stops here, before the key is read or a request is sent.
    if (artist.empty() || title.empty())
        throw std::runtime_error(
            "Song facts need the artist and title in the form Artist - Title.");
    const std::string key = shell::read_openai_api_key();

    json body = json::object();
    body["model"] = SONG_FACTS_MODEL;
    body["web_search_options"] = json::object();
    body["messages"] =
        json::array({json{{"role", "system"}, {"content", SYSTEM_MESSAGE}},
                     json{{"role", "user"}, {"content", user_message(artist, title)}}});
    body["max_tokens"] = 950;

    base::HttpRequest request;
    request.method = "POST";
    request.url = web_service_settings().openai_api + SONG_FACTS_API_PATH;
    request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    // The replace handler puts a replacement character where the song text holds invalid UTF-8;
    // the default handler would throw.
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    const base::HttpResponse response = open_url(request, 120);
    const std::string facts =
        clean_song_facts_text(chat_completion_output_text(base::parse_json(response.body)));
    // Also reached when the answer held nothing but links and rule lines.
    if (facts.empty()) throw std::runtime_error("No song facts were returned.");
    return facts;
}

}  // namespace quilmo::media
