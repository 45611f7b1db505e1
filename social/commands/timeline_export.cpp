/*
 * Turns timelines into numbered plain text and works out the file name to save it under. Each item
 * becomes one line through export_item_text, timeline_export_text puts the lines under the name
 * and its rule, and join_timeline_exports strings several such blocks together. Blocks carry no
 * line end of their own, which the joining relies on. Writing is a separate last step that takes
 * the finished text.
 */
#include "social/commands/timeline_export.h"

#include <ctime>

#include "base/text.h"
#include "social/core/constants.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* CRLF = "\r\n";

// Code points, so that a name of accented letters gets as many "=" as it has letters.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted: an "é" of the bytes C3 A9
    // counts once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

// Picks the post and the record it came with from the item's shape: a wrapper with "notification",
// a bare notification with "type", or a plain post, which serves as both.
std::string export_item_text(const RowContext& context, const Json& item) {
    if (!item.is_object()) return "";
    const Json* post = &item;
    const Json* original = &item;
    if (item.contains("notification")) {
        post = &item["status"];
        original = &item["notification"];
    } else if (item.contains("type")) {
        // A notification without a post object keeps itself as the post, so its columns can still
        // give a line.
        const auto status = item.find("status");
        if (status != item.end() && status->is_object()) post = &*status;
    }
    if (!post->is_object()) return "";
    const PostColumnTexts texts = status_columns(context, *post, *original);
    const auto& names = post_columns();
    std::string line;
    for (std::size_t i = 0; i < texts.size() && i < names.size(); ++i) {
        if (texts[i].empty()) continue;
        if (!line.empty()) line += ", ";
        line += names[i] + ": " + texts[i];
    }
    return line;
}

std::string timeline_export_text(const RowContext& context, const std::string& name,
                                 const Json& items) {
    std::string text = name + CRLF + std::string(character_count(name), '=');
    bool any = false;
    if (items.is_array()) {
        std::size_t number = 0;
        for (const Json& item : items) {
            // Counted before the empty check, so numbers follow the item's place in the timeline:
            // if the second of three has no text, the lines are numbered 1 and 3.
            ++number;
            const std::string line = export_item_text(context, item);
            if (line.empty()) continue;
            text += CRLF + std::to_string(number) + ". " + line;
            any = true;
        }
    }
    if (!any) text += std::string(CRLF) + "No items.";
    return text;
}

std::string join_timeline_exports(const std::vector<std::string>& blocks) {
    std::string text;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The first line end closes the previous block's last line, the second makes the empty
        // line.
        if (i) text += std::string(CRLF) + CRLF;
        text += blocks[i];
    }
    return trimmed(text);
}

std::string timeline_export_name(const std::string& timeline) {
    return std::string(APP_NAME) + " " + timeline;
}

std::string export_file_name(std::string_view default_name,
                             std::chrono::system_clock::time_point now) {
    static constexpr std::string_view unsafe = "<>:\"/\\|?*";
    std::string cleaned;
    bool in_run = false;
    for (const char c : default_name) {
        if (unsafe.find(c) != std::string_view::npos) {
            if (!in_run) cleaned += ' ';
            in_run = true;
        } else {
            cleaned += c;
            in_run = false;
        }
    }
    cleaned = trimmed(cleaned);
    if (cleaned.empty()) cleaned = APP_NAME;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    // Hours and minutes stand without a colon, which is among the characters removed above. The
    // stamp takes 15 characters for a four-digit year.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M", &local);
    return cleaned + " " + stamp + ".txt";
}

shell::SaveResult write_export_file(const std::filesystem::path& file, const std::string& text) {
    return shell::write_data_file(file, text, shell::unbounded_file());
}

}  // namespace quilmo::social
