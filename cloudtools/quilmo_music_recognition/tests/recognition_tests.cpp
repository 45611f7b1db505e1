// QuilmoMusicRecognition below its window: the 16-bit conversion, the service client
// against the loopback recognition peer through curl and through our own client,
// and the results page.
#include <unistd.h>

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "cloudtools/cloud_settings.h"
#include "cloudtools/quilmo_music_recognition/recognition_client.h"
#include "shell/pcm16.h"
#include "shell/tests/shell_test_env.h"
#include "tests/peers/recognition/recognition_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::cloudtools::music;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;
using Peer = quilmo::testing::RecognitionPeer;

namespace {

// GoogleTest takes ownership of the environment and sets it up before the first test runs. The
// constant exists only so that the registration happens during static initialisation.
const auto* const recognition_home =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// Given to both the peer and the clients, then searched for in curl's command line and in the
// settings file. It is long enough that a chance match is out of the question.
constexpr const char* TOKEN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab";

// Reads sample i from bytes 2i and 2i+1, low byte first. Going through unsigned char stops a low
// byte of 0x80 or more from spreading its sign over the high one, and the int16_t cast then
// restores the sample's own sign: 00 80 gives 0x8000, which is -32768.
std::string le16(const std::string& pcm, std::size_t i) {
    const int v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                            static_cast<unsigned char>(pcm[2 * i + 1]) << 8);
    return std::to_string(v);
}

TEST(Pcm16, EachCaptureFormatBecomesSixteenBitsByItsRule) {
    auto floats = [](std::vector<float> v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
    };
    shell::MixFormat f32;
    f32.format_tag = 3;
    f32.bits_per_sample = 32;
    shell::MixFormat s24;
    s24.bits_per_sample = 24;
    shell::MixFormat u8;
    u8.bits_per_sample = 8;
    shell::MixFormat ulaw;
    ulaw.format_tag = 7;
    ulaw.bits_per_sample = 8;
    // Floats are clamped to 1.0, scaled by 32767 and cut towards zero, so 1.5 gives 32767 and 0.5
    // gives 16383; the stray "x" is an incomplete sample and is dropped. 24-bit samples keep their
    // upper two bytes: FF FF 7F becomes 0x7FFF. 8-bit samples are unsigned around 128, so FF gives
    // (255 - 128) * 256 = 32512. The byte strings carry explicit lengths because they contain
    // zeros.
    const struct {
        std::string bytes;
        shell::MixFormat format;
        std::vector<std::string> samples;
    } cases[] = {
        {floats({1.5f, -1.0f, 0.5f}) + "x", f32, {"32767", "-32767", "16383"}},
        {std::string("\x00\x00\x80\xFF\xFF\x7F", 6), s24, {"-32768", "32767"}},
        {std::string("\xFF\x00\x80", 3), u8, {"32512", "-32768", "0"}},
    };
    for (const auto& c : cases) {
        const auto pcm = shell::convert_to_pcm16(c.bytes, c.format);
        ASSERT_TRUE(pcm);
        ASSERT_EQ(pcm->size(), c.samples.size() * 2);
        for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(le16(*pcm, i), c.samples[i]);
    }
    // An unsupported format yields no value, yet empty input yields an empty string even for that
    // format, so a caller must tell "nothing to convert" from "cannot convert".
    EXPECT_FALSE(shell::convert_to_pcm16("abc", ulaw));
    EXPECT_EQ(shell::convert_to_pcm16("", ulaw), std::string());
}

class Recognition : public ::testing::Test {
  protected:
    // The variable names the peer's own certificate as the authority for HTTPS, and TearDown
    // removes it so that later tests do not inherit it. The sample is one second of sound: 44100
    // frames of two channels at two bytes each.
    void SetUp() override {
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        write_bytes(wav, shell::pcm16_wav_bytes(std::string(44100 * 4, '\x01'), 2, 44100));
    }
    void TearDown() override { ::unsetenv("QUILMO_SERVICE_CA_FILE"); }
    // An empty path selects our own HTTPS client instead of curl. The sleep is replaced by one
    // that only notes the requested wait, so polling runs at full speed. It captures the fixture,
    // so a client must not outlive the test.
    RecognitionClient client(bool curl) {
        RecognitionClient c({peer.url(), TOKEN}, curl ? find_curl() : fs::path());
        c.set_sleep([this](std::chrono::milliseconds d) { sleeps.push_back(d); });
        return c;
    }
    Peer peer{TOKEN};
    TempDir dir;
    fs::path wav = dir / "quilmo_music_sample.wav";
    std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(Recognition, BothTransportsSendTheHeadersAndTheSampleAndPollUntilCompleted) {
    ASSERT_FALSE(find_curl().empty()) << "curl is one of the packages";
    for (bool curl : {true, false}) {
        SCOPED_TRACE(curl ? "through curl" : "through our own client");
        Peer::Script script;
        // The peer places the uuid differently on the two passes, so extract_uuid meets both
        // shapes of answer.
        script.uuid_in_data = curl;
        // Two unfinished states and then a finished one make three polls with two waits between
        // them, which is what the check on sleeps counts. The capital letter shows that
        // "Completed" is accepted in that spelling.
        script.states = {"processing", "queued", "Completed"};
        script.result = {{"results", {{{"track", {{"title", "Song"}, {"subtitle", "Band"}}}}}}};
        peer.script(script);
        // The fixture is shared by both passes, so the waits of the first must be cleared before
        // the second is counted.
        sleeps.clear();
        auto c = client(curl);
        const Json answer = c.poll_results(extract_uuid(c.multipart_upload(wav)));
        EXPECT_EQ(result_summary(answer), "Recognition finished. Song by Band.");
        EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(2, POLL_DELAY));
        const auto sample = peer.samples().back();
        EXPECT_EQ(sample.filename, "quilmo_music_sample.wav");
        EXPECT_EQ(sample.content_type, "audio/wav");
        EXPECT_TRUE(sample.wav);
        EXPECT_EQ(sample.sample_rate, 44100);
        EXPECT_EQ(sample.channels, 2);
        // Each pass makes four requests, one upload and three polls, so the upload is fourth from
        // the end. Counting from the end keeps this right on the second pass; changing the number
        // of states means changing the 4.
        const auto upload = peer.log()[peer.log().size() - 4];
        EXPECT_EQ(upload.path, "/api/recognize");
        EXPECT_EQ(upload.header("Accept-Language"), "en-US,en;q=0.9");
        EXPECT_EQ(upload.header("Origin"), peer.url());
        EXPECT_EQ(upload.header("Referer"), peer.url() + "/");
        EXPECT_EQ(upload.header("User-Agent"), USER_AGENT);
        const auto poll = peer.log().back();
        EXPECT_EQ(poll.content_type, "application/x-www-form-urlencoded");
        // The poll declares a form content type although it sends no body.
        EXPECT_EQ(poll.body_bytes, 0u);
    }
}

TEST_F(Recognition, RefusalsAndUnfinishedJobsAreWordedAndCurlNeverSeesTheToken) {
    Peer::Script endless;
    // The job never gets past "processing", so only the client's own limit can end the polling: it
    // gives up after 25 waits, which are recorded and not slept.
    endless.states = {"processing"};
    peer.script(endless);
    auto direct = client(false);
    try {
        direct.poll_results("u");
        ADD_FAILURE();
    } catch (const RecognitionError& error) {
        EXPECT_STREQ(error.what(), "Timed out waiting for recognition results.");
    }
    EXPECT_EQ(sleeps.size(), 25u);

    Peer::Script refusing;
    refusing.refuse_status = 403;
    refusing.refusal = {{"status", 403}, {"title", "Quota used up"}};
    peer.script(refusing);
    // While curl runs, its command line is looked at: the token is not on it.
    RecognitionClient through_curl({peer.url(), TOKEN}, fs::path("/usr/bin/curl"));
    std::atomic<bool> done{false};
    std::string seen;
    // The watcher alone writes to seen while it runs; the test reads it only after join, so just
    // the done flag has to be atomic.
    std::thread watcher([&] {
        while (!done) {
            std::error_code error;
            for (fs::directory_iterator e("/proc", error), end; !error && e != end;
                 e.increment(error)) {
                // A process that ends between the listing and the read fails the read
                // (ESRCH), and the stream throws it: that process is passed over.
                std::string cmdline;
                try {
                    cmdline = read_bytes(e->path() / "cmdline");
                } catch (const std::exception&) {
                    continue;
                }
                // Arguments in cmdline are separated by NUL bytes, which std::string holds and
                // searches like any others. Requiring both the path and "curl" leaves out
                // unrelated processes.
                if (cmdline.find("/api/recognize") != std::string::npos &&
                    cmdline.find("curl") != std::string::npos)
                    seen += cmdline;
            }
        }
    });
    // A few runs, so the watcher surely sees curl at least once.
    for (int run = 0; run < 5; ++run) try {
            through_curl.multipart_upload(wav);
            ADD_FAILURE();
        } catch (const RecognitionError& error) {
            // The title in the refusal's JSON is added after the status, so the user hears the
            // service's own reason.
            EXPECT_STREQ(error.what(), "The recognition service returned error 403. Quota used up");
        }
    // The thread must be told to stop and joined before the test can return; a fatal assertion
    // placed ahead of this would leave a joinable thread behind, and destroying one ends the
    // program.
    done = true;
    watcher.join();
    // Checked first because the absence of the token proves nothing unless a curl command line was
    // really captured.
    EXPECT_NE(seen.find("--config"), std::string::npos) << "curl was never seen running";
    EXPECT_EQ(seen.find(TOKEN), std::string::npos);
    try {
        direct.multipart_upload(wav);
        ADD_FAILURE();
    } catch (const RecognitionError& error) {
        // rfind with position 0 matches only at the start, so this is a "begins with" test that
        // leaves the rest of the wording open.
        EXPECT_EQ(
            std::string(error.what()).rfind("The recognition service returned error 403. ", 0), 0u);
    }
    // A data object without a uuid is reported as an error instead of producing an empty id to
    // poll with.
    EXPECT_THROW(extract_uuid(Json{{"data", Json::object()}}), RecognitionError);

    // A service that cannot be reached: said in words, never curl's console text.
    RecognitionClient unreachable({"https://127.0.0.1:1", TOKEN}, fs::path("/usr/bin/curl"));
    try {
        unreachable.multipart_upload(wav);
        ADD_FAILURE();
    } catch (const RecognitionError& error) {
        EXPECT_STREQ(error.what(),
                     "The recognition service request failed. Could not connect to the "
                     "recognition service.");
    }
}

TEST(RecognitionPage, TheResultsPageIsPythonsAndOnlyWebAddressesAreLinks) {
    // The answer is full of repeats and odd values. Of the two Album entries and the two "Open"
    // options the later wins, while of the two hub actions the first becomes the audio preview.
    // Label has no text and snapchat is a number, so neither appears on the page. The javascript
    // address is shown as plain text, not as a link.
    const Json answer = {
        {"results",
         {{{"track",
            {{"title", "Fish & \"Chips\""},
             {"subtitle", "The <Band>"},
             {"isrc", "GB1234"},
             {"genres", {{"primary", "Pop"}}},
             {"sections",
              {{{"type", "SONG"},
                {"metadata",
                 {{{"title", "Album"}, {"text", "First"}},
                  {{"title", "Album"}, {"text", "Second"}},
                  {{"title", "Label"}}}}}}},
             {"url", "https://example.com/track?a=1&b=2"},
             {"share", {{"href", "https://example.com/s"}, {"snapchat", 5}}},
             {"hub",
              {{"actions",
                {{{"type", "uri"}, {"uri", "https://p/1"}},
                 {{"type", "uri"}, {"uri", "https://p/2"}}}},
               {"options",
                {{{"caption", "Open"}, {"actions", {{{"uri", "https://a/1"}}}}},
                 {{"caption", "Open"}, {"actions", {{{"uri", "https://a/2"}}}}}}},
               {"providers",
                {{{"type", "script"}, {"actions", {{{"uri", "javascript:alert(1)"}}}}}}}}}}}}}}};
    // Python builds the expected page so that its html.escape sets the standard for escaping,
    // quotes included. The comparison is byte for byte, so row order, link order and the CRLF line
    // ends all count.
    const auto golden = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import sys, html\n"
         "e = html.escape\n"
         "lines = ['<!doctype html>', '<html lang=\"en\">', '<head>', '<meta charset=\"utf-8\">',\n"
         " '<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">',\n"
         " '<title>Quilmo Music Recognition Results</title>', '<style>',\n"
         " 'body{font-family:Arial,sans-serif;line-height:1.55;max-width:80ch;margin:1.5rem;}',\n"
         " 'dt{font-weight:bold;margin-top:.5rem;}dd{margin-left:0;margin-bottom:.25rem;}',\n"
         " 'a{overflow-wrap:anywhere;}', '</style>', '</head>', '<body>', '<main><h1>Quilmo Music "
         "Recognition</h1>',\n"
         " '<h2>Match</h2><dl>']\n"
         "for k, v in [('Title', 'Fish & \"Chips\"'), ('Artist', 'The <Band>'), ('Album', "
         "'Second'), ('Genre', 'Pop'),"
         " ('ISRC', 'GB1234')]:\n"
         "    lines.append('<dt>%s</dt><dd>%s</dd>' % (e(k), e(v)))\n"
         "lines.append('</dl>')\n"
         "lines.append('<h2>Links</h2><ul>')\n"
         "for k, v in [('Track page', 'https://example.com/track?a=1&b=2'), ('Share link', "
         "'https://example.com/s'),"
         " ('Audio preview', 'https://p/1'), ('Open', 'https://a/2')]:\n"
         "    lines.append('<li><a href=\"%s\">%s</a></li>' % (e(v), e(k)))\n"
         "lines.append('<li>%s: %s</li>' % (e('script'), e('javascript:alert(1)')))\n"
         "lines.append('</ul>')\n"
         "lines.append('</main></body></html>')\n"
         "sys.stdout.write('\\r\\n'.join(lines))"},
        std::chrono::seconds(30));
    EXPECT_EQ(results_html(answer), golden.stdout_text);
    // A first result that is not an object is passed over without throwing, which leaves the bare
    // sentence.
    EXPECT_EQ(result_summary(Json{{"results", {"not an object"}}}), "Recognition finished.");
    EXPECT_NE(
        results_html(Json::object()).find("<p>No track data found in the recognition results.</p>"),
        std::string::npos);
    // The title is trimmed, and without a subtitle the " by " is left out too.
    EXPECT_EQ(result_summary(Json{{"results", {{{"track", {{"title", " Solo "}}}}}}}),
              "Recognition finished. Solo.");
}

TEST(RecognitionSettings, APlainTokenIsStoredProtectedOnce) {
    const fs::path file = platform::map_windows_path(SETTINGS_FILE);
    fs::create_directories(file.parent_path());
    write_bytes(file, std::string(R"({"service_url": "https://recognise.example/", "api_key": ")") +
                          TOKEN + "\"}");
    // Loading also rewrites the file when it finds a plain token, and drops the address's trailing
    // slash, so that paths such as "/api/recognize" can be appended directly.
    const ServiceSettings s = load_service_settings();
    EXPECT_EQ(s.base_url, "https://recognise.example");
    EXPECT_EQ(s.token, TOKEN);
    EXPECT_EQ(read_bytes(file).find(TOKEN), std::string::npos);
    // The second load starts from the protected form and must give back the same token, which
    // shows that the rewrite can be reversed.
    EXPECT_EQ(load_service_settings().token, TOKEN);
}

}  // namespace
