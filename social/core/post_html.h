// Post HTML as plain text for speech, braille and list rows: the one-line and
// multi-line forms, inline-quote removal, image words, and what in a post can
// be played. Pure functions, safe on any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// A post, account or notification as the clients hand them on (JSON objects
/// with the program's underscore keys).
using StatusRecord = nlohmann::ordered_json;

// ---- the HTML reader ----
struct HtmlAttribute {
    std::string name;   // lower case
    std::string value;  // references decoded; "" for an attribute without a value
};

/// Events of a tolerant tag tokenizer in document order, as written: no tags
/// are implied or moved. Text comes with its references decoded; comments,
/// declarations and processing instructions are dropped; a self-closing tag
/// gives its start and then its end.
class HtmlHandler {
  public:
    virtual ~HtmlHandler() = default;
    virtual void start_tag(std::string_view name, const std::vector<HtmlAttribute>& attributes) = 0;
    virtual void end_tag(std::string_view name) = 0;
    virtual void text(std::string_view text) = 0;
};
void read_html(std::string_view html, HtmlHandler& handler);

/// Each run of white space (Python's set, line breaks included) one blank,
/// the ends trimmed.
std::string collapse_spaces(std::string_view text);

// ---- text ----
std::string html_to_text(std::string_view html, bool multiline = false);
/// Text a network sends as plain text (Bluesky's), in the same forms: nothing in
/// it is markup, so "<b>" and "&amp;" are read as written.
std::string plain_post_text(std::string_view text, bool multiline = false);
/// An outside text (a name, a warning, a poll option, a title) as a screen reader
/// may be handed it: controls and the marks that reorder a Braille line go,
/// other white space stays.
std::string speakable_text(std::string_view text);
/// Whether the record's `content` is plain text: Bluesky's posts and messages.
bool has_plain_text_content(const StatusRecord& status);
std::string strip_inline_quote_text(std::string_view html, bool multiline = false);
/// "Quoted post by <name>", another short text naming the quoted post, or "".
std::string inline_quote_fallback_text(std::string_view html);

// ---- attachments ----
bool is_image_path(std::string_view path);
/// The media type of a file name's extension ("image/png"); "" for an unknown one.
std::string media_type_for_path(std::string_view path);
std::vector<nlohmann::ordered_json> status_image_attachments(const StatusRecord& status);
std::vector<nlohmann::ordered_json> status_audio_attachments(const StatusRecord& status);
/// "Image description: ...", "Image 2 description: ...", "Image attached" or "".
std::string status_image_text(const StatusRecord& status, bool multiline = false);
std::string append_status_extra(std::string_view body, std::string_view extra,
                                bool multiline = false);

// ---- playable media ----
bool is_likely_audio_url(std::string_view url);
bool is_possible_stream_url(std::string_view url);
std::string media_attachment_label(const nlohmann::ordered_json& attachment, int position);

/// A link or playable item: (text, URL).
using Link = std::pair<std::string, std::string>;
/// Audio attachments, then audio links, else stream links; no URL twice.
std::vector<Link> extract_playable_media(const StatusRecord& status);

/// The text of a JSON member that holds text; "" for anything else.
std::string text_member(const nlohmann::ordered_json& object, const char* key);

}  // namespace quilmo::social
