// The people a post concerns and the names a reply starts with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/commands/account_answers.h"

using namespace quilmo::social;
using nlohmann::ordered_json;
using Choices = std::vector<std::string>;

namespace {

ordered_json answers_person(const std::string& acct, const std::string& url = "") {
    ordered_json account{{"id", acct + "-id"}, {"acct", acct}, {"username", acct}};
    if (!url.empty()) account["url"] = url;
    return account;
}

ordered_json answers_post(const ordered_json& author, const std::string& html = "<p>Hi</p>") {
    return {{"id", "1"}, {"account", author}, {"content", html}};
}

const std::string answers_own = "https://own.example";

}  // namespace

TEST(SocialAccountAnswers, ChoicesNameEachPersonOnceWithTheirPart) {
    const ordered_json favourite{{"type", "favourite"}, {"account", answers_person("ann")}};
    EXPECT_EQ(
        user_choices_from_status(answers_post(answers_person("carol")), favourite, answers_own),
        (Choices{"Favourited by: ann", "carol"}));

    // A boost: the author, then the booster; someone already named is not named again.
    ordered_json boost = answers_post(answers_person("ann"), "");
    boost["reblog"] = answers_post(answers_person("dave"), "<p>@ann thanks, and @Dave too</p>");
    boost["reblog"]["mentions"] =
        ordered_json::array({answers_person("ann"), answers_person("erin@far.example")});
    const ordered_json reblog{{"type", "reblog"}, {"account", answers_person("ann")}};
    EXPECT_EQ(user_choices_from_status(boost, reblog, answers_own),
              (Choices{"Boosted by: ann", "Author: dave", "erin@far.example"}));

    // A quote's author; names in the text are cleaned, an e-mail address is a person.
    ordered_json quoting = answers_post(answers_person("bob"),
                                        "<p>Ask (@gus.) or write to jo.smith@mail.example. "
                                        "Also @hal@other.example!</p>");
    quoting["quote"] = {{"state", "accepted"},
                        {"quoted_status", answers_post(answers_person("fay"))}};
    EXPECT_EQ(user_choices_from_status(quoting, nullptr, answers_own),
              (Choices{"bob", "Quoted author: fay", "jo.smith@mail.example", "hal@other.example",
                       "gus"}));

    // Read from another server: a bare name is that server's.
    ordered_json far = answers_post(answers_person("ivy"), "<p>cc @jay</p>");
    far["_source_instance"] = "far.example";
    EXPECT_EQ(user_choices_from_status(far, nullptr, answers_own),
              (Choices{"ivy@far.example", "jay@far.example"}));
    far["_source_instance"] = "OWN.example";
    EXPECT_EQ(user_choices_from_status(far, nullptr, answers_own), (Choices{"ivy", "jay"}));
}

TEST(SocialAccountAnswers, AReplyAddressesEveryoneButTheOwnAccount) {
    ordered_json mine = answers_person("me");
    ordered_json mention = answers_post(answers_person("ann"), "<p>@me @bob hello</p>");
    mention["mentions"] =
        ordered_json::array({answers_person("me@own.example"), answers_person("bob"),
                             answers_person("me@elsewhere.example"), answers_person("bob")});
    EXPECT_EQ(reply_prefix(mention, false, "@me", false, answers_own), "@ann ");
    // The own name written with a server, and the same local name elsewhere, are left out.
    EXPECT_EQ(reply_prefix(mention, true, "me", false, answers_own), "@ann @bob ");

    ordered_json boost = answers_post(answers_person("ann"), "");
    boost["reblog"] = answers_post(answers_person("me"));
    // The second account answers the first account's post, boosted by ann.
    EXPECT_EQ(reply_prefix(boost, true, "work", false, answers_own), "@me @ann ");
    EXPECT_EQ(reply_prefix(boost, true, "me", false, answers_own), "@ann ");
    EXPECT_EQ(reply_prefix(answers_post(answers_person("me")), false, "me", false, answers_own),
              "");

    // Mastodon: a bare name from another server is qualified by the post's server,
    // else by the account's or the post's address.
    ordered_json far = answers_post(answers_person("kim"));
    far["_source_instance"] = "far.example:8443";
    EXPECT_EQ(reply_prefix(far, false, "me", true, answers_own), "@kim@far.example ");
    EXPECT_EQ(reply_prefix(answers_post(answers_person("lee", "https://other.example/@lee")), false,
                           "me", true, answers_own),
              "@lee@other.example ");
    EXPECT_EQ(reply_prefix(answers_post(answers_person("lee", "https://own.example/@lee")), false,
                           "me", true, answers_own),
              "@lee ");
    EXPECT_EQ(reply_prefix(answers_post(answers_person("lee", "https://other.example/@lee")), false,
                           "me", false, answers_own),
              "@lee ");
}
