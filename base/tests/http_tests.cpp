/*
 * Runs http_request and the helpers around it against real servers on threads of the test process.
 * add_routes gives a server its answers, Loopback owns that server with its port and thread, and
 * the Http fixture starts a new one for each of its tests. A test builds a request, changes what
 * it is about, sends it, and looks at either the response or the HttpError. An answer that arrives
 * with an error status is a response; a transfer that breaks, is cut off or is refused is an error
 * with a kind. The error-text tests use no server at all.
 */
#include "base/http.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <httplib.h>

#include "base/tests/gate.h"
#include "base/tests/loopback_server.h"
#include "base/tests/test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::base;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

namespace {

// The length is a multiple of the 10000 bytes that /big-chunked writes at a time. Its last write
// ends exactly at the end of the string; another length would make it read past it.
const std::string BIG(200000, 'x');

// The /slow handler keeps a reference to the gate, so the gate must outlive the server.
void add_routes(httplib::Server& svr, quilmo::testing::Gate& slow_released) {
    svr.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Reply", "Yes");
        res.set_content(
            "hello " + req.get_header_value("X-Custom") + " " + req.get_header_value("User-Agent"),
            "text/plain");
    });
    svr.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + ":" + req.body, "text/plain");
    });
    // Counts down by redirects: /hop/3 leads over /hop/2 and /hop/1 to /hop/0, so /hop/n costs n
    // redirects and n + 1 requests.
    svr.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_header("X-Final", "1");
            res.set_content("arrived", "text/plain");
        } else {
            res.set_redirect("/hop/" + std::to_string(n - 1));
        }
    });
    svr.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(BIG, "application/octet-stream");
    });
    // No Content-Length: the cap must hold while the body streams.
    svr.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                             // httplib calls this again and again with the number
                                             // of bytes sent so far. Returning true only means
                                             // carry on; done() ends the body, here on the call
                                             // after the twentieth write.
                                             if (offset >= BIG.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             sink.write(BIG.data() + offset, 10000);
                                             return true;
                                         });
    });
    // Answers after the client has given up (the test opens the gate), at the latest in 10 s.
    svr.Get("/slow", [&slow_released](const httplib::Request&, httplib::Response& res) {
        slow_released.wait_for(std::chrono::seconds(10));
        res.set_content("late", "text/plain");
    });
    svr.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such thing", "text/plain");
    });
    // Hostile answers: a body without end, for a success and for an error status.
    for (int status : {200, 500}) {
        // status is captured by value in the handler, which runs long after this loop has ended.
        svr.Get("/endless/" + std::to_string(status),
                [status](const httplib::Request&, httplib::Response& res) {
                    res.status = status;
                    res.set_chunked_content_provider(
                        "application/json", [](size_t, httplib::DataSink& sink) {
                            static const std::string block(65536, '[');
                            // The result of the write is handed back, so the provider stops once
                            // the client has hung up; this body has no other end.
                            return sink.write(block.data(), block.size());
                        });
                });
    }
    svr.Get("/ten-megabytes", [](const httplib::Request&, httplib::Response& res) {
        // A valid JSON string of 10 MB: too large for the JSON limit of 8 MB, but well below the
        // default cap of 64 MB.
        res.set_content("\"" + std::string(10u << 20, 'a') + "\"", "application/json");
    });
    svr.Post("/upload", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("stored", "text/plain");
    });
}

// Holds the server through its base class, so the same code serves plain HTTP and TLS.
class Loopback {
  public:
    // The routes go in before the server starts to listen, so no request can meet a half-filled
    // table.
    explicit Loopback(std::unique_ptr<httplib::Server> svr) : svr_(std::move(svr)) {
        add_routes(*svr_, slow_released_);
        port_ = quilmo::base::testing::serve_on_loopback(*svr_, thread_);
    }
    // The order matters. Opening the gate first frees a /slow handler that would otherwise hold up
    // the shutdown for as long as 10 s. stop() then ends the listening loop, and only after that
    // can join() return. The join cannot be left out: destroying a std::thread that is still
    // joinable ends the process.
    ~Loopback() {
        slow_released_.open();
        svr_->stop();
        thread_.join();
    }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    // Declared before the server and so destroyed after it, because the server's /slow route
    // refers to the gate.
    quilmo::testing::Gate slow_released_;
    std::unique_ptr<httplib::Server> svr_;
    int port_ = 0;
    std::thread thread_;
};

class Http : public ::testing::Test {
  protected:
    // libcurl takes proxies from these variables, and a proxy set on the machine would catch the
    // requests meant for the loopback server. HTTP_PROXY in capitals is not in the list because
    // libcurl ignores that spelling.
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(v);
    }
    Loopback server{std::make_unique<httplib::Server>()};

    // The 10 s limit keeps a stuck request from hanging the run; tests about time or size set
    // their own.
    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = server.url(path);
        r.timeout_s = 10;
        return r;
    }

    // Returns the error instead of throwing it, so that a test can look at its parts. A request
    // that succeeds gives an error of kind network with curl_code -1 and the text "(no error)";
    // the code or the text tells it from a real network failure.
    static HttpError error_of(const HttpRequest& r) {
        try {
            http_request(r);
        } catch (const HttpError& e) {
            return e;
        }
        return HttpError(HttpErrorKind::network, -1, "(no error)");
    }
};

TEST_F(Http, GetSendsHeadersAndReturnsBodyAndHeaders) {
    HttpRequest r = get("/hello");
    r.headers = {{"X-Custom", "abc"}};
    r.user_agent = "QuilmoTest/1";
    HttpResponse resp = http_request(r);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "hello abc QuilmoTest/1");
    // Names are matched without regard to case: the server sent X-Reply.
    EXPECT_EQ(http_header(resp, "x-reply"), "Yes");
    EXPECT_EQ(http_header(resp, "CONTENT-TYPE"), "text/plain");
    EXPECT_FALSE(http_header(resp, "X-Absent").has_value());

    HttpRequest head = get("/big");
    head.method = "HEAD";
    head.max_bytes = 10;  // the cap is for bodies, not the announced length
    resp = http_request(head);
    EXPECT_EQ(http_header(resp, "Content-Length"), std::to_string(BIG.size()));
    // httplib answers HEAD through the GET route, so the same handler runs and its headers arrive,
    // but the body must stay empty.
    r.method = "HEAD";
    resp = http_request(r);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "");
    EXPECT_EQ(http_header(resp, "X-Reply"), "Yes");

    HttpRequest post = get("/echo");
    post.method = "POST";
    // The length is given because the body holds a NUL byte. Code that treated it as a C string
    // would send three bytes, a=1, instead of five; the echo puts POST: in front, which makes the
    // ten expected below.
    post.body = std::string("a=1\0b", 5);
    post.headers = {{"Content-Type", "application/octet-stream"}};
    EXPECT_EQ(http_request(post).body, std::string("POST:a=1\0b", 10));

    EXPECT_EQ(http_request(get("/missing")).status, 404);  // a status is not an error
}

TEST_F(Http, RequestsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            HttpRequest r = get("/hello");
            // Each thread sends its own number, so an answer handed to the wrong thread is noticed
            // and not just a lost one.
            r.headers = {{"X-Custom", std::to_string(i)}};
            // The threads only count, and the check comes after all have joined. Finding the
            // prefix at position 0 means the body starts with it.
            if (http_request(r).body.rfind("hello " + std::to_string(i) + " ", 0) == 0) ++good;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 8);
}

TEST_F(Http, FollowsRedirectsUpToTheLimit) {
    HttpRequest r = get("/hop/3");
    HttpResponse resp = http_request(r);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "arrived");
    EXPECT_EQ(resp.effective_url, server.url("/hop/0"));
    EXPECT_EQ(http_header(resp, "X-Final"), "1");
    EXPECT_FALSE(http_header(resp, "Location").has_value());  // only the last answer's headers

    // /hop/3 needs three redirects, so a limit of two fails on the last one, although each single
    // answer was good.
    r.max_redirects = 2;
    HttpError e = error_of(r);
    EXPECT_EQ(e.kind, HttpErrorKind::network);
    EXPECT_EQ(e.curl_code, 47);  // CURLE_TOO_MANY_REDIRECTS

    // Zero does not mean failing at the first redirect: the 302 itself comes back as the response,
    // with its Location for the caller to read.
    r.max_redirects = 0;
    resp = http_request(r);
    EXPECT_EQ(resp.status, 302);
    EXPECT_EQ(http_header(resp, "location"), "/hop/2");
}

TEST_F(Http, FailuresCarryTheirKind) {
    HttpRequest capped = get("/big");
    // /big announces its 200000 bytes beforehand, while /big-chunked does not, so there the cap
    // can only be noticed as the bytes come in. Both must end in the same kind.
    capped.max_bytes = 1000;
    EXPECT_EQ(error_of(capped).kind, HttpErrorKind::size_cap);
    capped.url = server.url("/big-chunked");
    EXPECT_EQ(error_of(capped).kind, HttpErrorKind::size_cap);
    capped.max_bytes = BIG.size();
    EXPECT_EQ(http_request(capped).body, BIG);  // exactly at the cap is fine

    HttpRequest cancelled = get("/big-chunked");
    // Returning false from progress stops the transfer.
    cancelled.progress = [](size_t) { return false; };
    EXPECT_EQ(error_of(cancelled).kind, HttpErrorKind::cancelled);
    size_t last = 0;
    // The number passed is the total so far and not the size of the latest piece, so the last call
    // must name the whole body.
    cancelled.progress = [&](size_t n) {
        last = n;
        return true;
    };
    http_request(cancelled);
    EXPECT_EQ(last, BIG.size());

    HttpRequest slow = get("/slow");
    slow.timeout_s = 1;
    auto start = std::chrono::steady_clock::now();
    HttpError e = error_of(slow);
    EXPECT_EQ(e.kind, HttpErrorKind::timeout) << e.what();
    // The handler would wait up to 10 s, so staying below 2.4 s shows that the client's own limit
    // of 1 s ended the request. The gate opens only when the fixture is torn down.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));

    HttpRequest refused;
    refused.url = "http://127.0.0.1:1/";
    EXPECT_EQ(error_of(refused).kind, HttpErrorKind::network);
    refused.url = "file:///etc/passwd";  // only http and https
    EXPECT_EQ(error_of(refused).kind, HttpErrorKind::network);

    HttpRequest plain = get("/hop/0");
    plain.https_only = true;                  // not even the first request goes out over http
    EXPECT_EQ(error_of(plain).curl_code, 1);  // CURLE_UNSUPPORTED_PROTOCOL
}

TEST_F(Http, DownloadWritesTheFileOnlyOnSuccess) {
    TempDir dir;
    fs::path target = dir / "file.bin";
    HttpRequest r = get("/big");
    r.download_to = target;
    HttpResponse resp = http_request(r);
    EXPECT_EQ(resp.status, 200);
    // With download_to set, the body goes to the file and is not also kept in memory.
    EXPECT_EQ(resp.body, "");
    EXPECT_EQ(read_all(target), BIG);

    // Gives the target a content that each failing download below must leave as it is.
    write_all(target, "previous");
    // Two ways to go over the cap: a length known from the headers, and a stream that is found too
    // long only under way.
    for (const char* path : {"/big", "/big-chunked"}) {
        r.url = server.url(path);
        r.max_bytes = 5000;
        EXPECT_EQ(error_of(r).kind, HttpErrorKind::size_cap);
    }
    r.url = server.url("/missing");
    r.max_bytes = 0;
    // An error page is not the file asked for, so its text goes to the response body and the
    // target keeps its content.
    resp = http_request(r);
    EXPECT_EQ(resp.status, 404);
    EXPECT_EQ(resp.body, "no such thing");
    EXPECT_EQ(read_all(target), "previous");
    size_t entries = 0;
    for (auto it = fs::directory_iterator(dir.path); it != fs::directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(entries, 1u);  // no partial or temporary file left

    r.url = server.url("/big");
    // The folder does not exist, and the request does not create it. The error has to name the
    // path, or the user could not tell what to put right.
    r.download_to = dir / "no-folder" / "file.bin";
    HttpError e = error_of(r);
    EXPECT_NE(std::string(e.what()).find("no-folder"), std::string::npos) << e.what();
}

TEST_F(Http, EveryBodyIsCappedAndTheCapIsASentence) {
    // No cap asked: a body kept in memory still ends at the default one.
    HttpRequest endless = get("/endless/200");
    // Longer than the 30 s checked below, so that the cap and not the time limit is what ends this
    // request.
    endless.timeout_s = 60;
    const auto start = std::chrono::steady_clock::now();
    HttpError e = error_of(endless);
    EXPECT_EQ(e.kind, HttpErrorKind::size_cap) << e.what();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string said = e.what();
    EXPECT_EQ(said.rfind("The answer from the service at 127.0.0.1:", 0), 0u) << said;
    EXPECT_NE(said.find(" was larger than 64 MB, more than is taken from it."), std::string::npos);

    HttpRequest json = get("/ten-megabytes");
    json.max_bytes = HTTP_JSON_LIMIT;
    e = error_of(json);
    EXPECT_EQ(e.kind, HttpErrorKind::size_cap);
    EXPECT_NE(std::string(e.what()).find("larger than 8 MB"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("/ten-megabytes"), std::string::npos);  // host alone

    // An endless error answer is its first bytes, with its status, and no failure.
    HttpRequest refused = get("/endless/500");
    refused.max_bytes = HTTP_JSON_LIMIT;
    HttpResponse resp = http_request(refused);
    // The same endless body that was an error with status 200 is a normal response here; the
    // status decides which of the two it is.
    EXPECT_EQ(resp.status, 500);
    EXPECT_EQ(resp.reason, "Internal Server Error");
    EXPECT_EQ(resp.body.size(), HTTP_ERROR_BODY_LIMIT);
    // A body of nothing but opening brackets holds no message, so the sentence is made from status
    // and reason.
    EXPECT_EQ(http_error_text(resp), "HTTP Error 500: Internal Server Error");
}

// A redirect that keeps the method would need the body a second time, but read_body hands out its
// bytes only once. The user should read which host sent the upload where, and that nothing was
// stored there.
TEST_F(Http, ACrossHostRedirectOfAnUploadIsToldAsOne) {
    httplib::Server other;
    other.Post("/upload", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("elsewhere", "text/plain");
    });
    // A second loopback address makes this another host and not just another port. The port is
    // known once bound, before the thread listens, and the check below can still leave the test
    // because no thread is running yet.
    const int other_port = other.bind_to_any_port("127.0.0.2");
    ASSERT_GT(other_port, 0);
    std::thread other_thread([&] { other.listen_after_bind(); });
    httplib::Server redirecting;
    redirecting.Post("/upload", [&](const httplib::Request&, httplib::Response& res) {
        // 307 asks for the same method and body again; after a 302, libcurl would turn the POST
        // into a GET without a body.
        res.status = 307;
        res.set_header("Location", "http://127.0.0.2:" + std::to_string(other_port) + "/upload");
    });
    std::thread redirecting_thread;
    const int port = quilmo::base::testing::serve_on_loopback(redirecting, redirecting_thread);

    const std::string file(300000, 'f');
    size_t sent = 0;
    HttpRequest upload;
    upload.method = "POST";
    upload.url = "http://127.0.0.1:" + std::to_string(port) + "/upload";
    upload.headers = {{"Content-Type", "application/octet-stream"}};
    upload.read_body_size = file.size();
    // Fills at most room bytes and returns how many; zero says the file is finished. As sent only
    // grows, there is no way back to the start.
    upload.read_body = [&](char* buffer, size_t room) -> std::optional<size_t> {
        const size_t n = std::min(room, file.size() - sent);
        file.copy(buffer, n, sent);
        sent += n;
        return n;
    };
    const HttpError e = error_of(upload);
    EXPECT_EQ(std::string(e.what()),
              "The service at 127.0.0.1:" + std::to_string(port) +
                  " redirected the upload to 127.0.0.2:" + std::to_string(other_port) +
                  ", and an upload cannot be sent again to follow a redirect. Nothing was "
                  "uploaded there.");
    // what() is the sentence for the user, while detail keeps the technical cause.
    EXPECT_NE(e.detail.find("rewind"), std::string::npos) << e.detail;
    // Each listening thread returns only after its server is stopped, and both use local objects
    // of this test, so both must be joined before it ends.
    redirecting.stop();
    redirecting_thread.join();
    other.stop();
    other_thread.join();
}

TEST(HttpErrorText, AnErrorAnswerBecomesAShortSentence) {
    auto answer = [](long status, std::string body, std::string reason = "Bad Request") {
        HttpResponse r;
        r.status = status;
        r.reason = std::move(reason);
        r.body = std::move(body);
        return r;
    };
    std::string page = "<!DOCTYPE html><html><head><style>p{color:red}</style></head><body>";
    for (int i = 0; i < 4500; ++i) page += "<p>Sorry, the gateway is having a bad day.</p>";
    page += "</body></html>";
    ASSERT_GT(page.size(), 190000u);
    // Well-formed JSON nested 100000 deep, where a message should be. Reading it by recursion
    // could use up the stack; it must lead to the plain status sentence instead.
    std::string deep =
        R"({"error": {"message": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    // What is said comes from the first source that fits: the message inside a JSON error, a short
    // body as it stands, or the title of an HTML page. With none of these it is the caller's
    // fallback, or the status with its reason when the fallback is empty. Bytes that are not valid
    // UTF-8 become the replacement character.
    const struct {
        HttpResponse response;
        std::string fallback;
        std::string said;
    } cases[] = {
        {answer(401, R"({"error": {"message": "Incorrect API key provided."}})"), "",
         "Incorrect API key provided."},
        {answer(400, R"({"detail": "odd"})"), "", R"({"detail": "odd"})"},
        {answer(502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
                "Bad Gateway"),
         "", "502 Bad Gateway"},
        {answer(503, "", "Service Unavailable"), "", "HTTP Error 503: Service Unavailable"},
        {answer(503, "  "), "HTTP Error 503", "HTTP Error 503"},
        {answer(400, deep), "", "HTTP Error 400: Bad Request"},
        {answer(400, std::string(100000, '{')), "", "HTTP Error 400: Bad Request"},
        {answer(400, "[" + std::string(2000, '1') + "]"), "", "HTTP Error 400: Bad Request"},
        {answer(400, "plain \xff words"), "", "plain \xEF\xBF\xBD words"},
    };
    // Some bodies run to 200000 characters, so a failure prints only the first 80.
    for (const auto& c : cases)
        EXPECT_EQ(http_error_text(c.response, c.fallback), c.said) << c.response.body.substr(0, 80);

    const std::string said = http_error_text(answer(500, page));
    // The page of some 207000 bytes shrinks to its opening words: tags and style rules are gone,
    // and the paragraphs are joined by single spaces.
    EXPECT_LE(said.size(), 310u);
    EXPECT_EQ(said.rfind("Sorry, the gateway is having a bad day. Sorry,", 0), 0u) << said;
    EXPECT_EQ(said.find('<'), std::string::npos);
    EXPECT_EQ(said.find("color"), std::string::npos);
    EXPECT_EQ(said.substr(said.size() - 3), "...");
    // A cut never splits a character.
    EXPECT_TRUE(is_valid_utf8(short_plain_text(std::string(400, '\xC3'), 10)));
    // The first 201 characters are the 200 x and the space. The space at the cut is dropped and
    // the dots are added on top, so the result is 203 long and the limit counts the text without
    // the dots.
    EXPECT_EQ(short_plain_text(std::string(200, 'x') + " \xC3\xA9\xC3\xA9", 201),
              std::string(200, 'x') + "...");
}

TEST(Https, VerifiesThePeerAgainstTheGivenAuthority) {
    TempDir dir;
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // Needs the openssl program. The address stands in subjectAltName because the URL names the
    // server by IP address, and that must match the certificate as well.
    ASSERT_EQ(
        quilmo::base::testing::run_shell(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout " + key + " -out " + cert +
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1"),
        0);
    // The files must exist by now, since the server loads them as it is built.
    Loopback server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));

    HttpRequest r;
    r.url = server.url("/hello", "https");
    r.headers = {{"X-Custom", "tls"}};
    // No authority known to the client has signed this certificate, so the request must fail, and
    // with its own kind rather than as a general network error.
    try {
        http_request(r);
        ADD_FAILURE() << "self-signed certificate accepted";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind, HttpErrorKind::tls_verify) << e.what();
    }

    // A self-signed certificate is its own issuer, so naming it as the authority is enough for the
    // same request to pass.
    r.ca_file = cert;
    EXPECT_EQ(http_request(r).body.rfind("hello tls", 0), 0u);

    // Cleared so that the success below can only come from switching verification off.
    r.ca_file.clear();
    r.verify_peer = false;
    EXPECT_EQ(http_request(r).status, 200);
}

}  // namespace
