// The Mastodon client against the loopback Mastodon server over TLS: paging,
// the server-information cache and limits, finding people, media, posting,
// profile updates and the sign-in.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "base/http.h"
#include "social/core/mastodon_client.h"
#include "social/tests/network_test_support.h"
#include "social/tests/social_test_env.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

namespace {

// Runs the client against a server object that logs requests, then checks both what the client
// returned and what it sent. Tests read the log by path with requests_to and call clear_requests
// between phases, so that counts cover just the latest call. Where time matters, a ManualClock is
// shared with the client and moved by the test. Instance information sits in a cache cleared
// through a static call, so a test that changes the server's instance has to clear it before
// asking again. The helper here gives the page sizes asked for, in order.
std::vector<std::string> limits_sent(
    const std::vector<quilmo::testing::MastodonPeer::LoggedRequest>& requests) {
    std::vector<std::string> limits;
    for (const auto& r : requests) limits.push_back(r.query_value("limit"));
    return limits;
}

// Covers the split of a count into pages, the cursor between pages and the two ways of stopping:
// enough items, or a page with fewer than asked for.
TEST(SocialMastodonClient, HomePagesByMaxIdAndStopsAtAShortPage) {
    MastodonServer server;
    server.peer.add_statuses(server.reader_id, 120);
    MastodonClient client(server.account());
    auto home = client.timeline("Home", 100);
    ASSERT_EQ(home.size(), 100u);
    auto requests = server.peer.requests_to("/api/v1/timelines/home");
    // 100 is asked for in pages of at most 40: 40, then 40, then the remaining 20. The server has
    // 120, so the count ends the paging here.
    EXPECT_EQ(limits_sent(requests), (std::vector<std::string>{"40", "40", "20"}));
    EXPECT_EQ(requests[0].query_value("max_id"), "");
    // Index 39 is the last of the first 40 statuses; its id becomes the cursor for the second
    // page.
    EXPECT_EQ(requests[1].query_value("max_id"), home[39]["id"].get<std::string>());
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + server.token);
    EXPECT_EQ(requests[0].header("User-Agent"), "QuilmoSocial");

    MastodonServer short_one;
    // 77 statuses give a page of 40 and one of 37. The second is short of its 40, so no third
    // request follows although 23 of the 100 are still wanted.
    short_one.peer.add_statuses(short_one.reader_id, 77);
    MastodonClient other(short_one.account());
    EXPECT_EQ(other.timeline("Unknown area", 100).size(), 77u);  // unknown areas read Home
    EXPECT_EQ(limits_sent(short_one.peer.requests_to("/api/v1/timelines/home")),
              (std::vector<std::string>{"40", "40"}));
    // Empties the log so the next check sees just the request with limit 1.
    short_one.peer.clear_requests();
    EXPECT_EQ(other.timeline("Home", 1).size(), 1u);
    EXPECT_EQ(limits_sent(short_one.peer.requests_to("/api/v1/timelines/home")),
              std::vector<std::string>{"1"});
    short_one.peer.clear_requests();
    EXPECT_EQ(other.timeline("Home", 0).size(), 77u);  // 0 counts as 100
}

TEST(SocialMastodonClient, LinkPagesStayOnTheInstancesOrigin) {
    MastodonServer server;
    // With these 100 accounts the blocks list is expected to hold 101, which takes one full page
    // of 80 and one of 21.
    for (int i = 0; i < 100; ++i) server.peer.add_account("user" + std::to_string(i));
    MastodonClient client(server.account());
    EXPECT_EQ(client.blocked_accounts().size(), 101u);  // pages of 80 along Link next
    EXPECT_EQ(limits_sent(server.peer.requests_to("/api/v1/blocks")),
              (std::vector<std::string>{"80", "80"}));

    MastodonServer elsewhere;
    // Makes the first page's next link point at a second server. The client must stop with the 80
    // accounts it has, and the other server's log must stay empty; following the link with the
    // usual headers would hand the account's token to a different origin.
    server.peer.set_foreign_next(elsewhere.peer.url() + "/api/v1/blocks?limit=80&offset=80");
    server.peer.clear_requests();
    EXPECT_EQ(client.blocked_accounts().size(), 80u);
    EXPECT_TRUE(elsewhere.peer.requests().empty());
}

// The first calls share one fetch, the clock then shows how long it lasts, and the later parts
// swap the server's answer and clear the cache to see how limits and quote support are derived.
TEST(SocialMastodonClient, TheInstanceIsCachedForAnHourAndGivesLimitsAndQuotes) {
    MastodonServer server;
    auto clock = std::make_shared<ManualClock>();
    MastodonClient client(server.account(), clock);
    EXPECT_EQ(client.status_character_limit(), 500);
    EXPECT_TRUE(client.quote_posts_supported());  // 4.5.0
    client.instance_info();
    // Three calls so far, the character limit, the quote check and instance_info, were served by a
    // single request.
    EXPECT_EQ(server.peer.requests_to("/api/v2/instance").size(), 1u);
    // One second short of the hour, so the poll limits must still come from the cache.
    clock->advance(3599s);
    client.poll_limits();
    EXPECT_EQ(server.peer.requests_to("/api/v2/instance").size(), 1u);
    // Passing true fetches again even though the cached answer has not expired.
    client.instance_info(true);
    EXPECT_EQ(server.peer.requests_to("/api/v2/instance").size(), 2u);

    // Quote support by case: 4.4.2 is too old, 5.0.0 passes although its minor number is 0, an API
    // version of 7 is enough even with version 4.3.0, and an answer with neither field means no
    // support.
    const struct {
        quilmo::testing::MastodonPeer::Json instance;
        bool quotes;
    } versions[] = {{{{"version", "4.4.2"}}, false},
                    {{{"version", "5.0.0"}}, true},
                    {{{"api_versions", {{"mastodon", 7}}}, {"version", "4.3.0"}}, true},
                    {{{"title", "none"}}, false}};
    for (const auto& v : versions) {
        server.peer.set_instance(v.instance);
        // The manual clock has not reached the hour, so without this the client would go on using
        // the previous row's answer.
        MastodonClient::clear_instance_cache();
        EXPECT_EQ(client.quote_posts_supported(), v.quotes) << v.instance.dump();
    }
    // Without configuration: the defaults.
    EXPECT_EQ(client.status_character_limit(), 500);
    // The last row of the table, which has a title and nothing else, is still the server's answer
    // here.
    EXPECT_EQ(client.poll_limits(), Json({{"max_options", 4},
                                          {"max_characters_per_option", 50},
                                          {"min_expiration", 300},
                                          {"max_expiration", 2629746}}));
    server.peer.set_instance({{"configuration",
                               {{"statuses", {{"max_characters", 1000}}},
                                {"polls", {{"max_options", 6}, {"min_expiration", nullptr}}},
                                {"accounts", {{"max_display_name_lenth", 40}}}}}});
    MastodonClient::clear_instance_cache();
    EXPECT_EQ(client.status_character_limit(), 1000);
    EXPECT_EQ(client.poll_limits()["max_options"], 6);
    // The server sent null for this value, which counts as missing and gives the default of 300.
    EXPECT_EQ(client.poll_limits()["min_expiration"], 300);
    EXPECT_EQ(client.account_limits()["max_display_name_length"], 40);
}

// A name with a domain goes on to search when the direct lookup fails, while a plain local name
// does not get that second chance. The two failures therefore surface as different exception
// types.
TEST(SocialMastodonClient, ARemoteNameWhoseLookupIs404IsFoundThroughSearch) {
    MastodonServer server;
    const std::string remote = server.peer.add_remote_account("bea", "far.test");
    MastodonClient client(server.account());
    const Json found = client.account_lookup("@bea@far.test");
    EXPECT_EQ(found["id"], remote);
    const auto searches = server.peer.requests_to("/api/v2search");
    const auto search = server.peer.requests_to("/api/v2/search");
    // A single search must be enough; the query checks below index its first entry, hence the
    // ASSERT.
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].query_value("resolve"), "true");
    EXPECT_EQ(search[0].query_value("type"), "accounts");
    try {
        client.account_lookup("nobody");
        FAIL();
    } catch (const HttpStatusError& error) {
        EXPECT_EQ(error.code, 404);  // a local name's 404 is the answer
    }
    try {
        // Neither lookup nor search knows this name, so the client raises its own error, which
        // quotes the name as it was given.
        client.account_lookup("ghost@far.test");
        FAIL();
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Could not find account ghost@far.test.");
    }
    EXPECT_EQ(client.account_lookup("reader")["id"], server.reader_id);
}

TEST(SocialMastodonClient, MediaStillProcessingIsAskedForEveryTwoSecondsOnTheClock) {
    MastodonServer server;
    // Three polls answer that the file is still processing and the fourth brings the url, which is
    // where the expected 4 below comes from.
    server.peer.set_media_processing_polls(3);
    TempDir dir;
    write_all(dir / "photo.png", "\x89PNG fake");
    auto clock = std::make_shared<ManualClock>();
    MastodonClient client(server.account(), clock);
    // Runs on another thread because upload_media blocks on the clock until this thread moves it.
    auto upload = std::async(std::launch::async,
                             [&] { return client.upload_media(dir / "photo.png", "A photo"); });
    // Each time the client waits on the clock, two seconds pass; the upload ends
    // on its own once the server has its url.
    int advances = 0;
    // Measured in real time, since the manual clock cannot tell that the upload has hung.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (upload.wait_for(1ms) != std::future_status::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        // Not yet waiting on the clock: a step taken now would be counted although no wait had
        // used it.
        if (clock->waiting() == 0) continue;
        clock->advance(2s);
        ++advances;
        // Lets the woken client leave its wait before the loop looks again. Otherwise the same
        // wait could be seen twice and the count would exceed 4.
        while (clock->waiting() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(advances, 4);
    const Json media = upload.get();
    EXPECT_FALSE(media["url"].get<std::string>().empty());
    const auto uploads = server.peer.requests_to("/api/v2/media");
    // The file is sent once; later questions go to the address of the media id, one for each of
    // the four steps of the clock.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].parts, (std::vector<std::string>{"description", "file"}));
    EXPECT_EQ(server.peer.requests_to("/api/v1/media/" + media["id"].get<std::string>()).size(),
              4u);
}

TEST(SocialMastodonClient, PostsPollsAndProfileUpdatesSendTheirFieldsInOrder) {
    MastodonServer server;
    MastodonClient client(server.account());
    PostRequest post;
    post.text = "Which one?";
    post.visibility = "unlisted";
    post.media_ids = {"7", "8"};
    post.poll = {{"options", {"Tea", "Coffee", "Water"}}, {"multiple", true}};
    client.post_status(post);
    const auto posts = server.peer.requests_to("/api/v1/statuses");
    ASSERT_EQ(posts.size(), 1u);
    std::vector<std::string> keys;
    // The form is walked as a sequence of pairs, so repeated keys and their order remain visible.
    for (const auto& [key, value] : posts[0].form) keys.push_back(key);
    // An array field is repeated once per element: two media ids, three options. The poll's expiry
    // and hide_totals are sent even though the request above leaves them out.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "visibility", "media_ids[]", "media_ids[]",
                                              "poll[options][]", "poll[options][]",
                                              "poll[options][]", "poll[expires_in]",
                                              "poll[multiple]", "poll[hide_totals]"}));
    std::vector<std::string> options;
    for (const auto& [key, value] : posts[0].form)
        if (key == "poll[options][]") options.push_back(value);
    EXPECT_EQ(options, (std::vector<std::string>{"Tea", "Coffee", "Water"}));
    EXPECT_EQ(posts[0].query_value("x"), "");

    TempDir dir;
    write_all(dir / "face.png", "\x89PNG");
    // Leaves out locked, discoverable and several other settings on purpose for the check below,
    // which expects their parts to be sent regardless. The avatar file is what calls for a
    // multipart body.
    const Json update = {{"display_name", "New Name"},
                         {"note", "About me"},
                         {"bot", true},
                         {"privacy", "public"},
                         {"language", "en"},
                         {"quote_policy", " public "},
                         {"fields", {{{"name", "Site"}, {"value", "https://me.test"}}}},
                         {"avatar_path", (dir / "face.png").string()}};
    EXPECT_EQ(client.update_credentials(update)["display_name"], "New Name");
    const auto patches = server.peer.requests_to("/api/v1/accounts/update_credentials");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].method, "PATCH");
    // rfind with position 0 tests for a prefix, so the rest of the boundary is left open.
    EXPECT_EQ(patches[0].content_type.rfind("multipart/form-data; boundary=----QuilmoSocial", 0),
              0u);
    EXPECT_EQ(patches[0].parts,
              (std::vector<std::string>{"display_name", "note", "locked", "bot", "discoverable",
                                        "hide_collections", "indexable", "show_featured",
                                        "source[privacy]", "source[sensitive]", "source[language]",
                                        "source[quote_policy]", "fields_attributes[0][name]",
                                        "fields_attributes[0][value]", "avatar"}));
    // With no file to send, the same call uses an ordinary form body. The log now holds both
    // updates, so back() picks this one.
    client.update_credentials({{"display_name", "Plain"}});
    const auto plain = server.peer.requests_to("/api/v1/accounts/update_credentials");
    EXPECT_EQ(plain.back().content_type, "application/x-www-form-urlencoded");
}

TEST(SocialMastodonClient, SignInRegistersExchangesTheCodeAndNamesTheAccount) {
    MastodonServer server;
    // The added slash must not survive: the account key checked further down is built on the url
    // without it.
    const std::string instance = normalize_instance_url(server.peer.url() + "/");
    const MastodonApp app = register_mastodon_app(instance);
    const auto apps = server.peer.requests_to("/api/v1/apps");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].form,
              (quilmo::testing::MastodonPeer::Fields{{"client_name", "QuilmoSocial"},
                                                     {"redirect_uris", "urn:ietf:wg:oauth:2.0:oob"},
                                                     {"scopes", "read write follow"}}));
    // The page the user opens shows the code they paste back.
    quilmo::base::HttpRequest page;
    page.url = mastodon_authorize_url(instance, app);
    // Has the request verify the server against the test certificate, as the page is fetched here
    // directly and not through the client.
    page.ca_file = test_certificate().cert;
    const auto answer = quilmo::base::http_request(page);
    std::smatch code;
    // An ASSERT because code[1] is used below. The match refers into answer.body, so answer has to
    // stay alive as long as code.
    ASSERT_TRUE(std::regex_search(answer.body, code, std::regex("value=\"([a-z0-9]+)\"")));
    // The spaces imitate a sloppy paste; the exchange has to succeed in spite of them.
    const std::string token = exchange_mastodon_code(instance, app, "  " + code[1].str() + " ");
    const Account account = signed_in_mastodon_account(instance, app, token);
    EXPECT_EQ(account_key(account), server.peer.url() + "|" + account.account_id);
    EXPECT_EQ(account.display_name, "reader");
    EXPECT_EQ(account.client_id, app.client_id);
    // The code was used up by the first exchange, so a second one is refused with an HTTP status
    // error.
    EXPECT_THROW(exchange_mastodon_code(instance, app, code[1].str()), HttpStatusError);
}

TEST(SocialMastodonClient, SentLearnsTheOwnIdOnceForEveryThread) {
    MastodonServer server;
    server.peer.add_statuses(server.reader_id, 3);
    // Kept by the test as well as given to the client, so the id the client stores in it can be
    // read afterwards.
    auto account = server.account();
    MastodonClient client(account);
    // Two threads ask while the account id may still be unknown; both must get the three statuses,
    // whichever learns the id first.
    auto a = std::async(std::launch::async, [&] { return client.timeline("Sent").size(); });
    auto b = std::async(std::launch::async, [&] { return client.timeline("Sent").size(); });
    EXPECT_EQ(a.get(), 3u);
    EXPECT_EQ(b.get(), 3u);
    EXPECT_EQ(account->snapshot().account_id, server.reader_id);
    // From here the log covers one more Sent call, which must find the id in the account and not
    // ask verify_credentials again.
    server.peer.clear_requests();
    client.timeline("Sent");
    EXPECT_TRUE(server.peer.requests_to("/api/v1/accounts/verify_credentials").empty());
}

}  // namespace
