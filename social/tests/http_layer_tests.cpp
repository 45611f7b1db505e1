// The HTTP layer against loopback servers: redirects it drives itself, the
// wording of failures and the retry rules.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "base/tests/loopback_server.h"
#include "social/core/http_layer.h"
#include "social/tests/network_test_support.h"
#include "social/tests/raw_http_server.h"
#include "social/tests/social_test_env.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;

namespace {

// A plain or TLS server on loopback with the handlers the test gives it.
struct Server {
    // The TLS server is converted to a pointer to the base class, because both branches of the
    // choice must have one type. The test certificate is used just for TLS.
    explicit Server(bool tls = false)
        : server(tls ? std::unique_ptr<httplib::Server>(std::make_unique<httplib::SSLServer>(
                           test_certificate().cert.c_str(), test_certificate().key.c_str()))
                     : std::make_unique<httplib::Server>()),
          tls(tls) {}
    // stop comes before join, as the thread would otherwise go on listening and join would not
    // return. The thread is not joinable when the server was not started, or when a test has
    // already joined it.
    ~Server() {
        server->stop();
        if (thread.joinable()) thread.join();
    }
    // Called after the handlers are registered. It sets the port, which is 0 until then.
    void start() { port = quilmo::base::testing::serve_on_loopback(*server, thread); }
    // Gives a usable address after start; before that the port in it would be 0.
    std::string url(const std::string& path) const {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
    }
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    bool tls;
    int port = 0;
};

// A stored token is outside input: a line break in it would write headers of
// its own into every request.
TEST(SocialHttpLayer, AHeaderValueWithControlCharactersIsNeverSent) {
    Server server;
    std::vector<std::string> injected;
    int requests = 0;
    server.server->Get("/api/v1/timelines/home",
                       [&](const httplib::Request& req, httplib::Response& res) {
                           // Counts each request that gets through, so the test notices a sent
                           // token even when the extra header was not recognised.
                           ++requests;
                           if (req.has_header("X-Injected"))
                               injected.push_back(req.get_header_value("X-Injected"));
                           res.set_content("[]", "application/json");
                       });
    server.start();
    // A full line break, a bare line feed, a NUL and a DEL. The NUL case needs its length of 7,
    // because a string made from the literal alone would end at "abc".
    for (const std::string& token :
         std::vector<std::string>{"abc\r\nX-Injected: token", "abc\nX-Injected: token",
                                  std::string("abc\0def", 7), "abc\x7f"}) {
        try {
            http_json(server.url("/api/v1/timelines/home"), "GET", token);
            ADD_FAILURE() << "sent a token with a control character";
        } catch (const ValueError& refused) {
            // The wording tells the user to sign in again and does not repeat the token.
            EXPECT_STREQ(refused.what(),
                         "The sign-in stored for this account cannot be used. Sign in again.");
        }
    }
    // Zero requests shows that the refusal comes before anything is sent, not from the server's
    // answer.
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(injected.empty());
    // A clean token still goes.
    EXPECT_EQ(http_json(server.url("/api/v1/timelines/home"), "GET", "abc"), Json::array());
    EXPECT_EQ(requests, 1);
}

TEST(SocialHttpLayer, RedirectsKeepTheTokenAtHomeAndRefuseWhatTheyMustNot) {
    Server far;
    std::vector<std::string> far_authorisations;
    far.server->Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
        // A missing header reads as an empty string, so one empty entry means "asked once, without
        // a token".
        far_authorisations.push_back(req.get_header_value("Authorization"));
        res.set_content("{\"landed\": true}", "application/json");
    });
    far.start();
    Server near;
    std::vector<std::string> near_authorisations;
    // The address is built when the request comes in; the far server is already running by then.
    near.server->Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(far.url("/land"), 302);
    });
    near.server->Get("/local-hop", [&](const httplib::Request&, httplib::Response& res) {
        // A Location without scheme and host: the client has to complete it from the address it
        // asked for.
        res.set_redirect("/here", 301);
    });
    near.server->Get("/here", [&](const httplib::Request& req, httplib::Response& res) {
        near_authorisations.push_back(req.get_header_value("Authorization"));
        res.set_content("[1]", "application/json");
    });
    near.server->Post("/post307", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/here", 307);
    });
    near.server->Post("/post303", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/here", 303);
    });
    near.start();

    EXPECT_EQ(http_json(near.url("/hop"), "GET", "secret-token"), Json({{"landed", true}}));
    // The redirect was followed, but the token stayed behind because the port changed.
    EXPECT_EQ(far_authorisations, std::vector<std::string>{""});
    EXPECT_EQ(http_json(near.url("/local-hop"), "GET", "secret-token"), Json::array({1}));
    // Staying on the same server keeps the token, and it arrives once.
    EXPECT_EQ(near_authorisations, std::vector<std::string>{"Bearer secret-token"});
    // A POST answered 303 becomes a GET without body; 307 must not be followed.
    const Form form{{"a", "1"}};
    // "/here" has a handler for GET and none for POST, so this answer proves that the method was
    // changed.
    EXPECT_EQ(http_json(near.url("/post303"), "POST", "t", &form), Json::array({1}));
    try {
        http_json(near.url("/post307"), "POST", "t", &form);
        FAIL();
    } catch (const HttpStatusError& error) {
        // The redirect itself is reported as the error. Following it would mean sending the form a
        // second time to another address.
        EXPECT_EQ(error.code, 307);
    }

    // From https down to http is refused.
    Server secure(true);
    secure.server->Get("/down", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(far.url("/land"), 302);
    });
    secure.start();
    // The target is one that was reached earlier from plain http, so the refusal is due to leaving
    // https.
    EXPECT_THROW(http_json(secure.url("/down"), "GET", "t"), HttpStatusError);
    // Still the single request from the first redirect: the far server was not contacted again.
    EXPECT_EQ(far_authorisations.size(), 1u);
}

TEST(SocialHttpLayer, AnswersAndFailuresAreWordedForTheUser) {
    Server server;
    for (const int code : {401, 404, 429, 503, 418, 400, 502}) {
        // The code is captured by value, since the handler runs long after this loop has ended.
        server.server->Get("/status/" + std::to_string(code),
                           [code](const httplib::Request&, httplib::Response& res) {
                               res.status = code;
                               res.set_content("{\"error\": \"x\"}", "application/json");
                           });
    }
    server.server->Get("/empty",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.server->Get("/null", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("null", "application/json");
    });
    server.server->Get("/html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>error</html>", "text/html");
    });
    server.start();
    // 401, 404 and 429 have sentences of their own, 503 is told as a server problem, and 418 shows
    // the general sentence with its number.
    const std::pair<int, const char*> sentences[] = {
        {401, "The server says this account is not authorised. You may need to sign in again."},
        {404,
         "The server could not find that post or item. It may have been deleted, moved or "
         "unavailable from your instance."},
        {429, "The server is limiting requests at the moment. Please wait a little and try again."},
        {503, "The server is having a problem at the moment. Please try again later."},
        {418, "The server returned error 418."},
    };
    for (const auto& [code, sentence] : sentences) {
        try {
            http_json(server.url("/status/" + std::to_string(code)));
            FAIL() << code;
        } catch (const HttpStatusError& error) {
            EXPECT_EQ(error.code, code);
            // The body of a failed answer is kept with the error, for callers that need what the
            // server said.
            EXPECT_EQ(error.body, "{\"error\": \"x\"}");
            EXPECT_EQ(friendly_error_message(error), sentence) << code;
        }
    }
    // Whether another try makes sense: 400 would fail the same way again, while 502 and 429 can
    // pass with time.
    for (const auto& [code, transient] : {std::pair{400, false}, {502, true}, {429, true}}) {
        try {
            http_json(server.url("/status/" + std::to_string(code)));
            FAIL() << code;
        } catch (const HttpStatusError& error) {
            EXPECT_EQ(is_transient_send_error(error), transient) << code;
        }
    }
    // An answer without a body and a JSON null both come back as no value, so a caller cannot tell
    // them apart.
    EXPECT_EQ(http_json(server.url("/empty")), std::nullopt);
    EXPECT_EQ(http_json(server.url("/null")), std::nullopt);
    // The status is 200 here: it is the content that fails, so the error is about parsing and not
    // about the status.
    EXPECT_THROW(http_json(server.url("/html")), JsonParseError);
    try {
        http_json(server.url("/html"));
    } catch (const JsonParseError& error) {
        // A page that is no JSON is not worth another try, unlike a connection that failed.
        EXPECT_FALSE(is_transient_send_error(error));
    }

    // Once the server has stopped, nothing listens on its port and the connection is refused at
    // once. Joining here leaves the thread not joinable, which the destructor checks.
    const int closed_port = server.port;
    server.server->stop();
    server.thread.join();
    try {
        http_json("http://127.0.0.1:" + std::to_string(closed_port) + "/x");
        FAIL();
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.kind, NetworkError::Kind::unreachable);
        EXPECT_EQ(friendly_error_message(error),
                  "The server could not be reached. Please check your internet connection and "
                  "try again.");
        // An unreachable server may come back, so a failed send is tried again.
        EXPECT_TRUE(is_transient_send_error(error));
    }
    // Given just a text, the function finds the status in the words "HTTP Error 404" and uses the
    // same sentence as for the error object.
    EXPECT_EQ(friendly_error_message("Could not load lists. HTTP Error 404: Not Found"),
              "The server could not find that post or item. It may have been deleted, moved or "
              "unavailable from your instance.");
    // A text without a known status is passed on trimmed; an empty one gets a general sentence.
    EXPECT_EQ(friendly_error_message("  Plain words. "), "Plain words.");
    EXPECT_EQ(friendly_error_message(""), "An error occurred.");
}

// What a server says of itself is told as it said it, an answer past the cap
// is a failure rather than memory, and a sign-in kept from a plain-http server
// is neither "unreachable" nor worth another try.
TEST(SocialHttpLayer, HostileAnswersAreBoundedAndRefusalsWordedAsTheyAre) {
    // Blanks between brackets are a valid empty JSON array, so this answer can fail by its size
    // alone: the cap, 1024 blanks and the two brackets.
    const std::string huge(SOCIAL_ANSWER_LIMIT + 1024, ' ');
    // This server sends the status line as written, which allows reason words of one's own. The
    // blank after each path keeps "/499" from matching a longer one.
    RawHttpServer server([&](const std::string& head, const auto& send) {
        if (head.rfind("GET /499 ", 0) == 0)
            send(RawHttpServer::answer("HTTP/1.1 499 Client Closed Request", "{}"));
        else if (head.rfind("GET /503 ", 0) == 0)
            send(RawHttpServer::answer("HTTP/1.1 503 Down For Maintenance", "{}"));
        else if (head.rfind("GET /huge ", 0) == 0)
            send(RawHttpServer::answer("HTTP/1.1 200 OK", "[" + huge + "]"));
    });
    // 503 is usually "Service Unavailable"; expecting the server's own words shows that they are
    // not replaced from a table.
    for (const auto& [path, text] : {std::pair{"/499", "HTTP Error 499: Client Closed Request"},
                                     std::pair{"/503", "HTTP Error 503: Down For Maintenance"}}) {
        try {
            http_json(server.url(path));
            ADD_FAILURE() << path;
        } catch (const HttpStatusError& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
    try {
        http_json(server.url("/huge"));
        ADD_FAILURE() << "an answer past the cap was taken";
    } catch (const NetworkError& error) {
        // The limit must be named as the reason, not mistaken for a lost connection.
        EXPECT_NE(friendly_error_message(error).find("was larger than"), std::string::npos)
            << friendly_error_message(error);
    }

    const int before = server.requests();
    for (const std::string& address : {std::string("http://social.example/api/v1/statuses"),
                                       std::string("http://10.1.2.3:8080/api/v1/statuses")}) {
        try {
            const Form form{{"status", "Hello"}};
            http_json(address, "POST", "secret-token", &form);
            ADD_FAILURE() << address;
        } catch (const std::exception& error) {
            EXPECT_EQ(friendly_error_message(error).rfind(
                          "QuilmoSocial does not send a sign-in over an unencrypted connection", 0),
                      0u)
                << friendly_error_message(error);
            // Trying again would meet the same refusal, so a queued post must not wait for it.
            EXPECT_FALSE(is_transient_send_error(error)) << address;
        }
    }
    EXPECT_EQ(server.requests(), before);
}

TEST(SocialHttpLayer, RetryDelaysFollowRetryAfterElseBackOff) {
    // A fixed clock makes the dates below testable: this is 08:40:00 GMT on 5 March 2026, so
    // 08:41:40 is 100 seconds later.
    const auto now = std::chrono::system_clock::from_time_t(1772700000);
    auto delay = [&](const std::string& after, int attempt = 0) {
        return retry_delay_seconds_for_error(
            HttpStatusError(429, "Too Many Requests", {{"Retry-After", after}}, ""), attempt, now);
    };
    // A Retry-After in seconds is held between 15 and 1800, trimmed, and cut to whole seconds:
    // 45.9 gives 45.
    EXPECT_EQ(delay("0"), 15);
    EXPECT_EQ(delay("99999"), 1800);
    EXPECT_EQ(delay(" 45.9 "), 45);
    EXPECT_EQ(delay("Thu, 05 Mar 2026 08:41:40 GMT"), 100);  // 100 s after `now`
    {
        // A date without a zone is GMT, whatever the user's zone.
        ScopedVariable zone("TZ", "JST-9");
        for (const char* date : {"Thu, 05 Mar 2026 08:41:40", "Thu Mar  5 08:41:40 2026",
                                 "Thursday, 05-Mar-26 08:41:40 GMT"})
            EXPECT_EQ(delay(date), 100) << date;
    }
    // A value that is neither number nor date is ignored and the back-off applies: 120 seconds
    // doubled once for attempt 1.
    EXPECT_EQ(delay("soon", 1), 240);
    const NetworkError offline(NetworkError::Kind::timeout, "timed out");
    // Without a header the delay is 120 doubled per attempt: attempt 3 gives 120 x 8 = 960.
    // Attempt 4 would give 1920 and attempt 9 far more, so both stop at the cap of 1800.
    EXPECT_EQ(retry_delay_seconds_for_error(offline, 0), 120);
    EXPECT_EQ(retry_delay_seconds_for_error(offline, 3), 960);
    EXPECT_EQ(retry_delay_seconds_for_error(offline, 4), 1800);
    EXPECT_EQ(retry_delay_seconds_for_error(offline, 9), 1800);
}

TEST(SocialHttpLayer, InstanceAddressesLinksAndForms) {
    // https is added when no scheme is typed, and blanks and trailing slashes go. Upper case and a
    // path are kept as typed. Plain http is accepted for loopback hosts.
    const std::pair<const char*, const char*> addresses[] = {
        {"  mastodon.test/ ", "https://mastodon.test"},
        {"mastodon.test///", "https://mastodon.test"},
        {"HTTPS://Mastodon.test", "HTTPS://Mastodon.test"},
        {"https://host.test/path", "https://host.test/path"},
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
        {"http://localhost", "http://localhost"},
    };
    for (const auto& [typed, clean] : addresses) EXPECT_EQ(normalize_instance_url(typed), clean);
    // Returns the text of the refusal, or an empty string when the address was accepted, so an
    // unexpected success fails the comparison.
    auto refusal = [](const char* typed) {
        try {
            normalize_instance_url(typed);
        } catch (const ValueError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal("  "), "Enter a Mastodon instance address.");
    // A slash with no host before it: something was typed, so the message differs from the one for
    // an empty field.
    EXPECT_EQ(refusal("/path"), "Enter a valid Mastodon instance address.");
    EXPECT_NE(refusal("http://mastodon.test").find("https://"), std::string::npos);

    // Two quoted relations with uneven spacing and one without quotes. The unquoted rel=last is
    // not recognised and gives an empty string, the same as a missing header.
    const Headers links = {{"link",
                            "<https://h/next?max_id=1>; rel=\"next\", "
                            "<https://h/prev?min_id=9>;  rel=\"prev\", <https://h/x>; rel=last"}};
    EXPECT_EQ(link_header_url(links, "next"), "https://h/next?max_id=1");
    EXPECT_EQ(link_header_url(links, "prev"), "https://h/prev?min_id=9");
    EXPECT_EQ(link_header_url(links, "last"), "");
    EXPECT_EQ(link_header_url({}, "next"), "");

    // A list gets "[]" after its name, even with one element, unless the name already ends that
    // way as "keep[]" does. A single value stays a plain string.
    EXPECT_EQ(mastodon_form_data(Form{{"media_ids", {"1", "2"}},
                                      {"poll[options]", {"a"}},
                                      {"keep[]", {"x"}},
                                      {"status", "s"}})
                  .dump(),
              R"({"media_ids[]":["1","2"],"poll[options][]":["a"],"keep[]":["x"],"status":"s"})");
    // A list repeats its name once per element. A blank becomes "+", so a real plus must be
    // written %2B, and é is encoded as its two UTF-8 bytes.
    EXPECT_EQ(encode_form(Form{{"types[]", {"a b", "c+d"}}, {"q", "é"}}),
              "types%5B%5D=a+b&types%5B%5D=c%2Bd&q=%C3%A9");

    TempDir dir;
    write_all(dir / "photo.jpg", "jpeg bytes");
    write_all(dir / "data.xyz", "bytes");
    // The quote and line break in the field name must come out as %22, %0D and %0A; left as they
    // are, they would end the name or start a new header line.
    const auto [boundary, body] = multipart_body(
        {{"na\"me\r\n", "v"}}, {{"file", dir / "photo.jpg"}, {"other", dir / "data.xyz"}});
    EXPECT_EQ(boundary.rfind("----QuilmoSocial", 0), 0u);
    // 16 characters of prefix and 32 more that follow it.
    EXPECT_EQ(boundary.size(), 16u + 32u);
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"na%22me%0D%0A\"\r\n\r\nv\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("filename=\"photo.jpg\"\r\nContent-Type: image/jpeg\r\n\r\njpeg bytes\r\n"),
              std::string::npos);
    // The unknown extension .xyz falls back to the general binary type, where .jpg got image/jpeg.
    EXPECT_NE(body.find("Content-Type: application/octet-stream"), std::string::npos);
    // The closing line is the boundary with two dashes before it, two after it and CR LF: 6
    // characters more than the boundary itself.
    EXPECT_EQ(body.substr(body.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
}

}  // namespace
