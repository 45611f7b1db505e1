// The AI writing services against the loopback OpenAI server, the key file's
// forms, and the PDF conversion service against a loopback server of its own
// that speaks the service's requests and replies, with the invoice clean-up.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <quilmo/platform/secrets.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"
#include "word/engine/ai_services.h"
#include "word/engine/pdf_service.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using quilmo::testing::OpenAIPeer;

// The peer is built with this key and the key file holds it, so a test can compare the
// Authorization header it receives with "Bearer " plus this text.
const std::string KEY = "sk-test-0123456789";

// Runs a Python script with the input on its standard input and returns what it wrote, which gives
// the tests expected bytes that the engine did not produce itself. The three py.* files in dir are
// overwritten by each call. The paths stand in single quotes for the shell, so dir must not
// contain one.
std::string python(const std::string& code, const std::string& input, const fs::path& dir) {
    base::testing::write_all(dir / "py.in", input);
    base::testing::write_all(dir / "py.py", code);
    const int status = base::testing::run_shell("/usr/bin/python3 '" + (dir / "py.py").string() +
                                                "' < '" + (dir / "py.in").string() + "' > '" +
                                                (dir / "py.out").string() + "'");
    // A failed script is recorded, but the function goes on and returns whatever the output file
    // holds, so the caller's comparison usually fails as well.
    EXPECT_EQ(status, 0);
    return base::testing::read_all(dir / "py.out");
}

// Turns a throw into text that can be compared. A call that returns normally gives "(no error)",
// so a test that expects a message fails when nothing is thrown. Exceptions not derived from
// std::exception pass through.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Points the services at a loopback peer for the life of one test. The members are built before
// the constructor's body runs, so the peer already has its address when the environment is set;
// the destructor clears the variables before the peer goes away. The environment belongs to the
// whole process, so two of these must not be alive together.
struct OpenAISetup {
    OpenAISetup() {
        ::setenv("QUILMO_OPENAI_API_URL", peer.url().c_str(), 1);
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        key_file = dir / "Access.ini";
        base::testing::write_all(key_file, "[APIKey]\nAPIKey = " + KEY + "\n");
    }
    ~OpenAISetup() {
        ::unsetenv("QUILMO_OPENAI_API_URL");
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
    }
    OpenAIPeer peer{KEY};
    base::testing::TempDir dir;
    fs::path key_file;
};

// Each row is written to a file of its own and read back. The rows show that the section name must
// match in case while the key's name need not: "apikey" under [APIKey] is found, but [apikey]
// counts as missing.
TEST(WordAiServices, TheAccessFileGivesTheKeyInEachForm) {
    base::testing::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string key_or_error;
    };
    // The values are raw bytes, not UTF-8 text. In the cp1252 row the byte A0 after the equals
    // sign is dropped as a space, and the single byte E9 comes back as the UTF-8 pair C3 A9.
    const std::vector<Case> cases = {
        {"plain", "[APIKey]\r\nAPIKey=sk-plain-1\r\n", "sk-plain-1"},
        // "sk-base64+/?" in URL-safe Base64 without its padding, a line break inside.
        {"encoded", "[APIKey]\napikey = QMc2stYmFz\n ZTY0Ky8_\n", "sk-base64+/?"},
        {"cp1252", "[APIKey]\nAPIKey =\xA0sk-caf\xE9\n", "sk-caf\xC3\xA9"},
        {"lower section", "[apikey]\nAPIKey=sk-x\n",
         "The [APIKey] section is missing from Access.ini."},
        {"empty", "[APIKey]\nAPIKey = \n", "The API key in Access.ini is empty."},
        {"text first", "key\n[APIKey]\nAPIKey=x\n", "Access.ini could not be read."},
        {"bad base64", "[APIKey]\nAPIKey=QM_w\n",
         "The API key in Access.ini could not be decoded."},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name) + ".ini");
        base::testing::write_all(file, c.bytes);
        std::string got;
        // The key and the error's text land in the same string, so one comparison serves the rows
        // that succeed and those that fail.
        try {
            got = load_api_key(file);
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.key_or_error) << c.name;
    }
    // Kept out of the table because the message includes the full path, which is known only once
    // the temporary folder exists.
    EXPECT_EQ(error_of([&] { load_api_key(dir / "none.ini"); }),
              "OpenAI key file not found: " + (dir / "none.ini").string());
}

// The two parts of the reply come back trimmed and with one blank line between them: "First part.
// " and "\n Second part." become "First part.\n\nSecond part."
TEST(WordAiServices, AWritingToolSendsThePartsBodyAndJoinsTheAnswersParts) {
    OpenAISetup setup;
    setup.peer.queue_response(OpenAIPeer::parts_reply({"First part. ", "\n Second part."}));
    const std::string text = "Caf\xC3\xA9 notes\nwith \"quotes\"";
    const auto tools = chatgpt_text_tool_definitions();
    // The count is asserted, not just expected, because the lines below index the list up to 20
    // and would read past the end of a shorter one.
    ASSERT_EQ(tools.size(), 22u);
    EXPECT_EQ(tools[0].action, "question");
    EXPECT_EQ(tools[3].action, "thesaurus");
    EXPECT_EQ(tools[20].action, "feedback");
    EXPECT_EQ(run_chatgpt_text_tool(text, tools[7].prompt, setup.key_file),
              "First part.\n\nSecond part.");
    const auto log = setup.peer.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/v1/responses");
    EXPECT_EQ(log.back().authorization, "Bearer " + KEY);
    const ordered_json request = {
        {"instructions", TEXT_TOOL_INSTRUCTIONS}, {"prompt", tools[7].prompt}, {"text", text}};
    EXPECT_EQ(log.back().body,
              python("import json, sys\nr = json.load(sys.stdin)\n"
                     "sys.stdout.write(json.dumps({'model': 'gpt-5.2', 'instructions': "
                     "r['instructions'], 'input': [{'role': 'user', 'content': [{'type': "
                     "'input_text', 'text': 'Tool: ' + r['prompt'] + '\\n\\nText:\\n' + "
                     "r['text']}]}]}))\n",
                     request.dump(), setup.dir.path));
}

TEST(WordAiServices, EachRequestTellsTheModelOfThisDesktopsReader) {
    OpenAISetup setup;
    const fs::path file = setup.dir / "a.pdf";
    base::testing::write_all(file, "%PDF-1.4");
    // One reply for each of the four calls below; the rendering's upload is not counted here, as
    // it does not go to /v1/responses.
    for (int i = 0; i < 4; ++i) setup.peer.queue_response(OpenAIPeer::text_reply("Done."));
    run_chatgpt_translation("Hello", "French", setup.key_file);
    cleanup_text_with_chatgpt("x", "a.pdf", setup.key_file);
    render_document_with_chatgpt(file, setup.key_file);
    run_chatgpt_text_tool("x", chatgpt_text_tool_definitions()[7].prompt, setup.key_file);
    int told = 0;
    for (const auto& request : setup.peer.log()) {
        if (request.path != "/v1/responses") continue;
        // A request without instructions yields an empty string, which then fails the search for
        // the reader's phrase instead of throwing.
        const std::string said = ordered_json::parse(request.body).value("instructions", "");
        ++told;
        EXPECT_NE(said.find("screen reader user"), std::string::npos) << said;
        for (const char* other : {"JAWS", "Windows"})
            EXPECT_EQ(said.find(other), std::string::npos) << said;
    }
    // Without this count the loop would also pass if no request had reached the responses path.
    EXPECT_EQ(told, 4);
}

// Each reply is queued just before the call that uses it, and together they walk through the
// sources of a message: the JSON error text, a plain text body, the status line when the body is
// empty, and the engine's own sentence when there is nothing else to report.
TEST(WordAiServices, ErrorsAreTheServicesOwnMessages) {
    OpenAISetup setup;
    setup.peer.queue_response(
        OpenAIPeer::Reply{401, R"({"error": {"message": "Incorrect API key provided."}})"});
    EXPECT_EQ(error_of([&] { run_chatgpt_translation("Hello", "French", setup.key_file); }),
              "Incorrect API key provided.");
    // A body that echoes the key shows it masked.
    setup.peer.queue_response(
        OpenAIPeer::Reply{401, R"({"error": {"message": "Key )" + KEY + R"( is not valid."}})"});
    // The key is replaced inside the service's sentence by its masked form, and the words around
    // it stay as they were sent.
    EXPECT_EQ(error_of([&] { run_chatgpt_translation("Hello", "French", setup.key_file); }),
              "Key " + masked_secret(KEY) + " is not valid.");
    setup.peer.queue_response(OpenAIPeer::Reply{503, "Busy, try later", "text/plain"});
    EXPECT_EQ(error_of([&] { cleanup_text_with_chatgpt("x", "a.pdf", setup.key_file); }),
              "Busy, try later");
    setup.peer.queue_response(OpenAIPeer::Reply{500, ""});
    EXPECT_EQ(error_of([&] { cleanup_text_with_chatgpt("x", "a.pdf", setup.key_file); }),
              "500 Internal Server Error");
    // The request itself succeeds here; it is the empty text that the translation has to treat as
    // an error.
    setup.peer.queue_response(OpenAIPeer::text_reply(""));
    EXPECT_EQ(error_of([&] { run_chatgpt_translation("Hello", "French", setup.key_file); }),
              "ChatGPT did not return any translated text.");
    ::setenv("QUILMO_OPENAI_API_URL", "https://127.0.0.1:9", 1);
    // The address is looked up at the time of the call, so changing the variable after the setup
    // was built still takes effect. The setup's destructor unsets it as usual.
    EXPECT_EQ(error_of([&] { run_chatgpt_translation("Hello", "French", setup.key_file); }),
              "Could not connect to OpenAI.");
}

TEST(WordAiServices, HostileAnswersAreShortSentences) {
    OpenAISetup setup;
    std::string page = "<html><head><title></title></head><body>";
    while (page.size() < 200000) page += "<p>Our gateway is down for maintenance.</p>";
    const struct {
        OpenAIPeer::Reply reply;
        std::string said;  // empty: short, no markup
    } cases[] = {
        {{400,
          R"({"error": {"message": )" + std::string(100000, '[') + std::string(100000, ']') + "}}"},
         "400 Bad Request"},
        {{502, page, "text/html"}, ""},
        {{200, "{\"output_text\": \"" + std::string(10u << 20, 'a') + "\"}"},
         "The answer from the service at " + setup.peer.url().substr(8) +
             " was larger than 8 MB, more than is taken from it."},
        {{200, "<html>Sign in to the network</html>", "text/html"},
         "OpenAI returned an answer that is not JSON."},
    };
    for (const auto& c : cases) {
        setup.peer.queue_response(c.reply);
        const std::string said =
            error_of([&] { run_chatgpt_translation("Hello", "French", setup.key_file); });
        // A row without an exact sentence is held only to the two limits below, which apply to the
        // other rows too.
        if (!c.said.empty()) {
            EXPECT_EQ(said, c.said);
        }
        EXPECT_LE(said.size(), 310u) << said.substr(0, 100);
        EXPECT_EQ(said.find('<'), std::string::npos) << said.substr(0, 100);
    }
}

TEST(WordAiServices, TheUploadIsExactAndAFailedRenderingStillDeletesIt) {
    OpenAISetup setup;
    const fs::path file = setup.dir / "re\"port.pdf";
    std::string bytes;
    // Since 7 and 256 share no factor, the bytes run through all 256 values before repeating (0,
    // 7, 14 and so on). The upload therefore contains zero bytes, line breaks and quotes that a
    // text-minded copy would damage.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    base::testing::write_all(file, bytes);
    // The frame, byte for byte, as the form's rules make it (the quote escaped).
    const MultipartFrame frame = openai_upload_frame("----QuilmoWord1700000000000", "re\"port.pdf");
    // "FILE" takes the place of the contents, so the comparison covers exactly what the frame puts
    // before and after them.
    EXPECT_EQ(frame.preamble + "FILE" + frame.closing,
              python("import sys\nb = '----QuilmoWord1700000000000'\n"
                     "sys.stdout.write('--' + b + '\\r\\nContent-Disposition: form-data; "
                     "name=\"purpose\"\\r\\n\\r\\nuser_data\\r\\n--' + b + '\\r\\nContent-"
                     "Disposition: form-data; name=\"file\"; filename=\"re%22port.pdf\"\\r\\n"
                     "Content-Type: application/octet-stream\\r\\n\\r\\nFILE\\r\\n--' + b + "
                     "'--\\r\\n')\n",
                     "", setup.dir.path));

    // This reply answers the rendering request, not the upload, which still goes through and is
    // recorded below.
    setup.peer.queue_response(
        OpenAIPeer::Reply{500, R"({"error": {"message": "Rendering broke."}})"});
    EXPECT_EQ(error_of([&] { render_document_with_chatgpt(file, setup.key_file); }),
              "Rendering broke.");
    const auto uploads = setup.peer.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The peer keeps the name as it was sent, so the quote is still in its escaped form.
    EXPECT_EQ(uploads[0].filename, "re%22port.pdf");
    EXPECT_EQ(uploads[0].purpose, "user_data");
    EXPECT_EQ(uploads[0].bytes, bytes.size());
    // The boundary of the upload has as many digits as the one above.
    EXPECT_EQ(uploads[0].content_length,
              std::to_string(frame.preamble.size() + bytes.size() + frame.closing.size()));
    // The file was uploaded before the rendering failed, so an empty list means that the error
    // path deleted it as well.
    EXPECT_TRUE(setup.peer.live_files().empty());

    setup.peer.queue_response(OpenAIPeer::text_reply("The accessible text."));
    EXPECT_EQ(render_document_with_chatgpt(file, setup.key_file), "The accessible text.");
    EXPECT_TRUE(setup.peer.live_files().empty());
}

// The PDF conversion service as its public API answers: an upload gives the
// file's address, a conversion its text or an address to fetch it from.
struct PdfServicePeer {
    // The routes are set up before the server listens. The port is bound on this thread, so url()
    // is right as soon as the constructor returns, and the wait at the end ensures that the first
    // request, or the destructor's stop(), meets a running server.
    PdfServicePeer() {
        const auto& c = quilmo::testing::peer_certificate();
        server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
        server->Post(
            "/v1/file/upload", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex);
                keys.push_back(req.get_header_value("x-api-key"));
                upload_type = req.get_header_value("Content-Type");
                upload_length = req.get_header_value("Content-Length");
                // The part's fields are filled only when the form really has a part called "file";
                // otherwise they keep what they held and the test's comparisons fail.
                if (req.has_file("file")) {
                    const auto part = req.get_file_value("file");
                    upload_name = part.filename;
                    upload_part_type = part.content_type;
                    upload_bytes = part.content;
                }
                // This address is never fetched in the test. It only has to come back unchanged in
                // the conversion request.
                res.set_content(R"({"error": false, "url": "https://127.0.0.1/files/1.pdf"})",
                                "application/json");
            });
        server->Post("/v1/pdf/convert/to/text",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         std::lock_guard lock(mutex);
                         keys.push_back(req.get_header_value("x-api-key"));
                         convert_body = req.body;
                         // The reply is always labelled as JSON, even when a test puts HTML in it,
                         // so the client cannot tell the two apart by the content type.
                         res.set_content(conversion_reply, "application/json");
                     });
        server->Get("/text/1.txt", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // A missing header reads as an empty string, so an empty entry records a download that
            // came without the key.
            download_keys.push_back(req.get_header_value("x-api-key"));
            res.set_content("Order Number : 777\n", "text/plain");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread must be joined before its member is destroyed, since destroying a joinable
    // std::thread ends the program; stop() is what lets the listening call return.
    ~PdfServicePeer() {
        server->stop();
        thread.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // The handlers run on the server's own threads and hold this lock while they touch the
    // recorded fields or the reply.
    std::mutex mutex;
    std::string conversion_reply = R"({"error": false, "body": "Order Total\n\u00a320.00\n"})";
    std::vector<std::string> keys, download_keys;
    std::string upload_type, upload_length, upload_name, upload_part_type, upload_bytes,
        convert_body;
};

// Among the rules shown: a field's label takes its value from the next line, a label in the middle
// of a line starts a new one, and lines of one letter each are joined with spaces while "Jo" and
// "hn" stay apart. Repeats collapse only when adjacent, so the later "Total 1" survives. A stray
// letter before a mail address goes.
TEST(WordPdfService, TheInvoiceCleanUpPutsFieldsOnLinesOfTheirOwn) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The pound sign and the amount are separate literals because a hex escape takes in every hex
    // digit that follows, so \xA3 written directly before 20 would be read as one longer number.
    for (const Case& c : {
             Case{"Order Number : 12345", "Order Number: 12345"},
             Case{"Order Total\n\xC2\xA3"
                  "20.00",
                  "Order Total: \xC2\xA3"
                  "20.00"},
             Case{"Acme Ltd Order Date 01/02/2024", "Acme Ltd\nOrder Date: 01/02/2024"},
             Case{"J\no\nh\nn", "J o h n"},
             Case{"Jo\nhn\n\nnext", "Jo\nhn\n\nnext"},
             Case{"[ Link ]\nGrafik 3\nGraphics and design", "Graphics and design"},
             Case{"Total 1\nTotal 1\nTotal 1\nother 2\nTotal 1", "Total 1\nother 2\nTotal 1"},
             Case{"M\njohn@example.org", "john@example.org"},
             Case{"M john@example.org", "john@example.org"},
             Case{"a\n\n\n\n\nb   c  ", "a\n\nb c"},
             Case{"Intro\n\n   Web:  www.x.org", "Intro\nWeb: www.x.org"},
         })
        EXPECT_EQ(clean_pdfsvc_extracted_text(c.in), c.out) << c.in;
}

TEST(WordPdfService, UploadConversionAndTheTextsAddressAreCheckedAndTheKeyStaysPrivate) {
    word::testing::fresh_data_root();
    PdfServicePeer peer;
    base::testing::TempDir dir;
    const fs::path pdf = dir / "in\"voice.pdf";
    base::testing::write_all(pdf, "%PDF-1.4 fake");
    const std::string secret = "pdfsvc-secret-key-42";
    // The slash at the end is deliberate: the peer's routes match exact paths, so the client has
    // to join the address and the path without doubling it.
    ordered_json settings = {{PDFSVC_BASE_URL_SETTING, peer.url() + "/"}};
    store_pdf_service_key(settings, secret);
    // What goes into the settings must not contain the key as it was typed; the check on
    // service.api_key below shows that it can still be recovered.
    EXPECT_EQ(settings[PDFSVC_API_KEY_SETTING].get<std::string>().find(secret), std::string::npos);
    std::string bullets;
    // The key has 20 characters and the last four stay visible, which leaves 16 bullets of three
    // bytes each. A key of five characters is masked entirely, as the next check shows.
    for (int i = 0; i < 16; ++i) bullets += "\xE2\x80\xA2";
    EXPECT_EQ(masked_secret(secret), bullets + "y-42");
    EXPECT_EQ(masked_secret("short"),
              "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(), 1);
    // The certificate variable is set only around this call, so the returned settings must carry
    // what the later connections need to accept the peer.
    const PdfServiceSettings service = pdf_service_settings(settings);
    ::unsetenv("QUILMO_SERVICE_CA_FILE");
    EXPECT_EQ(service.api_key, secret);

    EXPECT_EQ(pdfsvc_extract_pdf_text(pdf, service),
              "Order Total: \xC2\xA3"
              "20.00");
    {
        // The lock lives only in this block. If it were still held at the next extraction, the
        // peer's handlers would wait for it and the call could not finish.
        std::lock_guard lock(peer.mutex);
        // One entry is from the upload and one from the conversion, both with the key.
        EXPECT_EQ(peer.keys, (std::vector<std::string>{secret, secret}));
        const std::string boundary =
            peer.upload_type.substr(peer.upload_type.find("boundary=") + 9);
        EXPECT_EQ(boundary.size(), 14u + 32u);
        EXPECT_EQ(peer.upload_name, "in%22voice.pdf");
        EXPECT_EQ(peer.upload_part_type, "application/pdf");
        EXPECT_EQ(peer.upload_bytes, "%PDF-1.4 fake");
        // Byte for byte, the body is the form's: one file part and the closing line.
        const std::string body = pdfsvc_multipart_body(boundary, "file", "in\"voice.pdf",
                                                       "application/pdf", "%PDF-1.4 fake");
        EXPECT_EQ(body, "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; "
                            "filename=\"in%22voice.pdf\"\r\nContent-Type: application/pdf\r\n\r\n"
                            "%PDF-1.4 fake\r\n--" +
                            boundary + "--\r\n");
        // The boundary differs from run to run, so the expected length comes from a body built
        // here with the one the peer received.
        EXPECT_EQ(peer.upload_length, std::to_string(body.size()));
        EXPECT_EQ(peer.convert_body, R"({"url": "https://127.0.0.1/files/1.pdf"})");
    }

    // An empty body with an address: fetched over https without the key; http refused.
    peer.conversion_reply = R"({"body": "", "url": ")" + peer.url() + R"(/text/1.txt"})";
    // The downloaded text goes through the same clean-up as text sent in the reply: the peer
    // serves "Order Number : 777" and the space before the colon is gone.
    EXPECT_EQ(pdfsvc_extract_pdf_text(pdf, service), "Order Number: 777");
    EXPECT_EQ(peer.download_keys, std::vector<std::string>{""});
    peer.conversion_reply = R"({"body": "", "url": "http://127.0.0.1:9/text/1.txt"})";
    EXPECT_EQ(error_of([&] { pdfsvc_extract_pdf_text(pdf, service); }),
              "PDFSVC returned a text address that is not secure.");
    peer.conversion_reply = R"({"error": true})";
    EXPECT_EQ(error_of([&] { pdfsvc_extract_pdf_text(pdf, service); }),
              "PDFSVC text extraction failed.");
    peer.conversion_reply = R"({"error": true, "message": "Key )" + secret + R"( refused"})";
    EXPECT_EQ(error_of([&] { pdfsvc_extract_pdf_text(pdf, service); }),
              "Key " + masked_secret(secret) + " refused");
    peer.conversion_reply = "<html>Not here</html>";
    // A reply that is not JSON becomes the message itself, with its markup left in.
    EXPECT_EQ(error_of([&] { pdfsvc_extract_pdf_text(pdf, service); }), "<html>Not here</html>");
    // No such file was created, so the name alone must be enough for the refusal, before anything
    // is opened.
    EXPECT_EQ(error_of([&] { pdfsvc_extract_pdf_text(dir / "a.docx", service); }),
              "Enhanced PDF detection is only available for PDF files.");

    // The key is on no disk in the clear: not in the settings, nor anywhere at home.
    const auto found = base::testing::run_shell("grep -rqs '" + secret + "' '" +
                                                std::string(std::getenv("HOME")) + "/..'");
    // The shell command returns 0 when grep finds the key in some file under the parent of the
    // home folder, so 0 is the failing result.
    EXPECT_NE(found, 0);
}

}  // namespace
