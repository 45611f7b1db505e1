// Book lookup against a loopback stand-in for the Responses service: the answer
// forms, the tries and their waits (on a recording clock), the refused statuses,
// the cut error body and an abort in flight; keys and addresses that would
// break the request's headers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/tests/test_support.h"
#include "database_manager/book_lookup.h"
#include "database_manager/tests/fake_responses.h"

using namespace quilmo::database;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;
using std::chrono::milliseconds;

using quilmo::database::testing::Answer;
using quilmo::database::testing::FakeResponses;

namespace {

// Mixes filled and blank values on purpose: the empty string, the null, the zero and the false
// must each give no item, and the synopsis has spaces to trim. Of the four series books, one is an
// object, one a bare string, and the last two are empty and must leave no line.
const char* const READING_ANSWER =
    R"({"title": "The Hobbit", "author": "J. R. R. Tolkien", "first_published": "",)"
    R"( "publication_year": 1937, "print_pages": 320, "series": null, "series_number": 0,)"
    R"( "synopsis": "  A hobbit goes on a journey.  ", "notes": false,)"
    R"( "series_books": [{"title": "The Hobbit", "published": "1937", "note": ""},)"
    R"( "The Lord of the Rings", {}, ""]})";

// The answer text goes in as a JSON string, so dump() escapes its quotes and line breaks. The
// lookup therefore parses twice: first the response, then the text inside it.
std::string answer_with_text(const std::string& text) {
    return nlohmann::ordered_json{{"output_text", text}}.dump();
}

// The service pointed at the fake, with a recording clock in place of the waits.
struct Service {
    // The wait function captures this, so a Service has to stay where it was built; a copy would
    // go on recording into the first object's list. It returns true without sleeping, and the
    // lookup then goes on to its next try.
    explicit Service(const FakeResponses& fake) {
        service.api_base = fake.base();
        service.read_key = [] { return std::string("sk-test-key"); };
        service.wait = [this](milliseconds d) {
            waits.push_back(d.count());
            return true;
        };
    }
    BookLookupService service;
    // Milliseconds in the order asked for, one number for each wait between tries.
    std::vector<long> waits;
};

// Turns the outcome into a string so that a test can compare it in one line. An unexpected success
// shows up as a mismatch with "(no failure)". An exception of another type is not caught here.
std::string failure_of(const std::string& query, const BookLookupService& service) {
    try {
        lookup_book_information(query, service);
    } catch (const BookLookupError& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(BookLookupFake, CodeFencedAnswerGivesItemsFromTheRequestAsked) {
    FakeResponses fake(
        {{200, answer_with_text(std::string("```JSON\n") + READING_ANSWER + "\n```")}});
    Service s(fake);
    const auto items = lookup_book_information("Tolkien - The Hobbit", s.service);

    // The items keep this order, and numbers arrive as text. Series books become one value, a line
    // for each book joined by \r\n: title and date give "The Hobbit. 1937", where the empty note
    // adds nothing, and the bare string stands as it is.
    const std::vector<LookupItem> expected = {
        {"Title", "The Hobbit"},
        {"Author", "J. R. R. Tolkien"},
        {"Publication year", "1937"},
        {"Print pages", "320"},
        {"Synopsis", "A hobbit goes on a journey."},
        {"Series books", "The Hobbit. 1937\r\nThe Lord of the Rings"},
    };
    EXPECT_EQ(items, expected);
    // An ASSERT, because reading request 0 below makes sense only if one arrived.
    ASSERT_EQ(fake.request_count(), 1u);
    const httplib::Request req = fake.request(0);
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer sk-test-key");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
    const auto body = nlohmann::ordered_json::parse(req.body);
    EXPECT_EQ(body["model"], "gpt-5.5");
    EXPECT_EQ(body["max_output_tokens"], 5000);
    const std::string input = body["input"];
    // rfind with position 0 can match only at the start, so a result of 0 means that the input
    // begins with this text.
    EXPECT_EQ(input.rfind("Find details for this book request: Tolkien - The Hobbit\n\n", 0), 0u);
    // The shape is compared as printed text, so its indentation and its order of keys count too,
    // with title first and series_books last.
    EXPECT_NE(input.find("Return this exact JSON object shape:\n{\n  \"title\": \"\",\n"),
              std::string::npos);
    EXPECT_NE(input.find("  \"series_books\": [{\"title\": \"\", \"published\": \"\", \"note\": "
                         "\"\"}]\n}\n\nUse empty strings"),
              std::string::npos);
    EXPECT_TRUE(s.waits.empty());
}

TEST(BookLookupFake, TriesWaitsAndFailureTexts) {
    const std::string empty_values = answer_with_text(R"({"title": "", "series_books": []})");
    const std::string good = answer_with_text(READING_ANSWER);
    // One case is a script of answers and what the lookup must make of it. Where one answer is
    // listed but three requests are expected, the fake has to go on giving that answer.
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        size_t requests;
        std::vector<long> waits;
        std::string failure;  // empty: items come back
    };
    // A 503, a 429 and a 200 with nothing usable are all tried again, up to three requests with
    // waits of 1500 and then 3000 ms between them; the last failure gives the text. A 401 ends the
    // lookup at its first request, with no wait.
    const std::vector<Case> cases = {
        {"503 on every try",
         {{503, "busy"}},
         3,
         {1500, 3000},
         "Book lookup failed. HTTP 503.\n\nbusy"},
        {"401 at once",
         {{401, "{\"error\": \"bad key\"}"}},
         1,
         {},
         "Book lookup failed. HTTP 401.\n\n{\"error\": \"bad key\"}"},
        {"429 then an answer", {{429, ""}, {200, good}}, 2, {1500}, ""},
        {"every value empty",
         {{200, empty_values}},
         3,
         {1500, 3000},
         "No usable book information was returned."},
        {"no answer text",
         {{200, R"({"output": [{"content": [{"text": "  "}]}]})"}},
         3,
         {1500, 3000},
         "No book information was returned."},
        {"a list, not an object",
         {{200, answer_with_text("[1, 2]")}},
         3,
         {1500, 3000},
         "Book lookup did not return a usable result."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake and a new Service for each case, so that the request count and the recorded
        // waits start from nothing.
        FakeResponses fake(c.answers);
        Service s(fake);
        if (c.failure.empty())
            EXPECT_FALSE(lookup_book_information("A - T", s.service).empty());
        else
            EXPECT_EQ(failure_of("A - T", s.service), c.failure);
        EXPECT_EQ(fake.request_count(), c.requests);
        EXPECT_EQ(s.waits, c.waits);
    }
}

TEST(BookLookupFake, ErrorBodyShownIsCutAtTwoKilobytesAndTheKeyIsNotInIt) {
    FakeResponses fake({{400, std::string(5000, 'x')}});
    Service s(fake);
    const std::string failure = failure_of("A - T", s.service);
    // An exact comparison: 2048 of the 5000 characters follow the status line, and nothing is
    // added to mark the cut.
    EXPECT_EQ(failure, "Book lookup failed. HTTP 400.\n\n" + std::string(2048, 'x'));
    EXPECT_EQ(failure.find("sk-test-key"), std::string::npos);
}

TEST(BookLookupFake, StoppingAbortsTheRequestInFlight) {
    FakeResponses fake({{200, answer_with_text(READING_ANSWER)}});
    // Set before the lookup starts, so that the request is still unanswered when stop is raised.
    fake.make_slow();
    Service s(fake);
    std::atomic<bool> stop{false};
    // The service holds only the address of the flag, so stop must outlive the worker, which is
    // joined before this function ends.
    s.service.stop = &stop;
    std::atomic<bool> done{false};
    // A plain string shared with the worker: it is written before done is set and read here only
    // after join().
    std::string failure;
    std::thread worker([&] {
        failure = failure_of("A - T", s.service);
        done = true;
    });
    // Raising stop any earlier could end the lookup before it had sent a request, and the test
    // would then show nothing about one in flight.
    ASSERT_TRUE(fake.arrived().wait_for(milliseconds(5000)));
    stop = true;
    // Polls with a limit, so that a slow abort is reported by the check below before join() waits
    // for the worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(done) << "the request was not aborted";
    worker.join();
    EXPECT_EQ(failure, "Book lookup was cancelled.");
    // A cancelled lookup is not tried again, so the count stays at one.
    EXPECT_EQ(fake.request_count(), 1u);
}

TEST(BookLookup, AnswerTextsAndTheirObjects) {
    using J = nlohmann::ordered_json;
    // A top-level output_text is used trimmed. Without it, the text parts under output are joined
    // by a line break; the part with no text and the bare 5 among the items are skipped.
    EXPECT_EQ(response_output_text(J::parse(R"({"output_text": " a "})")), "a");
    EXPECT_EQ(response_output_text(
                  J::parse(R"({"output": [{"content": [{"text": "one"}, {"type": "x"}]}, 5,)"
                           R"( {"content": [{"text": "two"}]}]})")),
              "one\ntwo");
    struct Case {
        const char* text;
        const char* title;
    };
    // The object is found within a fence with or without a language tag, with or without a line
    // break before the closing fence, and between ordinary sentences.
    for (const Case& c : std::vector<Case>{
             {"```json\n{\"title\": \"A\"}\n```", "A"},
             {"```\n{\"title\": \"B\"}```", "B"},
             {"Here you are: {\"title\": \"C\"} Enjoy.", "C"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_book_lookup_json(c.text)["title"], c.title);
    }
    EXPECT_THROW(parse_book_lookup_json("not json"), BookLookupError);
}

TEST(BookLookupFake, KeyOrAddressWithALineBreakIsRefusedBeforeAnyRequest) {
    FakeResponses fake({{200, answer_with_text(READING_ANSWER)}});
    TempDir dir;
    // "QM" and the Base64 of "sk-a\r\nX-Injected: yes".
    write_all(dir / "Access.ini", "[APIKey]\nAPIKey=QMm8dzUJ8YCE8OoaiaD1WqLDzdsGVz\n");
    // No read_key is set here, so the key comes from key_file.
    BookLookupService service;
    service.api_base = fake.base();
    service.key_file = dir / "Access.ini";
    EXPECT_EQ(failure_of("Tolkien - The Hobbit", service),
              "OpenAI API key contains control characters, such as a line break, and cannot be "
              "used.");

    // The key is now a good one, so this refusal can come only from the address.
    write_all(dir / "Access.ini", "[APIKey]\nAPIKey=sk-plain\n");
    service.api_base = fake.base() + "/\r\nX-Injected: yes";
    EXPECT_EQ(failure_of("Tolkien - The Hobbit", service),
              "The book lookup address contains control characters.");
    EXPECT_EQ(fake.request_count(), 0u);

    // The same service with both values in order gets through, which shows that the refusals came
    // from the values. A key written plainly in the file is sent as it stands.
    service.api_base = fake.base();
    EXPECT_EQ(lookup_book_information("Tolkien - The Hobbit", service).front().value, "The Hobbit");
    EXPECT_EQ(fake.request(0).get_header_value("Authorization"), "Bearer sk-plain");
}

TEST(BookLookup, ServiceAddressMustKeepTheKeyOffPlainHttp) {
    for (const char* ok :
         {"https://api.openai.com", "http://127.0.0.1:8080", "http://localhost", "http://[::1]:9/"})
        EXPECT_TRUE(is_allowed_api_base(ok)) << ok;
    // Plain HTTP is for loopback hosts only, and the whole host name counts: 127.0.0.1.evil.test
    // merely begins like one. A scheme with no host after it is refused as well.
    for (const char* refused :
         {"http://api.openai.com", "http://127.0.0.1.evil.test", "ftp://x", "https://", ""})
        EXPECT_FALSE(is_allowed_api_base(refused)) << refused;
    BookLookupService service;
    service.api_base = "http://example.test";
    // A key is supplied so that the failure can only be about the address.
    service.read_key = [] { return std::string("k"); };
    EXPECT_EQ(failure_of("A - T", service), "The book lookup address must use HTTPS.");
}

TEST(BookLookup, ProposedQueryAndLikelyFields) {
    using Values = std::vector<std::pair<std::string, std::string>>;
    // Author comes first whatever the order of the fields, "Book Title" and "Writer" count as
    // title and author, and values are trimmed. With one of the two missing or empty, the other
    // stands alone without the dash.
    EXPECT_EQ(propose_book_query(Values{{"Book Title", " T "}, {"Writer", "A"}}), "A - T");
    EXPECT_EQ(propose_book_query(Values{{"Title", "T"}, {"Author", ""}}), "T");
    EXPECT_EQ(propose_book_query(Values{{"Author", "A"}}), "A");
    EXPECT_EQ(propose_book_query(Values{{"Notes", "x"}}), "");

    // The sample reading list's fields: each item onto the field of its name, but
    // First published and Series books, which have none there.
    const std::vector<std::string> reading = {
        "Author",           "Title",       "Series", "Series Number", "Status", "Format", "Genre",
        "Publication Year", "Print Pages", "Rating", "Synopsis",      "Notes"};
    // Gives the first reading field whose normalized name is among the likely ones, or an empty
    // string. Both sides have to be normalized for "Publication year" to meet "Publication Year".
    auto preselected = [&](const std::string& label) -> std::string {
        const auto likely = likely_field_names(label);
        for (const auto& name : reading)
            if (likely.count(normalized_field_name(name))) return name;
        return "";
    };
    EXPECT_EQ(preselected("Title"), "Title");
    EXPECT_EQ(preselected("Publication year"), "Publication Year");
    EXPECT_EQ(preselected("Print pages"), "Print Pages");
    EXPECT_EQ(preselected("Series number"), "Series Number");
    EXPECT_EQ(preselected("First published"), "");
    EXPECT_EQ(preselected("Series books"), "");
    // The value is trimmed before it is judged, and a word that is no clear yes leaves the box
    // alone.
    EXPECT_TRUE(lookup_value_ticks_checkbox(" Owned "));
    EXPECT_FALSE(lookup_value_ticks_checkbox("maybe"));
}
