/*
 * Asks the Responses API about a book and turns the reply into labelled text items.
 * lookup_book_information drives the work: it reads the key, checks the address, sends the body
 * from book_lookup_request_body, then passes the reply through response_output_text,
 * parse_book_lookup_json and book_lookup_items. Failed tries go round a loop with growing waits,
 * and an optional atomic stop flag is read before, during and after them. The helpers at the end
 * keep no changing state: they propose a query from field values and match returned labels and
 * texts to database fields.
 */
#include "database_manager/book_lookup.h"

#include <thread>

#include <quilmo/platform/paths.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_values.h"
#include "shell/access_key.h"

namespace quilmo::database {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The answer's value as Python's str() of it, trimmed; a missing value, null,
// false, zero and empty text or lists count as empty.
std::string item_text(const Json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_boolean() && !value->get<bool>()) return {};
    // A numeric 0 is dropped here, but the text "0" passes these checks, since only JSON numbers
    // are tested. Blank text becomes empty through the strip at the end.
    if (value->is_number() && value->get<double>() == 0.0) return {};
    if ((value->is_array() || value->is_object()) && value->empty()) return {};
    return base::python_strip(value_text(*value));
}

// Returns a pointer into the object itself, so it must not outlive that object; null means the key
// is absent.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// At most `limit` bytes, cut at a character boundary.
std::string cut_utf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // The byte at `end` is the first one dropped. While it is a continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back. With bytes 61 C3 A9 and limit 2, A9 moves the
    // cut to 1, C3 stops it, and only 61 is kept.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool retried_status(long status) {
    // Timeout, conflict, rate limit and server errors may pass with time. Other error statuses,
    // such as 401 or 404, would fail the same way again and end the lookup.
    for (long s : {408L, 409L, 429L, 500L, 502L, 503L, 504L})
        if (status == s) return true;
    return false;
}

// A try's failure: HTTP statuses end the lookup unless retried; the rest is retried.
struct TryFailure {
    std::string message;
    // False unless an HTTP status sets it, so transport errors and unusable answers get another
    // try.
    bool final = false;
};

// Sleeps in slices of 20 ms so that a cancel is noticed quickly instead of after the whole delay.
// Returns false when stopped, also when the flag is raised during the last slice; a null flag
// means the wait cannot be cancelled.
bool wait_unless_stopped(std::chrono::milliseconds delay, const std::atomic<bool>* stop) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if (stop && stop->load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !(stop && stop->load());
}

}  // namespace

Json book_lookup_request_body(const std::string& query) {
    std::string shape = "{\n";
    // These names must agree with the key table in book_lookup_items, or a value the model returns
    // is never shown. Each line may end in a comma because series_books always follows as the last
    // member.
    for (const char* key : {"title", "author", "first_published", "publication_year", "print_pages",
                            "series", "series_number", "synopsis", "notes"})
        shape += std::string("  \"") + key + "\": \"\",\n";
    shape += "  \"series_books\": [{\"title\": \"\", \"published\": \"\", \"note\": \"\"}]\n}";
    const std::string input =
        "Find details for this book request: " + query +
        "\n\nThe user may write Author - Title, Title, or a loose request. Identify the intended "
        "book as well as you can.\n\nReturn this exact JSON object shape:\n" +
        shape +
        "\n\nUse empty strings for unknown single values. Use an empty list for series_books if "
        "the book is not part of a main series. For print_pages, give the common print page count "
        "as digits only when reasonably known. If page counts vary by edition or are uncertain, "
        "leave print_pages empty and explain briefly in notes. The synopsis should be useful for "
        "a reading list and comfortable to read aloud.";
    Json body = Json::object();
    body["model"] = BOOK_LOOKUP_MODEL;
    body["instructions"] =
        "You are a careful book information assistant preparing structured data for a "
        "screen-reader accessible database app. Use your existing knowledge. If there is "
        "uncertainty, say so briefly in notes instead of pretending. Avoid major ending spoilers "
        "unless they are essential to identifying the book. Return JSON only, with no markdown "
        "and no explanatory wrapper.";
    body["input"] = input;
    body["max_output_tokens"] = BOOK_LOOKUP_MAX_OUTPUT_TOKENS;
    return body;
}

// A top-level output_text string wins, even a blank one. Otherwise the text pieces under output,
// content, text are gathered in order and joined with line breaks; entries of another shape are
// skipped, so an unfamiliar reply gives empty text instead of an exception.
std::string response_output_text(const Json& answer) {
    if (!answer.is_object()) return {};
    if (const Json* text = member(answer, "output_text"); text && text->is_string())
        return base::python_strip(text->get<std::string>());
    std::vector<std::string> parts;
    if (const Json* output = member(answer, "output"); output && output->is_array())
        for (const Json& item : *output) {
            if (!item.is_object()) continue;
            const Json* content = member(item, "content");
            if (!content || !content->is_array()) continue;
            for (const Json& piece : *content)
                if (piece.is_object())
                    if (const Json* text = member(piece, "text"); text && text->is_string())
                        parts.push_back(text->get<std::string>());
        }
    return base::python_strip(base::join(parts, "\n"));
}

// Narrows the text in steps: leading fence with its optional "json" tag, white space, trailing
// fence, then everything outside the outermost braces. Whatever still fails to parse, or is not an
// object, becomes a BookLookupError, which lookup_book_information treats as a failed try.
Json parse_book_lookup_json(std::string_view given) {
    std::string text = base::python_strip(given);
    if (text.rfind("```", 0) == 0) {
        text.erase(0, 3);
        if (base::istarts_with(text, "json")) text.erase(0, 4);
        size_t i = 0;
        // `next` runs one code point ahead and `i` follows only over white space, so `i` ends on
        // the first byte of the first other character, even after multi-byte spaces.
        while (i < text.size()) {
            size_t next = i;
            if (!base::is_python_space(base::next_code_point(text, next))) break;
            i = next;
        }
        text.erase(0, i);
    }
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "```") == 0)
        text = base::python_rstrip(text.substr(0, text.size() - 3));
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    // Takes the first opening to the last closing brace, so nested objects stay whole: Here:
    // {"a":{}} Enjoy becomes {"a":{}}. Without such a pair the text goes to the parser unchanged.
    if (open != std::string::npos && close != std::string::npos && close > open)
        text = text.substr(open, close - open + 1);
    Json value;
    try {
        value = base::parse_json(text);
    } catch (const std::exception& error) {
        throw BookLookupError(error.what());
    }
    if (!value.is_object()) throw BookLookupError("Book lookup did not return a usable result.");
    return value;
}

// Items follow the order of the table, not of the answer, and empty values leave no item. The
// labels are also the lookup keys of likely_field_names, so a label changed here must be changed
// there.
std::vector<LookupItem> book_lookup_items(const Json& object) {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"Title", "title"},
        {"Author", "author"},
        {"First published", "first_published"},
        {"Publication year", "publication_year"},
        {"Print pages", "print_pages"},
        {"Series", "series"},
        {"Series number", "series_number"},
        {"Synopsis", "synopsis"},
        {"Notes", "notes"},
    };
    std::vector<LookupItem> items;
    if (!object.is_object()) return items;
    for (const auto& [label, key] : table)
        if (std::string text = item_text(member(object, key)); !text.empty())
            items.push_back({label, text});
    if (const Json* books = member(object, "series_books"); books && books->is_array()) {
        std::vector<std::string> lines;
        // Each book becomes one line. An object with title "A", published "1990" and an empty note
        // gives "A. 1990"; an entry that is not an object is taken as the whole line, so a plain
        // list of titles works too.
        for (const Json& book : *books) {
            std::string line;
            if (book.is_object()) {
                std::vector<std::string> parts;
                for (const char* key : {"title", "published", "note"})
                    if (std::string part = item_text(member(book, key)); !part.empty())
                        parts.push_back(part);
                line = base::join(parts, ". ");
            } else {
                line = item_text(&book);
            }
            if (!line.empty()) lines.push_back(line);
        }
        if (!lines.empty()) items.push_back({"Series books", base::join(lines, "\r\n")});
    }
    return items;
}

// Compares in lower case, so the scheme and host may be written in any case.
bool is_allowed_api_base(std::string_view base) {
    const std::string b = base::to_lower_ascii(base);
    // The prefix alone is 8 characters long, so a bare scheme with nothing after it is refused.
    if (b.rfind("https://", 0) == 0) return b.size() > 8;
    if (b.rfind("http://", 0) != 0) return false;
    const std::string rest = b.substr(7);
    for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
        const size_t n = std::char_traits<char>::length(host);
        // The name must end where the host ends: localhost and localhost:8080 match, localhosts
        // does not, because its next character is neither a colon nor a slash.
        if (rest.compare(0, n, host) == 0 && (rest.size() == n || rest[n] == ':' || rest[n] == '/'))
            return true;
    }
    return false;
}

// Key and address are settled once, before the first try, and a problem with either throws without
// a request being sent. After that each try ends in one of three ways: items returned, an error
// thrown, or a wait before the next try.
std::vector<LookupItem> lookup_book_information(const std::string& query,
                                                const BookLookupService& service) {
    std::string key;
    try {
        key = service.read_key ? service.read_key() : shell::read_openai_api_key(service.key_file);
    } catch (const shell::AccessKeyError& error) {
        throw BookLookupError(error.what());
    }
    // A line break in the address would start a header or a request of its own.
    if (shell::has_control_characters(service.api_base))
        throw BookLookupError("The book lookup address contains control characters.");
    if (!is_allowed_api_base(service.api_base))
        throw BookLookupError("The book lookup address must use HTTPS.");
    const std::atomic<bool>* stop = service.stop;
    auto stopped = [stop] { return stop && stop->load(); };

    base::HttpRequest request;
    request.method = "POST";
    // Trailing slashes are removed so that the path below does not start with a double slash.
    std::string base_address = service.api_base;
    while (!base_address.empty() && base_address.back() == '/') base_address.pop_back();
    request.url = base_address + "/v1/responses";
    request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    request.body = book_lookup_request_body(query).dump();
    request.timeout_s = BOOK_LOOKUP_TIMEOUT_S;
    request.verify_peer = true;
    // curl calls this about once a second even while no byte arrives.
    request.progress = [stop](size_t) { return !(stop && stop->load()); };

    // The loop has no end condition of its own; it is left only by return or throw.
    for (int attempt = 1;; ++attempt) {
        if (stopped()) throw BookLookupError("Book lookup was cancelled.");
        TryFailure failure;
        try {
            const base::HttpResponse response =
                service.send ? service.send(request) : base::http_request(request);
            // A status below 400 is read as an answer.
            if (response.status >= 400) {
                failure.final = !retried_status(response.status);
                failure.message =
                    "Book lookup failed. HTTP " + std::to_string(response.status) + ".\n\n" +
                    base::sanitize_utf8(cut_utf8(response.body, BOOK_LOOKUP_ERROR_BODY_LIMIT));
            } else {
                Json answer;
                try {
                    answer = base::parse_json(base::sanitize_utf8(response.body));
                } catch (const std::exception& error) {
                    // This and the other BookLookupErrors thrown in this branch are caught by the
                    // outer handler below, so a broken or empty answer uses up a try and is asked
                    // for again.
                    throw BookLookupError(error.what());
                }
                if (!answer.is_object()) answer = Json::object();
                const std::string text = response_output_text(answer);
                if (text.empty()) throw BookLookupError("No book information was returned.");
                std::vector<LookupItem> items = book_lookup_items(parse_book_lookup_json(text));
                if (items.empty())
                    throw BookLookupError("No usable book information was returned.");
                return items;
            }
        } catch (const base::HttpError& error) {
            // An aborted transfer may be reported as another kind of error, so the stop flag is
            // checked as well; otherwise a cancel could be retried or shown as a network failure.
            if (error.kind == base::HttpErrorKind::cancelled || stopped())
                throw BookLookupError("Book lookup was cancelled.");
            failure.message = error.what();
        } catch (const BookLookupError& error) {
            failure.message = error.what();
        }
        // The message thrown is that of the last try; earlier ones are dropped.
        if (failure.final || attempt >= BOOK_LOOKUP_TRIES) throw BookLookupError(failure.message);
        // Waits 1500 ms after the first try and 3000 ms after the second. The third failure has
        // already thrown above, so the waits add at most 4.5 seconds.
        const std::chrono::milliseconds delay(1500 * attempt);
        const bool waited =
            service.wait ? service.wait(delay) : wait_unless_stopped(delay, service.stop);
        if (!waited || stopped()) throw BookLookupError("Book lookup was cancelled.");
    }
}

// The first non-blank value whose field name contains a matching word wins, and later matches are
// ignored. Fields "Book title" = "A" and "Writer" = "B" give "B - A"; with only one of them
// filled, that value stands alone.
std::string propose_book_query(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string title, author;
    for (const auto& [name, raw] : values) {
        const std::string value = base::python_strip(raw);
        if (value.empty()) continue;
        const std::string folded = base::casefold(name);
        auto has = [&](const char* word) { return folded.find(word) != std::string::npos; };
        if (title.empty() && (has("title") || has("book"))) title = value;
        if (author.empty() && (has("author") || has("writer"))) author = value;
    }
    if (!author.empty() && !title.empty()) return author + " - " + title;
    return title.empty() ? author : title;
}

std::string normalized_field_name(std::string_view name) {
    std::string out;
    // Works on bytes, so the bytes of a non-ASCII letter drop out as well: "Book Title #2" becomes
    // "booktitle2" and "Año" becomes "ao".
    for (char c : base::casefold(name))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

// The names in the table must be written in normalised form, since they are compared with the
// output of normalized_field_name; an entry with a space or capital would never match. A label not
// in the table suits only a field of the same normalised name.
std::set<std::string> likely_field_names(const std::string& label) {
    static const std::vector<std::pair<std::string, std::set<std::string>>> table = {
        {"Title", {"name", "title", "bookname", "booktitle"}},
        {"Author", {"author", "writer"}},
        {"First published", {"published", "datepublished", "firstpublished", "publicationdate"}},
        {"Publication year", {"year", "publishedyear", "yearpublished", "publicationyear"}},
        {"Print pages", {"pages", "pagecount", "printpages", "numberofpages", "printpagecount"}},
        {"Series", {"series", "seriesname"}},
        {"Series number", {"booknumber", "seriesnumber", "numberinseries"}},
        {"Synopsis", {"plot", "summary", "synopsis", "description"}},
        {"Notes", {"note", "notes", "comments"}},
        {"Series books", {"serieslist", "seriesbooks", "readingorder"}},
    };
    for (const auto& [known, names] : table)
        if (known == label) return names;
    return {normalized_field_name(label)};
}

// The whole text has to match after trimming and case folding: " YES " ticks the box, "yes,
// signed" and "2" do not.
bool lookup_value_ticks_checkbox(std::string_view value) {
    const std::string v = base::casefold(base::python_strip(value));
    for (const char* yes : {"1", "yes", "true", "owned", "checked", "finished"})
        if (v == yes) return true;
    return false;
}

}  // namespace quilmo::database
