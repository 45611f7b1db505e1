/*
 * Checks web fetching against loopback servers: how a playback address is resolved, how errors
 * turn into text, how service hosts are read from user data, and how addresses are encoded and
 * split. Each WebAccessTest case gets a fresh folder and its own running server, with the
 * process-wide service settings pointed at that server. A test then calls the web functions and
 * compares both the returned value and the text they left in the diagnostics file. The last two
 * suites need no server and call the settings and address functions directly.
 */
#include "mediacentre/engine/web_access.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/tests/gate.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "shell/diagnostics.h"
#include "shell/variant.h"

namespace quilmo::media {
namespace {

using namespace quilmo::media::testing;

// Fixture whose SetUp has a fixed order: folder and diagnostics first, then routes, then start,
// then the service addresses. The base address contains the port, which is known only once the
// server has started.
class WebAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("web");
        ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "1", 1);
        shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics, folder_);
        auto& s = server_.server();
        // Counts down by redirects: /hop/3 leads to /hop/2, /hop/1 and /hop/0, which answers with
        // text. A client that follows them all ends at /hop/0 after three redirects.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("end", "text/plain");
            else
                res.set_redirect("/hop/" + std::to_string(n - 1));
        });
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("x", "text/plain");
        });
        // Echoes the request's User-Agent so a test can read back what the client sent.
        s.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        // Answers after the client has given up (TearDown opens the gate), at the latest in 10 s.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            slow_released_.wait_for(std::chrono::seconds(10));
            res.set_content("late", "text/plain");
        });
        // Runs before route matching and refuses HEAD on two paths, with 405 for /nohead and 403
        // for /forbidden. Other requests return Unhandled and go on to the routes above; those two
        // paths have no route, so a GET there gives 404.
        s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "HEAD" && (req.path == "/nohead" || req.path == "/forbidden")) {
                res.status = req.path == "/nohead" ? 405 : 403;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.start();
        point_services_at(server_.base());
    }
    void TearDown() override {
        // Lets a /slow handler that is still waiting finish now; otherwise stopping the server
        // could take up to the handler's 10 s limit.
        slow_released_.open();
        ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    }

    std::string log() const { return read_bytes(folder_ / "media_centre_diagnostics.txt"); }
    // Counts matches by moving one character on after each hit, so overlapping ones count too:
    // "aa" occurs twice in "aaa".
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    std::filesystem::path folder_;
    quilmo::testing::Gate slow_released_;
    // Declared after slow_released_, so it is destroyed first: the server stops and its thread is
    // joined while the gate used by /slow still exists. Swapping the two would leave a handler
    // waiting on a destroyed gate.
    LoopbackServer server_;
};

TEST_F(WebAccessTest, PodcastHostEpisodeLinksBecomeTheDownloadScript) {
    const std::string script =
        "https://www.podcastplace.net/bin/xdlc.php?get=pp%20123%20podcast.mp3";
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"https://podcastplace.net/pp_123_podcast.mp3", script},
        {"  http://WWW.PodcastPlace.NET/PP_123_Podcast.MP3 ", script},
        {"https://podcastplace.net/pp_12a_podcast.mp3",
         "https://podcastplace.net/pp_12a_podcast.mp3"},
        {"https://podcastplace.net/pp__podcast.mp3", "https://podcastplace.net/pp__podcast.mp3"},
        {"https://podcastplace.net/other/pp_1_podcast.mp3",
         "https://podcastplace.net/other/pp_1_podcast.mp3"},
        {"https://elsewhere.net/pp_123_podcast.mp3", "https://elsewhere.net/pp_123_podcast.mp3"},
        {"https://cdn.podcastplace.net/pp_123_podcast.mp3",
         "https://cdn.podcastplace.net/pp_123_podcast.mp3"},
    };
    for (const auto& c : cases) EXPECT_EQ(podcast_host_playback_url(c.in), c.out) << c.in;

    EXPECT_EQ(resolve_stream_url_for_playback("https://podcastplace.net/pp_123_podcast.mp3"),
              script);
    EXPECT_NE(log().find("Resolved Podcast Place podcast URL: "
                         "original=https://podcastplace.net/pp_123_podcast.mp3; "
                         "resolved=" +
                         script),
              std::string::npos);
}

TEST_F(WebAccessTest, PlaybackResolutionFollowsRedirectsAndNeverFails) {
    const std::string start = server_.url("/hop/3");
    EXPECT_EQ(resolve_stream_url_for_playback(start), server_.url("/hop/0"));
    // The log must hold one entry naming the first and the last address, not one for each hop.
    EXPECT_EQ(count(log(), "Resolved playback URL: original=" + start +
                               "; resolved=" + server_.url("/hop/0")),
              1u);

    const std::string plain = server_.url("/plain");
    EXPECT_EQ(resolve_stream_url_for_playback(plain), plain);
    // An address that resolves to itself leaves no trace in the log.
    EXPECT_EQ(count(log(), plain), 0u);
    // Not redirected: the address comes back as given, not as the library rewrote it.
    const std::string unusual = server_.url("/x/../plain");
    EXPECT_EQ(resolve_stream_url_for_playback(unusual), unusual);
    // The log grows through the whole test, so the count of 1 is still the entry from the /hop/3
    // call; neither /plain request added another.
    EXPECT_EQ(count(log(), "Resolved playback URL"), 1u);

    for (const char* path : {"/nohead", "/forbidden"}) {
        const std::string refused = server_.url(path);
        EXPECT_EQ(resolve_stream_url_for_playback(refused), refused);
        // Counts are cumulative: /nohead comes first and makes one entry, /forbidden makes it two.
        // The character after the slash tells which pass this is.
        EXPECT_EQ(count(log(), "Could not resolve playback URL before streaming. HTTP Error"),
                  path[1] == 'n' ? 1u : 2u);
    }
    // Nothing is expected to listen on port 1, so the connection itself fails and there is no
    // status. The shorter search text below also matches the two status failures, hence 3.
    EXPECT_EQ(resolve_stream_url_for_playback("http://127.0.0.1:1/x"), "http://127.0.0.1:1/x");
    EXPECT_EQ(count(log(), "Could not resolve playback URL before streaming."), 3u);
}

TEST_F(WebAccessTest, StatusErrorsCarryTheCodeAndTheAgentIsSent) {
    EXPECT_EQ(fetch_text(server_.url("/agent"), 5), HTTP_USER_AGENT);
    // The checks sit in the catch block, so without ADD_FAILURE a call that didn't throw would
    // pass unnoticed. No route matches /none, which makes the server answer 404.
    try {
        fetch_text(server_.url("/none"), 5);
        ADD_FAILURE() << "404 accepted";
    } catch (const HttpStatusError& e) {
        EXPECT_EQ(e.status, 404);
        EXPECT_STREQ(e.what(), "HTTP Error 404: Not Found");
        EXPECT_EQ(describe_url_error(e), "HTTP Error 404: Not Found");
    }
}

TEST_F(WebAccessTest, CertificateFailureGetsTheLongExplanationAndTimeoutItsOwnText) {
    LoopbackServer secure(true);
    secure.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    secure.start();
    try {
        // The certificate is signed by itself and isn't yet in the client's list, so verification
        // has to fail before any content arrives.
        fetch_text(secure.url("/x"), 5);
        ADD_FAILURE() << "self-signed certificate accepted";
    } catch (const std::exception& e) {
        const std::string message = describe_url_error(e);
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(message.rfind("This computer could not verify the security certificate for this "
                                "online content. The app "
                                "is using its own certificate list, but this computer may still "
                                "have a local HTTPS, "
                                "proxy, VPN, or security software issue. Technical details: ",
                                0),
                  0u)
            << message;
        // "Technical details: " is 19 characters long, so this requires some text after it; the
        // next check requires that the message ends with the original error.
        EXPECT_GT(message.size(), message.find("Technical details: ") + 19);
        EXPECT_EQ(message.substr(message.size() - std::string(e.what()).size()), e.what());
    }
    // Changes a copy of the current settings, so the service addresses set in SetUp stay. A
    // self-signed certificate is its own issuer, so naming it as the CA bundle makes the same
    // request succeed.
    WebServiceSettings s = web_service_settings();
    s.ca_bundle = self_signed_certificate_file();
    set_web_service_settings(s);
    EXPECT_EQ(fetch_text(secure.url("/x"), 5), "ok");

    try {
        // The limit of 1 runs out well before the gate's 10 s, and the time-out must keep its own
        // text instead of the certificate explanation.
        fetch_text(server_.url("/slow"), 1);
        ADD_FAILURE() << "no time-out";
    } catch (const base::HttpError& e) {
        EXPECT_EQ(e.kind, base::HttpErrorKind::timeout);
        EXPECT_EQ(describe_url_error(e), e.what());
    }
    // A plain runtime_error carries nothing but its text, so the certificate case must also be
    // recognised from the wording.
    const std::runtime_error wrapped(
        "urlopen error [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed");
    EXPECT_EQ(describe_url_error(wrapped).rfind("This computer could not verify", 0), 0u);
}

TEST(WebSettings, HostsComeFromTheSettingsMap) {
    // Settings are shared by the whole process, so the test starts from the defaults and restores
    // them at the end for whatever runs next.
    set_web_service_settings(WebServiceSettings{});
    UserData data = UserData::object();
    data["maker_server_url"] = " http://127.0.0.1:9 ";
    data["openai_api_url"] = "";
    // A number where text is expected must leave the default address in place, while the padded
    // maker address above is taken with its spaces trimmed.
    data["radio_browser_api_url"] = 5;
    data["assemblyai_api_key_protected"] = "not a protected value";
    apply_web_service_settings(data);
    const WebServiceSettings s = web_service_settings();
    EXPECT_EQ(s.maker_server, "http://127.0.0.1:9");
    EXPECT_EQ(s.openai_api, WebServiceSettings{}.openai_api);
    EXPECT_EQ(s.radio_browser_api, WebServiceSettings{}.radio_browser_api);
    EXPECT_EQ(s.assemblyai_api_key, "");  // a key is only taken from its protected form
    set_web_service_settings(WebServiceSettings{});
}

TEST(WebAddresses, EncodingAndParts) {
    // The slash is encoded unless the second argument lists it, as the next check shows; dots
    // stay, and ü becomes its two UTF-8 bytes.
    EXPECT_EQ(percent_encode("a b/c..ü"), "a%20b%2Fc..%C3%BC");
    EXPECT_EQ(percent_encode("a/b", "/"), "a/b");
    // Form encoding writes a space as + and the ampersand as %26, so the value can't be mistaken
    // for a second field.
    EXPECT_EQ(form_encode({{"term", "rock & roll"}, {"limit", "50"}}),
              "term=rock+%26+roll&limit=50");
    // The host loses user name and port and is lower-cased; the path loses query and fragment, and
    // is empty when the address has none.
    EXPECT_EQ(url_host("https://user@WWW.Host.net:8080/a?b"), "www.host.net");
    EXPECT_EQ(url_path("https://h/a/b.mp3?x=1#f"), "/a/b.mp3");
    EXPECT_EQ(url_path("https://h"), "");
}

}  // namespace
}  // namespace quilmo::media
