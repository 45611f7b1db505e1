#include "base/http.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::base {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const HttpRequest& req;
    HttpResponse resp;
    size_t received = 0;
    bool over_cap = false;
    bool cancelled = false;
    int fd = -1;  // temporary download file
    int write_errno = 0;
    CURL* handle = nullptr;

    bool headers_told = false;

    bool sink(const char* data, size_t n) {
        if (req.on_body) {
            if (!headers_told) {
                headers_told = true;
                long status = 0;
                if (handle) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
                if (req.on_headers) req.on_headers(status, resp.headers);
            }
            if (!req.on_body(std::string_view(data, n))) {
                cancelled = true;
                return false;
            }
            return true;
        }
        if (req.max_bytes && received + n > req.max_bytes) {
            over_cap = true;
            if (!req.keep_first_bytes) return false;
            n = req.max_bytes - received;  // the rest is not read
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
};

size_t on_body(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    return t->sink(data, n) ? n : 0;
}

size_t on_header(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    std::string_view line(data, n);
    // Each answer in a redirect chain starts with a status line: keep the last.
    if (line.substr(0, 5) == "HTTP/") {
        t->resp.headers.clear();
        return n;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->resp.headers.emplace_back(std::string(trim_view(line.substr(0, colon))),
                                     std::string(trim_view(line.substr(colon + 1))));
    }
    return n;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const auto n = t->req.read_body(buffer, size * count);
    if (!n) {
        t->cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    return *n;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->req.progress) return 0;
    if (!t->req.progress(size_t(dlnow))) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

struct CurlHandle {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        if (h) curl_easy_cleanup(h);
    }
};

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

void remove_temp(int& fd, std::string& path) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
}

}  // namespace

HttpResponse http_request(const HttpRequest& req) {
    global_init();
    CurlHandle c;
    if (!c.h)
        throw HttpError(HttpErrorKind::network, CURLE_FAILED_INIT,
                        "Could not start an HTTP request.");
    CURL* h = c.h;
    Transfer t{req, {}};
    t.handle = h;
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    const char* protocols = req.https_only ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(req.max_redirects));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, req.connect_timeout_s);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, req.timeout_s);
    if (req.low_speed_time_s > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, req.low_speed_time_s);
    }
    // Refuses early on a large Content-Length; a HEAD answer's length is not a body.
    if (req.max_bytes && !req.keep_first_bytes && req.method != "HEAD")
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req.max_bytes));
    if (!req.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, req.user_agent.c_str());
    if (!req.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, req.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, req.verify_peer ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, req.verify_peer ? 2L : 0L);

    if (req.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.method == "POST" && req.read_body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.read_body_size));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 262144L);
        // The body goes at once, not after a 100 Continue the server may never send.
        c.headers = curl_slist_append(c.headers, "Expect:");
    } else if (req.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    } else if (req.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (!req.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        }
    }
    for (const auto& [name, value] : req.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        c.headers = curl_slist_append(c.headers, line.c_str());
    }
    if (c.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, c.headers);

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if (req.progress) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }

    std::string temp;
    if (!req.download_to.empty()) {
        fs::path dir = req.download_to.parent_path();
        if (dir.empty()) dir = ".";
        temp = (dir / ("." + req.download_to.filename().string() + ".part-XXXXXX")).string();
        t.fd = ::mkstemp(temp.data());
        if (t.fd < 0) {
            int err = errno;
            throw HttpError(
                HttpErrorKind::network, CURLE_WRITE_ERROR,
                "Could not write \"" + req.download_to.string() + "\": " + std::strerror(err));
        }
    }

    CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.resp.status);
    if (char* url = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        t.resp.effective_url = url;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &t.resp.redirect_count);
    // An answer without a body still tells its headers to a streaming caller.
    if (code == CURLE_OK && req.on_body && !t.headers_told && req.on_headers)
        req.on_headers(t.resp.status, t.resp.headers);
    // The body was cut at the cap on purpose: the answer so far is the result.
    if (code == CURLE_WRITE_ERROR && t.over_cap && req.keep_first_bytes && !t.write_errno)
        code = CURLE_OK;

    if (code != CURLE_OK) {
        remove_temp(t.fd, temp);
        if (t.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
            throw HttpError(HttpErrorKind::size_cap, CURLE_FILESIZE_EXCEEDED,
                            "The answer from " + req.url + " is larger than " +
                                std::to_string(req.max_bytes) + " bytes.");
        }
        if (t.write_errno) {
            throw HttpError(HttpErrorKind::network, code,
                            "Could not write \"" + req.download_to.string() +
                                "\": " + std::strerror(t.write_errno));
        }
        HttpErrorKind kind = t.cancelled ? HttpErrorKind::cancelled : kind_of(code);
        std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(code);
        long request_bytes = 0;
        curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_bytes);
        throw HttpError(kind, code, detail, request_bytes > 0);
    }

    if (t.fd >= 0) {
        bool ok = t.resp.status >= 200 && t.resp.status < 300;
        int err = 0;
        if (ok && ::fsync(t.fd) != 0) err = errno;
        if (::close(t.fd) != 0 && !err) err = errno;
        t.fd = -1;
        if (ok && !err && ::rename(temp.c_str(), req.download_to.c_str()) != 0) err = errno;
        if (!ok || err) {
            // An error page never replaces the target; the caller gets it as the body.
            if (!ok) {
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
    return std::move(t.resp);
}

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
