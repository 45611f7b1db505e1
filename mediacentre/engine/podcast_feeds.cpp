#include "mediacentre/engine/podcast_feeds.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/http.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/engine/web_xml.h"

namespace quilmo::media {

namespace {

// libxml2's own bound on one text without XML_PARSE_HUGE, kept for the texts we hold.
constexpr std::size_t MAX_KEPT_TEXT = 10'000'000;

enum Field { TITLE, LINK, PUB_DATE, DURATION, ENCODED, DESCRIPTION, SUMMARY, FIELD_COUNT };

struct ItemTexts {
    std::array<std::string, FIELD_COUNT> text;
    std::array<bool, FIELD_COUNT> seen{};
    std::string enclosure_url;
    std::string media_url;
    bool enclosure_seen = false;
    bool media_seen = false;

    void clear() {
        // Buffers keep their room for the next item.
        for (auto& t : text) t.clear();
        seen.fill(false);
        enclosure_url.clear();
        media_url.clear();
        enclosure_seen = media_seen = false;
    }
};

bool in_namespace(const xmlChar* uri, const char* ns) {
    if (!ns) return uri == nullptr || *uri == 0;
    return uri && std::string_view(reinterpret_cast<const char*>(uri)) == ns;
}

bool named(const xmlChar* name, std::string_view wanted) {
    return std::string_view(reinterpret_cast<const char*>(name)) == wanted;
}

// An attribute value as libxml2 hands it over without entity substitution: "&#38;" stands for
// "&" and references to the document's own entities stay; these are no text of the value.
std::string attribute_text(const xmlChar* begin, const xmlChar* end) {
    const std::string_view raw(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
    if (raw.find('&') == std::string_view::npos) return std::string(raw);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos) break;
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            unsigned long code = 0;
            for (char c : ref.substr(hex ? 2 : 1)) {
                const int digit = c >= '0' && c <= '9'          ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                if (digit < 0 || code > 0x10FFFF) break;
                code = code * (hex ? 16 : 10) + unsigned(digit);
            }
            xmlChar bytes[8] = {};
            const int n = code <= 0x10FFFF ? xmlCopyCharMultiByte(bytes, int(code)) : 0;
            out.append(reinterpret_cast<const char*>(bytes), std::size_t(n > 0 ? n : 0));
        }
        i = semi;
    }
    return out;
}

// Reads an RSS feed as it arrives, keeping only the texts the episodes need: the document is
// never held whole, as a tree or as bytes. The texts follow `child_text`: the text of the first
// direct child of a name, up to that child's first element.
class FeedReader {
  public:
    // Called with each item of the channel as it ends.
    std::function<void(ItemTexts&)> on_item;
    // Texts of the channel itself.
    std::string channel_title, channel_description, channel_summary;
    bool has_channel = false;

    FeedReader() {
        xmlSAXVersion(&sax_, 2);
        // The DTD's declarations are still kept (entities must be known to be skipped); the
        // document's content goes only to us.
        sax_.startElementNs = &FeedReader::start_element;
        sax_.endElementNs = &FeedReader::end_element;
        sax_.characters = &FeedReader::characters;
        sax_.ignorableWhitespace = &FeedReader::characters;
        sax_.reference = [](void*, const xmlChar*) {};
        sax_.comment = nullptr;
        sax_.processingInstruction = nullptr;
        sax_.cdataBlock = nullptr;
        sax_.startElement = nullptr;
        sax_.endElement = nullptr;
    }
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;
    ~FeedReader() {
        if (!ctxt_) return;
        if (ctxt_->myDoc) xmlFreeDoc(ctxt_->myDoc);
        xmlFreeParserCtxt(ctxt_);
    }

    // Reads the document from `source` (valid UTF-8; fills what it is given unless at its end,
    // then 0); throws the reason it was refused.
    void read(std::function<std::size_t(char*, std::size_t)> source) {
        source_ = std::move(source);
        // libxml2 pulling its input reads references faster than when pushed it, and text and
        // CDATA sections slower; a feed writes its notes one way throughout, so its start
        // chooses: pulled for notes escaped as references (more than one in 200 bytes).
        head_.resize(PIECE);
        head_.resize(take(head_.data(), PIECE));
        const auto references = std::size_t(std::count(head_.begin(), head_.end(), '&'));
        const bool pushed =
            head_.find("<![CDATA[") != std::string::npos || references * 200 < head_.size();
        // No NOENT (entities stay references), no DTDLOAD/DTDATTR, no network, no huge-document
        // override; the body is UTF-8 whatever it declares.
        const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                            XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC;
        ctxt_ = pushed ? xmlCreatePushParserCtxt(&sax_, nullptr, nullptr, 0, nullptr)
                       : xmlCreateIOParserCtxt(&sax_, nullptr, &FeedReader::pull, nullptr, this,
                                               XML_CHAR_ENCODING_UTF8);
        if (!ctxt_) throw XmlParseError("Could not start the XML reader.");
        xmlCtxtUseOptions(ctxt_, options);
        ctxt_->_private = this;
        if (pushed) {
            xmlSwitchEncoding(ctxt_, XML_CHAR_ENCODING_UTF8);
            push_all();
        } else {
            xmlParseDocument(ctxt_);
        }
        if (!failure_.empty()) throw XmlParseError(failure_);
        if (!ctxt_->wellFormed || !seen_root_) {
            if (ctxt_->wellFormed)
                throw XmlParseError("The XML could not be read: no root element");
            const xmlError* error = xmlCtxtGetLastError(ctxt_);
            std::string message =
                error && error->message ? base::trim(error->message) : "not well-formed";
            if (error) message += " (line " + std::to_string(error->line) + ")";
            throw XmlParseError("The XML could not be read: " + message);
        }
        if (!has_channel) throw std::runtime_error(NOT_RSS_MESSAGE);
    }

  private:
    static constexpr std::size_t PIECE = 256 * 1024;

    // From the source with the bound kept; what was read ahead goes first.
    std::size_t take(char* buffer, std::size_t room) {
        if (!head_taken_) {
            head_taken_ = true;
            const std::size_t n = source_(buffer, room);
            received_ += n;
            return n;
        }
        std::size_t n = std::min(room, head_.size() - head_at_);
        std::memcpy(buffer, head_.data() + head_at_, n);
        head_at_ += n;
        if (n < room) {
            const std::size_t more = source_(buffer + n, room - n);
            received_ += more;
            n += more;
        }
        if (received_ > MAX_OUTSIDE_XML_BYTES) {
            failure_ = "The XML document is larger than " + std::to_string(MAX_OUTSIDE_XML_BYTES) +
                       " bytes.";
            return 0;
        }
        return n;
    }

    static int pull(void* context, char* buffer, int length) {
        auto* r = static_cast<FeedReader*>(context);
        if (!r->failure_.empty()) return -1;
        try {
            const std::size_t n = r->take(buffer, std::size_t(length));
            return r->failure_.empty() ? int(n) : -1;
        } catch (const std::exception& e) {
            r->failure_ = e.what();
            return -1;
        }
    }

    void push_all() {
        std::string piece(PIECE, '\0');
        while (failure_.empty() && !ctxt_->disableSAX) {
            const std::size_t n = take(piece.data(), PIECE);
            if (n == 0 || !failure_.empty()) break;
            xmlParseChunk(ctxt_, piece.data(), int(n), 0);
            if (n < PIECE) break;  // the end of the body
        }
        if (failure_.empty()) xmlParseChunk(ctxt_, nullptr, 0, 1);
    }

    void stop(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
        xmlStopParser(ctxt_);
    }

    // Callbacks come for the document's own content only when `ctx` is our context: libxml2
    // also walks an entity's replacement text through them, under a context of its own.
    static FeedReader* reader_of(void* ctx) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        auto* reader = static_cast<FeedReader*>(ctxt->_private);
        return reader && reader->ctxt_ == ctxt ? reader : nullptr;
    }

    static void start_element(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar* uri,
                              int, const xmlChar**, int attribute_count, int defaulted,
                              const xmlChar** attributes) {
        FeedReader* r = reader_of(ctx);
        if (!r) return;
        try {
            r->opened(name, uri, attribute_count - defaulted, attributes);
        } catch (const std::bad_alloc&) {  // nothing may unwind through libxml2
            r->stop("The XML could not be read: out of memory");
        } catch (const std::exception& e) {
            r->stop(e.what());
        }
    }

    static void end_element(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        FeedReader* r = reader_of(ctx);
        if (!r) return;
        try {
            r->closed();
        } catch (const std::bad_alloc&) {  // nothing may unwind through libxml2
            r->stop("The XML could not be read: out of memory");
        } catch (const std::exception& e) {
            r->stop(e.what());
        }
    }

    static void characters(void* ctx, const xmlChar* text, int length) {
        FeedReader* r = reader_of(ctx);
        if (!r || !r->target_ || r->target_closed_) return;
        if (r->target_->size() + std::size_t(length) > MAX_KEPT_TEXT) {
            r->stop("The XML could not be read: a text is longer than " +
                    std::to_string(MAX_KEPT_TEXT) + " bytes (line " +
                    std::to_string(xmlSAX2GetLineNumber(ctx)) + ")");
            return;
        }
        try {
            // A reference comes as its one character: the common case, kept cheap.
            if (length == 1)
                r->target_->push_back(char(text[0]));
            else
                r->target_->append(reinterpret_cast<const char*>(text), std::size_t(length));
        } catch (const std::bad_alloc&) {  // nothing may unwind through libxml2
            r->stop("The XML could not be read: out of memory");
        } catch (const std::exception& e) {
            r->stop(e.what());
        }
    }

    void read_into(std::string* text, bool* seen) {
        if (*seen) return;
        *seen = true;
        target_ = text;
        target_depth_ = depth_;
        target_closed_ = false;
    }

    void opened(const xmlChar* name, const xmlChar* uri, int own_attributes,
                const xmlChar** attributes) {
        ++depth_;
        seen_root_ = true;
        // The text of an element ends at its first child element.
        if (target_) target_closed_ = true;
        if (depth_ == 2) {
            if (!has_channel && named(name, "channel") && in_namespace(uri, nullptr))
                has_channel = in_channel_ = true;
        } else if (depth_ == 3 && in_channel_) {
            const bool plain = in_namespace(uri, nullptr);
            if (plain && named(name, "item")) {
                in_item_ = true;
                item_.clear();
            } else if (plain && named(name, "title")) {
                read_into(&channel_title, &channel_seen_[0]);
            } else if (plain && named(name, "description")) {
                read_into(&channel_description, &channel_seen_[1]);
            } else if (named(name, "summary") && in_namespace(uri, ITUNES_NS)) {
                read_into(&channel_summary, &channel_seen_[2]);
            }
        } else if (depth_ == 4 && in_item_) {
            if (in_namespace(uri, nullptr)) {
                static constexpr std::array<std::pair<std::string_view, Field>, 4> PLAIN{
                    {{"title", TITLE},
                     {"link", LINK},
                     {"pubDate", PUB_DATE},
                     {"description", DESCRIPTION}}};
                for (const auto& [local, field] : PLAIN)
                    if (named(name, local)) read_into(&item_.text[field], &item_.seen[field]);
                if (named(name, "enclosure") && !item_.enclosure_seen) {
                    item_.enclosure_seen = true;
                    item_.enclosure_url = url_of(own_attributes, attributes);
                }
            } else if (in_namespace(uri, RSS_CONTENT_NS)) {
                if (named(name, "encoded")) read_into(&item_.text[ENCODED], &item_.seen[ENCODED]);
            } else if (in_namespace(uri, ITUNES_NS)) {
                if (named(name, "summary"))
                    read_into(&item_.text[SUMMARY], &item_.seen[SUMMARY]);
                else if (named(name, "duration"))
                    read_into(&item_.text[DURATION], &item_.seen[DURATION]);
            } else if (in_namespace(uri, MEDIA_RSS_NS) && named(name, "content") &&
                       !item_.media_seen) {
                item_.media_seen = true;
                item_.media_url = url_of(own_attributes, attributes);
            }
        }
    }

    void closed() {
        if (target_ && depth_ == target_depth_) target_ = nullptr;
        if (depth_ == 3 && in_item_) {
            in_item_ = false;
            if (on_item) on_item(item_);
        } else if (depth_ == 2) {
            in_channel_ = false;
        }
        --depth_;
    }

    static std::string url_of(int own_attributes, const xmlChar** attributes) {
        for (int i = 0; i < own_attributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            if (!a[2] && named(a[0], "url")) return attribute_text(a[3], a[4]);
        }
        return {};
    }

    xmlSAXHandler sax_{};
    xmlParserCtxtPtr ctxt_ = nullptr;
    std::function<std::size_t(char*, std::size_t)> source_;
    std::string head_;  // the body's start, read ahead
    std::size_t head_at_ = 0;
    bool head_taken_ = false;
    std::size_t received_ = 0;
    std::string failure_;
    int depth_ = 0;
    bool seen_root_ = false;
    bool in_channel_ = false;
    bool in_item_ = false;
    std::array<bool, 3> channel_seen_{};
    ItemTexts item_;
    std::string* target_ = nullptr;
    int target_depth_ = 0;
    bool target_closed_ = false;
};

// The kept copy of a text: trimmed, and no larger than it needs (feeds are held whole).
std::string kept(std::string_view text) { return std::string(base::trim_view(text)); }

std::string fitted(std::string text) {
    if (text.capacity() > text.size() + text.size() / 8 + 32) text.shrink_to_fit();
    return text;
}

// Text without a tag bracket, a reference or a line feed is already plain (and trimmed):
// strip_html would hand it back unchanged, so it is not walked again.
std::string plain_text(std::string_view text) {
    // Notes run to megabytes: one vectorised pass for each mark beats a loop over the bytes.
    if (text.empty()) return {};
    for (const char mark : {'<', '>', '&', '\n'})
        if (std::memchr(text.data(), mark, text.size())) return fitted(strip_html(text));
    return std::string(text);
}

// A body made UTF-8 as it comes: a byte-order mark at its start skipped, invalid bytes as
// U+FFFD (as base::sanitize_utf8 gives for the whole), a sequence cut at a piece's end held for
// the next.
class Utf8Pieces {
  public:
    explicit Utf8Pieces(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {}

    bool add(std::string_view bytes) {
        if (held_.empty() && bom_checked_) return pass(bytes, false);
        held_.append(bytes);
        const std::string joined = std::move(held_);
        held_.clear();
        return pass(joined, false);
    }
    bool end() { return pass(std::exchange(held_, {}), true); }

  private:
    bool pass(std::string_view bytes, bool last) {
        if (!bom_checked_) {
            static constexpr std::string_view BOM = "\xEF\xBB\xBF";
            if (!last && bytes.size() < BOM.size() && BOM.substr(0, bytes.size()) == bytes) {
                held_.assign(bytes);
                return true;
            }
            bom_checked_ = true;
            if (bytes.substr(0, BOM.size()) == BOM) bytes.remove_prefix(BOM.size());
        }
        std::size_t cut = bytes.size();
        for (std::size_t back = 1; !last && back <= 3 && back <= bytes.size(); ++back) {
            const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if (b < 0xC0) continue;
            const std::size_t wanted = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (wanted > back) cut = bytes.size() - back;
            break;
        }
        const std::string_view whole = bytes.substr(0, cut);
        const std::string_view rest = bytes.substr(cut);
        const bool going =
            whole.empty() ||
            (base::is_valid_utf8(whole) ? sink_(whole) : sink_(base::sanitize_utf8(whole)));
        held_.assign(rest);
        return going;
    }

    std::function<bool(std::string_view)> sink_;
    std::string held_;
    bool bom_checked_ = false;
};

// The download's bytes on their way to the reader's thread: a little at a time, so the body is
// never held whole.
class BodyPipe {
  public:
    // False once the reader has stopped.
    bool put(std::string_view bytes) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ < MAX_HELD || closed_; });
        if (closed_) return false;
        pieces_.emplace_back(bytes);
        held_ += bytes.size();
        changed_.notify_all();
        return true;
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // The reader stops taking: the download ends at its next piece.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Fills `buffer` whole unless the body ends first: libxml2 takes a short read for the end of
    // what it can look ahead at, and a tag cut there for a broken one.
    std::size_t take(char* buffer, std::size_t room) {
        std::unique_lock lock(mutex_);
        std::size_t n = 0;
        while (n < room) {
            changed_.wait(lock, [&] { return !pieces_.empty() || ended_; });
            if (pieces_.empty()) break;
            std::string& front = pieces_.front();
            const std::size_t part = std::min(room - n, front.size() - offset_);
            std::memcpy(buffer + n, front.data() + offset_, part);
            n += part;
            offset_ += part;
            if (offset_ == front.size()) {
                held_ -= front.size();
                pieces_.pop_front();
                offset_ = 0;
                changed_.notify_all();
            }
        }
        return n;
    }

  private:
    static constexpr std::size_t MAX_HELD = 1024 * 1024;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    std::size_t offset_ = 0;
    std::size_t held_ = 0;
    bool ended_ = false;
    bool closed_ = false;
};

// Reads the feed at `url` into `reader` as it arrives, the download on a thread of its own;
// network and HTTP failures reach the caller before what the reader made of a cut body.
void download_feed(const std::string& url, int timeout, FeedReader& reader) {
    BodyPipe pipe;
    std::exception_ptr failed;
    std::thread download([&] {
        try {
            base::HttpRequest r;
            r.url = url;
            r.headers = {{"User-Agent", HTTP_USER_AGENT}};
            r.max_bytes = MAX_OUTSIDE_XML_BYTES;  // refused at once when the length says so
            long status = 0;
            std::string error_body;
            bool reader_stopped = false;
            Utf8Pieces text([&](std::string_view piece) {
                if (pipe.put(piece)) return true;
                reader_stopped = true;
                return false;
            });
            r.on_headers = [&](long s, const auto&) { status = s; };
            r.on_body = [&](std::string_view chunk) {
                if (status < 400) return text.add(chunk);
                error_body.append(chunk);
                return true;
            };
            try {
                open_url(r, timeout);
                text.end();
            } catch (const HttpStatusError& e) {
                throw HttpStatusError(e.status, e.url, std::move(error_body));
            } catch (const base::HttpError&) {
                if (!reader_stopped) throw;
            }
        } catch (...) {
            failed = std::current_exception();
        }
        pipe.end();
    });
    std::exception_ptr unread;
    try {
        reader.read([&](char* buffer, std::size_t room) { return pipe.take(buffer, room); });
    } catch (...) {
        unread = std::current_exception();
    }
    pipe.close();
    download.join();
    if (failed) std::rethrow_exception(failed);
    if (unread) std::rethrow_exception(unread);
}

struct EpisodeCollector {
    const PodcastFeed& feed;
    std::string wanted;
    std::vector<PodcastEpisode> episodes;

    void take(ItemTexts& item) {
        auto& t = item.text;
        std::string_view raw_title = base::trim_view(t[TITLE]);
        if (raw_title.empty()) raw_title = "Unknown episode";
        std::string audio = kept(item.enclosure_url);
        if (audio.empty()) audio = kept(item.media_url);
        // The first notes that are not empty, trimmed where they lie: the item is ours to take
        // apart, so its buffer becomes the episode's instead of a copy of megabytes.
        std::string notes;
        for (const Field field : {ENCODED, DESCRIPTION, SUMMARY}) {
            const std::string_view trimmed = base::trim_view(t[field]);
            if (trimmed.empty()) continue;
            std::string& text = t[field];
            const std::size_t from = std::size_t(trimmed.data() - text.data());
            text.erase(from + trimmed.size());
            text.erase(0, from);
            notes = fitted(std::move(text));
            break;
        }
        const bool has_audio = base::is_web_address(audio);
        if (!has_audio && wanted.empty()) return;
        std::string plain_notes = plain_text(notes);
        if (!wanted.empty() && casefold(raw_title).find(wanted) == std::string::npos &&
            casefold(plain_notes).find(wanted) == std::string::npos)
            return;
        if (!has_audio) return;
        PodcastEpisode e;
        e.title = plain_text(raw_title);
        e.audio_url = std::move(audio);
        e.pub_date = format_pub_date(kept(t[PUB_DATE]));
        e.description = std::move(plain_notes);
        e.html_description = std::move(notes);
        e.page_url = kept(t[LINK]);
        e.duration_ms = parse_podcast_duration_ms(kept(t[DURATION]));
        episodes.push_back(std::move(e));
    }

    std::pair<std::string, std::vector<PodcastEpisode>> result(const FeedReader& reader) {
        std::string podcast_title = kept(reader.channel_title);
        if (podcast_title.empty()) podcast_title = feed.title;
        for (auto& e : episodes) e.podcast_title = podcast_title;
        episodes.shrink_to_fit();
        return {std::move(podcast_title), std::move(episodes)};
    }
};

// Items made into episodes on a thread of their own while the parse goes on: taking the notes'
// markup off costs about as much as parsing them. Items wait in order, a little at a time.
class BesideTheParse {
  public:
    explicit BesideTheParse(std::function<void(ItemTexts&)> take)
        : take_(std::move(take)), worker_([this] { run(); }) {}
    BesideTheParse(const BesideTheParse&) = delete;
    BesideTheParse& operator=(const BesideTheParse&) = delete;
    // Left before finish() (the read failed): what waits is dropped.
    ~BesideTheParse() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            ended_ = dropped_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    // Takes the item's texts (the reader clears the item when its next one opens).
    void put(ItemTexts& item) {
        const std::size_t size = size_of(item);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ < MAX_HELD || waiting_.empty() || failure_; });
        if (failure_) return;  // told by finish()
        waiting_.push_back(std::move(item));
        held_ += size;
        changed_.notify_all();
    }

    // Once every item is put: waits for the last episode, or throws what taking one threw.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        worker_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    static constexpr std::size_t MAX_HELD = 1024 * 1024;

    static std::size_t size_of(const ItemTexts& item) {
        std::size_t size = item.enclosure_url.size() + item.media_url.size();
        for (const auto& t : item.text) size += t.size();
        return size;
    }

    void run() {
        for (;;) {
            ItemTexts item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !waiting_.empty() || ended_; });
                if (waiting_.empty() || dropped_) return;
                item = std::move(waiting_.front());
                waiting_.pop_front();
                held_ -= size_of(item);
            }
            changed_.notify_all();
            try {
                take_(item);
            } catch (...) {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                changed_.notify_all();
                return;
            }
        }
    }

    std::function<void(ItemTexts&)> take_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ItemTexts> waiting_;
    std::size_t held_ = 0;
    bool ended_ = false;
    bool dropped_ = false;
    std::exception_ptr failure_;
    std::thread worker_;  // last: started once the rest is made
};

struct PreviewCollector {
    PodcastPreview preview;

    void take(ItemTexts& item) {
        if (preview.episodes.size() == 5) return;
        std::string_view title = base::trim_view(item.text[TITLE]);
        std::string_view text = base::trim_view(item.text[DESCRIPTION]);
        if (text.empty()) text = base::trim_view(item.text[SUMMARY]);
        preview.episodes.emplace_back(strip_html(title.empty() ? "Unknown episode" : title),
                                      strip_html(text));
    }

    PodcastPreview result(const FeedReader& reader) {
        std::string title = kept(reader.channel_title);
        std::string description = kept(reader.channel_description);
        if (description.empty()) description = kept(reader.channel_summary);
        preview.title = strip_html(title.empty() ? "Unknown Podcast" : title);
        preview.description =
            strip_html(description.empty() ? "No description available." : description);
        return std::move(preview);
    }
};

void read_whole(std::string_view body, FeedReader& reader) {
    if (body.size() > MAX_OUTSIDE_XML_BYTES)
        throw XmlParseError("The XML document is larger than " +
                            std::to_string(MAX_OUTSIDE_XML_BYTES) + " bytes.");
    // A valid body, the usual case, is read where it lies rather than copied.
    std::string sanitized;
    if (!base::is_valid_utf8(body)) body = sanitized = base::sanitize_utf8(body);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    reader.read([&](char* buffer, std::size_t room) {
        const std::size_t n = std::min(room, body.size());
        std::memcpy(buffer, body.data(), n);
        body.remove_prefix(n);
        return n;
    });
}

}  // namespace

std::string child_text(const xmlNode* element, std::string_view name, std::string_view ns) {
    return base::trim_owned(xml_text(xml_first_child(element, name, ns)));
}

std::pair<std::string, std::vector<PodcastEpisode>> parse_podcast_episodes(std::string_view body,
                                                                           const PodcastFeed& feed,
                                                                           std::string_view query) {
    FeedReader reader;
    EpisodeCollector collector{feed, casefold(base::trim(query)), {}};
    BesideTheParse episodes([&](ItemTexts& item) { collector.take(item); });
    reader.on_item = [&](ItemTexts& item) { episodes.put(item); };
    read_whole(body, reader);
    episodes.finish();
    return collector.result(reader);
}

PodcastPreview parse_podcast_preview(std::string_view body) {
    FeedReader reader;
    PreviewCollector collector;
    reader.on_item = [&](ItemTexts& item) { collector.take(item); };
    read_whole(body, reader);
    return collector.result(reader);
}

std::pair<std::string, std::vector<PodcastEpisode>> fetch_podcast_episodes(const PodcastFeed& feed,
                                                                           std::string_view query) {
    FeedReader reader;
    EpisodeCollector collector{feed, casefold(base::trim(query)), {}};
    BesideTheParse episodes([&](ItemTexts& item) { collector.take(item); });
    reader.on_item = [&](ItemTexts& item) { episodes.put(item); };
    download_feed(feed.url, 25, reader);
    episodes.finish();
    return collector.result(reader);
}

PodcastPreview fetch_podcast_preview(const std::string& feed_url) {
    FeedReader reader;
    PreviewCollector collector;
    reader.on_item = [&](ItemTexts& item) { collector.take(item); };
    download_feed(feed_url, 20, reader);
    return collector.result(reader);
}

}  // namespace quilmo::media
