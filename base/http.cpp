/*
 * Performs one HTTP request per call through libcurl, which is opened on first need, and puts
 * answers and failures into short sentences for people. http_request sets up an easy handle and a
 * Transfer, and curl's callbacks pass headers and body through that Transfer to memory, a
 * temporary file or the caller's function. A callback can only tell curl to stop, so it leaves the
 * reason in Transfer, where http_request reads it afterwards to choose between a result and an
 * HttpError. curl_library must have returned non-null before curl() is used. The text helpers work
 * on finished responses and strip JSON or markup down to readable words.
 */
#include "base/http.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/html.h"
#include "base/json.h"
#include "base/text.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace quilmo::base {

namespace {

// libcurl and what it brings (TLS, HTTP/2, SSH, LDAP) cost each start about 17 ms
// and 3 MiB, and most programs reach no network at start: the library is opened at
// the first request, and what is used of it taken by name.
struct Curl {
    // A pointer added here also needs its take line in curl_library. Without one it stays null,
    // and the check for a whole library does not notice.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    // Variadic, and called through a pointer, so nothing converts or checks the value: each option
    // must get exactly the type curl reads, a long (hence the L suffixes), a curl_off_t or a
    // pointer.
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_timeout) multi_timeout = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

constexpr const char* CURL_LIBRARY = "libcurl.so.4";  // libcurl4's soname

// The library once opened and initialised, or null when it is not there.
const Curl* curl_library() {
    // A function-local static runs its initialiser once, even when several threads arrive
    // together. A failure is kept as well: once null, the answer stays null until the process
    // ends.
    static const Curl* const loaded = []() -> const Curl* {
        // The handle is never closed, because the pointers taken below must stay valid for the
        // rest of the process. RTLD_LOCAL keeps curl's symbols out of the lookup of other
        // libraries.
        void* library = ::dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Curl c;
        bool whole = true;
        // Casts each symbol to the type of the member it fills. One missing name clears whole for
        // good, so a library that lacks a function used here counts as absent and is not half
        // used.
        auto take = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
            whole = whole && fn;
        };
        take(c.global_init, "curl_global_init");
        take(c.easy_init, "curl_easy_init");
        take(c.easy_cleanup, "curl_easy_cleanup");
        take(c.easy_setopt, "curl_easy_setopt");
        take(c.easy_getinfo, "curl_easy_getinfo");
        take(c.easy_perform, "curl_easy_perform");
        take(c.easy_strerror, "curl_easy_strerror");
        take(c.multi_init, "curl_multi_init");
        take(c.multi_cleanup, "curl_multi_cleanup");
        take(c.multi_add_handle, "curl_multi_add_handle");
        take(c.multi_remove_handle, "curl_multi_remove_handle");
        take(c.multi_perform, "curl_multi_perform");
        take(c.multi_info_read, "curl_multi_info_read");
        take(c.multi_timeout, "curl_multi_timeout");
        take(c.multi_poll, "curl_multi_poll");
        take(c.slist_append, "curl_slist_append");
        take(c.slist_free_all, "curl_slist_free_all");
        // The order matters: global_init may itself be null, and is called only when every name
        // was found.
        if (!whole || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &c;
    }();
    return loaded;
}

// Only once http_request has found the library.
const Curl& curl() { return *curl_library(); }

// The state of one request, handed to the curl callbacks as their user pointer. It lives on
// http_request's stack and refers to the caller's request, so neither may go away before the
// transfer ends.
struct Transfer {
    const HttpRequest& req;
    HttpResponse resp;
    size_t cap = 0;  // the request's, or the default for a body kept in memory
    // Bytes counted against the cap for a body kept in memory or in a file. For a streaming caller
    // only the bytes of an error answer are counted.
    size_t received = 0;
    // This flag and the ones after it record why a callback stopped the transfer, since curl
    // reports a stop from the body callback as the same CURLE_WRITE_ERROR whatever the cause.
    bool over_cap = false;
    bool cancelled = false;
    // An error answer's body is only ever a sentence: its first bytes are enough.
    int error_answer = -1;  // unknown until the first bytes
    bool error_cut = false;
    int fd = -1;  // temporary download file
    // The errno of a failed write to the download file, kept at once because later calls may
    // overwrite errno before http_request reports it. Zero means no write failed.
    int write_errno = 0;
    CURL* handle = nullptr;

    bool headers_told = false;

    // Asks curl for the code of the latest answer, which is known by the time body bytes arrive.
    // Gives 0 without a handle or before any status line.
    long status_now() const {
        long status = 0;
        if (handle) curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    // Takes one piece of the body and returns false to stop the transfer. The first piece settles
    // whether this is an error answer (400 and above). Those go to sink_error under their own
    // limit, and others go to the streaming caller, to memory or to the file.
    bool sink(const char* data, size_t n) {
        if (error_answer < 0) error_answer = status_now() >= 400 ? 1 : 0;
        if (error_answer == 1) {
            // Bytes already passed on are counted in received for a streaming caller, but by the
            // body's own length otherwise. With 10 bytes of room and a piece of 50, the first 10
            // are passed on and the transfer stops with error_cut set.
            size_t kept = req.on_body ? received : resp.body.size();
            size_t room = HTTP_ERROR_BODY_LIMIT > kept ? HTTP_ERROR_BODY_LIMIT - kept : 0;
            if (n > room) {
                error_cut = true;
                if (room) sink_error(data, room);
                return false;
            }
            return sink_error(data, n);
        }
        if (req.on_body) {
            // The headers must reach a streaming caller once and before the first body bytes. The
            // flag is shared with sink_error and with the check after the transfer, which covers
            // answers without a body.
            if (!headers_told) {
                headers_told = true;
                long status = 0;
                if (handle) curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
                if (req.on_headers) req.on_headers(status, resp.headers);
            }
            if (!req.on_body(std::string_view(data, n))) {
                cancelled = true;
                return false;
            }
            return true;
        }
        // With a cap of 100, 80 received and a piece of 50, 130 is too much. Without
        // keep_first_bytes the piece is refused whole. With it, n becomes 20 and the inner sink
        // call stores them, since 80 + 20 does not exceed 100. Both ways return false, so curl
        // stops reading. A cap of 0 means no cap.
        if (cap && received + n > cap) {
            over_cap = true;
            if (!req.keep_first_bytes) return false;
            n = cap - received;  // the rest is not read
            if (n == 0) return false;
            sink(data, n);
            return false;
        }
        received += n;
        if (fd < 0) {
            resp.body.append(data, n);
            return true;
        }
        while (n > 0) {
            // write may take fewer bytes than asked, so the loop moves on by what was taken. A
            // call interrupted by a signal is simply tried again.
            ssize_t w = ::write(fd, data, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                write_errno = errno;
                return false;
            }
            data += w;
            n -= size_t(w);
        }
        return true;
    }

    // The error body goes to memory (or to the streaming caller), never to a file.
    bool sink_error(const char* data, size_t n) {
        // A streaming caller gets the error body the same way as any other, headers first, and may
        // cancel here too.
        if (req.on_body) {
            if (!headers_told) {
                headers_told = true;
                if (req.on_headers) req.on_headers(status_now(), resp.headers);
            }
            received += n;
            if (!req.on_body(std::string_view(data, n))) {
                cancelled = true;
                return false;
            }
            return true;
        }
        resp.body.append(data, n);
        return true;
    }
};

// curl takes a return value other than the number of bytes offered as a failed write and ends the
// transfer with CURLE_WRITE_ERROR. Returning 0 is how sink's false reaches it.
size_t on_body(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    return t->sink(data, n) ? n : 0;
}

// curl calls this once for each complete header line, line ending included, which trim_view takes
// off. Headers keep their order and their duplicates.
size_t on_header(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    std::string_view line(data, n);
    // Each answer in a redirect chain starts with a status line: keep the last.
    if (line.substr(0, 5) == "HTTP/") {
        t->resp.headers.clear();
        t->resp.reason.clear();
        // "HTTP/1.1 404 Not Found": HTTP/2 sends no reason phrase.
        size_t code = line.find(' ');
        // In the example the first space is at 8 and the second at 12, so the reason starts at 13.
        // Without a second space the reason stays empty.
        size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        if (reason != std::string_view::npos)
            t->resp.reason = sanitize_utf8(trim_view(line.substr(reason + 1)));
        return n;
    }
    // The blank line that ends the headers has no colon and is passed over. Only the first colon
    // splits, so a value may contain more of them.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->resp.headers.emplace_back(std::string(trim_view(line.substr(0, colon))),
                                     std::string(trim_view(line.substr(colon + 1))));
    }
    return n;
}

// Fills curl's buffer from the caller's read_body. A missing result cancels the request, while 0
// tells curl that the upload has ended.
size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const auto n = t->req.read_body(buffer, size * count);
    if (!n) {
        t->cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    return *n;
}

// Reports the bytes downloaded so far. A nonzero return makes curl end the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->req.progress) return 0;
    if (!t->req.progress(size_t(dlnow))) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// The transfer with nothing to wake it but its socket, curl's own timers and a
// silence of `stall_s` seconds (then CURLE_OPERATION_TIMEDOUT, as curl's check).
CURLcode perform_waiting_on_socket(CURL* h, long stall_s) {
    CURLM* multi = curl().multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl().multi_add_handle(multi, h) != CURLM_OK) {
        curl().multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    using Clock = std::chrono::steady_clock;
    const auto stall = std::chrono::seconds(stall_s);
    auto heard = Clock::now();
    // No real count is -1, so the first round always registers as news and starts the silence from
    // there.
    curl_off_t seen = -1;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl().multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        // Nothing runs any more, so the outcome waits in the message queue. CURLE_GOT_NOTHING
        // stands only if no finished message for this handle is found.
        if (!running) {
            int left = 0;
            result = CURLE_GOT_NOTHING;
            while (CURLMsg* msg = curl().multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
            break;
        }
        curl_off_t body = 0;
        long header = 0;
        curl().easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &body);
        curl().easy_getinfo(h, CURLINFO_HEADER_SIZE, &header);
        const auto now = Clock::now();
        // Header bytes count along with body bytes, so an answer that has sent only headers is not
        // taken for silent. Any change in the sum restarts the silence.
        if (body + header != seen) {
            seen = body + header;
            heard = now;
        }
        const auto quiet = now - heard;
        if (quiet >= stall) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // The wait ends at the stall bound or at curl's next timer, whichever is sooner. With a
        // stall of 60 s and 12.3 s of quiet it is 47700 ms, or 200 ms if curl asks for that; -1
        // from curl means it has no timer. Rounding up keeps a remainder of 0.4 ms from becoming a
        // wait of 0 and spinning.
        long wait_ms = long(std::chrono::ceil<std::chrono::milliseconds>(stall - quiet).count());
        if (long curl_ms = -1; curl().multi_timeout(multi, &curl_ms) == CURLM_OK && curl_ms >= 0)
            wait_ms = std::min(wait_ms, curl_ms);
        if (curl().multi_poll(multi, nullptr, 0, int(wait_ms), nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    // The easy handle has to leave the multi handle before that is cleaned up. The caller still
    // owns it and asks it for status and address afterwards.
    curl().multi_remove_handle(multi, h);
    curl().multi_cleanup(multi);
    return result;
}

// Owns the easy handle and the header list until http_request returns or throws. curl does not
// copy the list, so it has to outlive the transfer. Making one already calls curl(), so the
// library must have been found before.
struct CurlHandle {
    CURL* h = curl().easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl().slist_free_all(headers);
        if (h) curl().easy_cleanup(h);
    }
};

// Sorts curl's codes into the kinds a caller can act on. Only failed certificate checks count as
// tls_verify; a handshake that fails otherwise (CURLE_SSL_CONNECT_ERROR) is a network error.
HttpErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::timeout;
        case CURLE_PEER_FAILED_VERIFICATION:  // also CURLE_SSL_CACERT
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return HttpErrorKind::tls_verify;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpErrorKind::size_cap;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpErrorKind::cancelled;
        default:
            return HttpErrorKind::network;
    }
}

// Leaves fd at -1 and the path empty, so a second call, or a call when no file was made, does
// nothing.
void remove_temp(int& fd, std::string& path) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
}

// Whole mebibytes lose their decimal and others keep one, cut and not rounded: 2097152 gives "2
// MB", and 1572864 times 10 shifted by 20 is 15, so "1.5 MB". Below that, 1536 gives "1 KB".
std::string size_words(size_t bytes) {
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (size_t(1) << 20))
        return std::to_string((bytes * 10 >> 20) / 10) + "." +
               std::to_string((bytes * 10 >> 20) % 10) + " MB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

// The user's words for a failed transfer; the transfer's own text is the detail.
std::string transfer_sentence(CURLcode code, const std::string& host, const HttpRequest& req,
                              const std::string& redirect_host, long redirects) {
    const std::string at = "the service at " + host;
    switch (code) {
        // In this sentence and the next the name lookup failed, so they speak of a server and not
        // of a service that was reached.
        case CURLE_COULDNT_RESOLVE_HOST:
            return "The server " + host + " could not be found.";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "The proxy server could not be found.";
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to " + at + ".";
        case CURLE_OPERATION_TIMEDOUT:
            return "There was no answer from " + at + " in time.";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return "The secure connection to " + at + " could not be verified.";
        case CURLE_SSL_CONNECT_ERROR:
            return "A secure connection to " + at + " could not be made.";
        case CURLE_SEND_FAIL_REWIND:
            return "The service at " + host + " redirected the upload to " +
                   (redirect_host.empty() ? std::string("another address") : redirect_host) +
                   ", and an upload cannot be sent again to follow a redirect. Nothing was "
                   "uploaded there.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "The service at " + host + " redirected more than " +
                   std::to_string(req.max_redirects) + " times.";
        // curl gives this code for several causes, told apart here in order: a redirect to a
        // scheme not allowed, then an allowed address whose answer was not HTTP, then an address
        // refused before it was asked.
        case CURLE_UNSUPPORTED_PROTOCOL:
            if (redirects > 0 || !redirect_host.empty())
                return "The service at " + host +
                       " redirected to an address that this program does not follow.";
            // An address this program may ask whose answer was not HTTP (curl names
            // both the same).
            if (req.https_only ? istarts_with(req.url, "https://")
                               : is_web_address_any_case(req.url))
                return "The service at " + host + " did not answer in HTTP.";
            return req.https_only
                       ? "Only secure (https) addresses are used here: " + host + " was not asked."
                       : "Only web (http and https) addresses can be asked.";
        case CURLE_URL_MALFORMAT:
            return "The address of the service is not a valid web address.";
        case CURLE_GOT_NOTHING:
            return "The service at " + host + " closed the connection without answering.";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
            return "The connection to " + at + " broke off before the answer was complete.";
        case CURLE_SEND_ERROR:
            return "The connection to " + at + " broke off while sending.";
        default:
            return "The request to " + at + " failed.";
    }
}

}  // namespace

// Gives the host for messages, with its port but without user name and password:
// user:pw@host:8443/a becomes host:8443. Without a scheme the search starts at the beginning.
std::string url_host(std::string_view url) {
    size_t start = url.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? end : end - start);
    // The last @ is the divider, so a password that itself contains one is still removed whole.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return sanitize_utf8(authority);
}

// Returns the answer whatever its status, so a 404 is a result and not an exception. HttpError is
// thrown when the request could not be made or completed, or the file could not be written.
HttpResponse http_request(const HttpRequest& req) {
    // Has to come before CurlHandle, whose constructor already calls through the library.
    if (!curl_library())
        throw HttpError(HttpErrorKind::network, CURLE_FAILED_INIT,
                        "The service at " + url_host(req.url) +
                            " cannot be reached: the network library libcurl4 is not installed.");
    CurlHandle c;
    if (!c.h)
        throw HttpError(HttpErrorKind::network, CURLE_FAILED_INIT,
                        "Could not start an HTTP request.");
    CURL* h = c.h;
    Transfer t{req, {}};
    t.handle = h;
    // The default cap protects memory only: a download to a file or a streamed body without
    // max_bytes gets 0, which means no cap.
    t.cap = req.max_bytes
                ? req.max_bytes
                : (req.download_to.empty() && !req.on_body ? HTTP_MEMORY_LIMIT : size_t(0));
    const std::string host = url_host(req.url);
    char errbuf[CURL_ERROR_SIZE] = {};

    curl().easy_setopt(h, CURLOPT_URL, req.url.c_str());
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // The same list holds for redirects, so an https_only request cannot be led on to plain http.
    const char* protocols = req.https_only ? "https" : "http,https";
    curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.max_redirects > 0 ? 1L : 0L);
    curl().easy_setopt(h, CURLOPT_MAXREDIRS, long(req.max_redirects));
    // No call waits without end: a call without a total limit still has a stall limit.
    curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                       req.connect_timeout_s > 0 ? req.connect_timeout_s : 15L);
    curl().easy_setopt(h, CURLOPT_TIMEOUT, req.timeout_s > 0 ? req.timeout_s : 0L);
    // With no total limit and no stall limit given, 60 seconds of silence end the call. With a
    // total limit of 30 and no stall limit, stall stays 0 and only the 30 seconds count.
    long stall = req.low_speed_time_s;
    if (req.timeout_s <= 0 && stall <= 0) stall = 60;
    // A stream held open waits on its socket for the stall bound itself: curl's
    // own loop and speed check would wake its thread every second.
    const bool waits_on_socket = req.on_body && req.timeout_s <= 0 && stall > 0;
    if (stall > 0 && !waits_on_socket) {
        // Together these end the transfer when it stays below 1 byte per second for stall seconds.
        curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    }
    // Refuses early on a large Content-Length; a HEAD answer's length is not a body.
    if (t.cap && !req.keep_first_bytes && req.method != "HEAD")
        curl().easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.cap));
    if (!req.user_agent.empty()) curl().easy_setopt(h, CURLOPT_USERAGENT, req.user_agent.c_str());
    if (!req.ca_file.empty()) curl().easy_setopt(h, CURLOPT_CAINFO, req.ca_file.c_str());
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, req.verify_peer ? 1L : 0L);
    // 2 makes curl also check that the certificate was issued for the host asked; 0 turns that
    // check off along with the other.
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, req.verify_peer ? 2L : 0L);

    // Each branch chooses how curl sends the method and its body. GET needs nothing, as it is
    // curl's default.
    if (req.method == "HEAD") {
        curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.method == "POST" && req.read_body) {
        curl().easy_setopt(h, CURLOPT_POST, 1L);
        // The size is announced before any byte is read, so read_body has to supply exactly
        // read_body_size bytes.
        curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.read_body_size));
        curl().easy_setopt(h, CURLOPT_READFUNCTION, on_read);
        curl().easy_setopt(h, CURLOPT_READDATA, &t);
        curl().easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 262144L);
        // The body goes at once, not after a 100 Continue the server may never send.
        c.headers = curl().slist_append(c.headers, "Expect:");
    } else if (req.method == "POST") {
        curl().easy_setopt(h, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. curl keeps only the pointer, so
        // req.body must stay unchanged until the transfer is over.
        curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
        curl().easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    } else if (req.method != "GET") {
        // This changes only the method's name. A body is then attached as for a POST, and curl
        // sends it under the custom name.
        curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (!req.body.empty()) {
            curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
            curl().easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        }
    }
    for (const auto& [name, value] : req.headers) {
        // curl reads "name:" without a value as an order to leave that header out. A semicolon in
        // place of the colon makes it send the header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        c.headers = curl().slist_append(c.headers, line.c_str());
    }
    if (c.headers) curl().easy_setopt(h, CURLOPT_HTTPHEADER, c.headers);

    curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl().easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl().easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if (req.progress) {
        curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl().easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }

    std::string temp;
    if (!req.download_to.empty()) {
        // The temporary file lies beside its target, so the final rename stays within one file
        // system and replaces the target in one step. A bare file name has no parent path and
        // means the current directory.
        fs::path dir = req.download_to.parent_path();
        if (dir.empty()) dir = ".";
        temp = (dir / ("." + req.download_to.filename().string() + ".part-XXXXXX")).string();
        // mkstemp writes the chosen name over the X characters in temp, which is the path used
        // from here on. Since this precedes the transfer, a directory that cannot be written fails
        // before the service is asked.
        t.fd = ::mkstemp(temp.data());
        if (t.fd < 0) {
            int err = errno;
            throw HttpError(
                HttpErrorKind::network, CURLE_WRITE_ERROR,
                "Could not write \"" + req.download_to.string() + "\": " + std::strerror(err));
        }
    }

    CURLcode code = waits_on_socket ? perform_waiting_on_socket(h, stall) : curl().easy_perform(h);
    curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.resp.status);
    if (char* url = nullptr;
        curl().easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        t.resp.effective_url = url;
    curl().easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &t.resp.redirect_count);
    // An answer without a body still tells its headers to a streaming caller.
    if (code == CURLE_OK && req.on_body && !t.headers_told && req.on_headers)
        req.on_headers(t.resp.status, t.resp.headers);
    // The body was cut at the cap on purpose: the answer so far is the result.
    if (code == CURLE_WRITE_ERROR && t.over_cap && req.keep_first_bytes && !t.write_errno)
        code = CURLE_OK;
    // An error answer cut at its limit is also a result, and the caller sees its status. If the
    // streaming caller cancelled during that same piece, it stays an error.
    if (code == CURLE_WRITE_ERROR && t.error_cut && !t.cancelled) code = CURLE_OK;

    if (code != CURLE_OK) {
        // Every path in this block throws, so the partial file goes first and the target is left
        // untouched.
        remove_temp(t.fd, temp);
        std::string detail = errbuf[0] ? errbuf : curl().easy_strerror(code);
        // The flags are asked before the code, because a stop at the cap and a failed disk write
        // both arrive as CURLE_WRITE_ERROR. CURLE_FILESIZE_EXCEEDED covers the early refusal,
        // where no body byte reached sink.
        if (t.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
            HttpError error(HttpErrorKind::size_cap, CURLE_FILESIZE_EXCEEDED,
                            "The answer from the service at " + host + " was larger than " +
                                size_words(t.cap) + ", more than is taken from it.");
            error.detail = detail;
            throw error;
        }
        if (t.write_errno) {
            throw HttpError(HttpErrorKind::network, code,
                            "Could not write \"" + req.download_to.string() +
                                "\": " + std::strerror(t.write_errno));
        }
        // A caller who cancels in a body callback leaves CURLE_WRITE_ERROR, which kind_of would
        // call a network error, so the flag takes precedence.
        HttpErrorKind kind = t.cancelled ? HttpErrorKind::cancelled : kind_of(code);
        // Tells the error whether any request bytes went out before the failure, that is, whether
        // the service may have seen the request.
        long request_bytes = 0;
        curl().easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_bytes);
        std::string redirect_host;
        // This address is the redirect that curl did not follow. If there is none, a differing
        // host in the effective address shows that an earlier redirect was followed.
        if (char* next = nullptr;
            curl().easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
            redirect_host = url_host(next);
        if (redirect_host.empty() && !t.resp.effective_url.empty() &&
            url_host(t.resp.effective_url) != host)
            redirect_host = url_host(t.resp.effective_url);
        std::string said =
            kind == HttpErrorKind::cancelled
                ? std::string("The request was cancelled.")
                : transfer_sentence(code, host, req, redirect_host, t.resp.redirect_count);
        HttpError error(kind, code, said, request_bytes > 0);
        error.detail = detail;
        throw error;
    }

    if (t.fd >= 0) {
        // Only a 2xx answer may replace the target. Others skip fsync and rename, and their file
        // is removed.
        bool ok = t.resp.status >= 200 && t.resp.status < 300;
        int err = 0;
        // The data is forced to disk before the rename, so that a crash cannot leave the target's
        // name on an incomplete file. The first error is kept, and close still runs after a failed
        // fsync.
        if (ok && ::fsync(t.fd) != 0) err = errno;
        if (::close(t.fd) != 0 && !err) err = errno;
        t.fd = -1;
        if (ok && !err && ::rename(temp.c_str(), req.download_to.c_str()) != 0) err = errno;
        if (!ok || err) {
            // An error page never replaces the target; the caller gets it as the body.
            if (!ok) {
                // This matters for answers below 400 that are not 2xx, such as a redirect that is
                // not followed, whose body sink wrote to the file. From 400 on the body is already
                // in memory and the file is empty.
                FILE* f = std::fopen(temp.c_str(), "rb");
                if (f) {
                    char buf[16384];
                    size_t n;
                    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) t.resp.body.append(buf, n);
                    std::fclose(f);
                }
            }
            ::unlink(temp.c_str());
            if (err) {
                throw HttpError(
                    HttpErrorKind::network, CURLE_WRITE_ERROR,
                    "Could not write \"" + req.download_to.string() + "\": " + std::strerror(err));
            }
        }
    }
    // A member of a local is not moved on return by itself; without the move, headers and body
    // would be copied.
    return std::move(t.resp);
}

namespace {

constexpr size_t ERROR_SENTENCE_CHARS = 300;

// One pass over markup: tags, comments, scripts and styles go, entities are read.
std::string markup_text(std::string_view html) {
    std::string out;
    out.reserve(std::min(html.size(), size_t(1) << 16));
    size_t i = 0;
    auto skip_past = [&](std::string_view end) {
        size_t at = html.find(end, i);
        i = at == std::string_view::npos ? html.size() : at + end.size();
    };
    while (i < html.size()) {
        char c = html[i];
        // Entities are read only in the text between tags, after the split. A decoded < is
        // therefore kept as text and not taken for the start of a tag.
        if (c != '<') {
            size_t next = html.find('<', i);
            if (next == std::string_view::npos) next = html.size();
            out += html_unescape(html.substr(i, next - i));
            i = next;
            continue;
        }
        if (html.substr(i, 4) == "<!--") {
            i += 4;
            skip_past("-->");
            continue;
        }
        size_t close = html.find('>', i);
        // A tag that never closes ends the scan, and the rest is dropped.
        if (close == std::string_view::npos) break;
        std::string name;
        // Collects the tag's leading letters in lower case, 8 at most, enough to tell script and
        // style from longer names. An end tag starts with a slash and leaves the name empty.
        for (size_t k = i + 1; k < close && name.size() < 8; ++k) {
            char ch = html[k];
            if (!std::isalpha(static_cast<unsigned char>(ch))) break;
            name += char(std::tolower(static_cast<unsigned char>(ch)));
        }
        i = close + 1;
        if (name == "script" || name == "style") {
            // Their end tag is found case-blind within what is left.
            size_t end = i;
            // Markup inside a script means nothing, so only "</" followed by the same name ends
            // it. Without such an end, everything left is skipped.
            while (end < html.size()) {
                end = html.find("</", end);
                if (end == std::string_view::npos) break;
                if (iequals_ascii(html.substr(end + 2, name.size()), name)) break;
                end += 2;
            }
            if (end == std::string_view::npos || end >= html.size()) {
                i = html.size();
            } else {
                i = end;
                skip_past(">");
            }
        }
        // Each tag leaves a space so that words on either side stay apart: "a<br>b" gives "a b". A
        // comment leaves none.
        out += ' ';
    }
    return out;
}

// The text of the first <title> element, if any.
std::string markup_title(std::string_view html) {
    // Lower-casing ASCII keeps byte positions, so offsets found in this copy also fit html, from
    // which the title is taken in its own case. A title not closed within the first 64 KiB counts
    // as none.
    const std::string head = to_lower_ascii(html.substr(0, std::min(html.size(), size_t(1) << 16)));
    size_t open = head.find("<title");
    if (open == std::string::npos) return {};
    size_t start = head.find('>', open);
    if (start == std::string::npos) return {};
    size_t end = head.find("</title", start);
    if (end == std::string::npos) return {};
    return collapse_white_space(html_unescape(html.substr(start + 1, end - start - 1)));
}

// Needs both a leading < and a known tag within the first 512 bytes, so plain text such as "<3
// items" is not stripped as markup.
bool looks_like_markup(std::string_view text) {
    std::string_view t = trim_view(text);
    if (t.empty() || t.front() != '<') return false;
    const std::string head = to_lower_ascii(t.substr(0, 512));
    return head.find("<html") != std::string::npos || head.find("<!doctype") != std::string::npos ||
           head.find("<head") != std::string::npos || head.find("<body") != std::string::npos ||
           head.find("<title") != std::string::npos || head.find("<h1") != std::string::npos ||
           head.find("<p") != std::string::npos || head.find("<?xml") != std::string::npos;
}

// Cuts to max_chars code points, not bytes, and the dots come on top. "one two three" at 9 stops
// at byte 9 with its last space at 7, past the middle, and gives "one two...". "one twothreefour"
// has its space at 3, too early, and is cut inside the word as "one twoth...".
std::string cut_at_word(const std::string& text, size_t max_chars) {
    size_t chars = 0, i = 0, last_space = std::string::npos;
    while (i < text.size()) {
        if (chars == max_chars) break;
        if (text[i] == ' ') last_space = i;
        next_code_point(text, i);
        ++chars;
    }
    if (i >= text.size()) return text;
    size_t cut = last_space != std::string::npos && last_space > i / 2 ? last_space : i;
    std::string out = text.substr(0, cut);
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == ',' || out.back() == ';' || out.back() == ':'))
        out.pop_back();
    return out + "...";
}

}  // namespace

// Bytes are cut before the UTF-8 is cleaned, so a character split by the cut is dealt with as
// well. For markup the title comes first, and the page's text is used only when the title is
// empty.
std::string short_plain_text(std::string_view text, size_t max_chars) {
    const std::string clean =
        sanitize_utf8(text.substr(0, std::min(text.size(), HTTP_ERROR_BODY_LIMIT)));
    std::string plain;
    if (looks_like_markup(clean)) {
        plain = markup_title(clean);
        if (plain.empty()) plain = collapse_white_space(markup_text(clean));
    } else {
        plain = collapse_white_space(clean);
    }
    return cut_at_word(plain, max_chars);
}

// Looks for the service's own words: the string at error.message in JSON, then short JSON as it
// stands, then plain text or markup. {"error":{"message":"Quota exceeded"}} gives "Quota
// exceeded". When nothing is readable, the fallback or the status is used.
std::string http_error_text(const HttpResponse& response, std::string_view fallback) {
    const std::string body = sanitize_utf8(response.body);
    const std::string_view trimmed = trim_view(body);
    auto status_line = [&] {
        if (!fallback.empty()) return std::string(fallback);
        // For status 404 with the reason "Not Found" this gives "HTTP Error 404: Not Found".
        std::string line = "HTTP Error " + std::to_string(response.status);
        if (!response.reason.empty()) line += ": " + short_plain_text(response.reason, 80);
        return line;
    };
    if (trimmed.empty()) return status_line();
    if (trimmed.front() == '{' || trimmed.front() == '[') {
        nlohmann::ordered_json parsed;
        try {
            // The depth-bounded reader: a value nested without end is only an error.
            parsed = parse_json(trimmed);
        } catch (const std::exception&) {
            return status_line();
        }
        if (parsed.is_object()) {
            const auto error = parsed.find("error");
            if (error != parsed.end() && error->is_object()) {
                const auto message = error->find("message");
                if (message != error->end() && message->is_string()) {
                    const std::string said = short_plain_text(message->get<std::string>());
                    if (!said.empty()) return said;
                }
            }
        }
        // JSON without a usable message is shown whole when it is short enough. Cutting a longer
        // one would leave a broken fragment, so the status line stands in.
        if (trimmed.size() <= ERROR_SENTENCE_CHARS) return std::string(trimmed);
        return status_line();
    }
    std::string said = short_plain_text(trimmed, ERROR_SENTENCE_CHARS);
    return said.empty() ? status_line() : said;
}

std::string http_unreadable_text(const HttpResponse& response, std::string_view who) {
    // The content type comes from the service, so it is cleaned and shortened like any other
    // foreign text before it enters the sentence.
    std::string type = short_plain_text(http_header(response, "Content-Type").value_or(""), 80);
    if (type.empty()) type = "no content type";
    return "The answer from " + std::string(who) + " could not be read (status " +
           std::to_string(response.status) + ", " + type + ").";
}

// Names compare without regard to case. Of duplicate headers the first wins, and a header with an
// empty value is still found, unlike a missing one.
std::optional<std::string> http_header(const HttpResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (iequals_ascii(key, name)) return value;
    return std::nullopt;
}

bool is_web_address(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

bool is_web_address_any_case(std::string_view text) {
    return istarts_with(text, "http://") || istarts_with(text, "https://");
}

}  // namespace quilmo::base
