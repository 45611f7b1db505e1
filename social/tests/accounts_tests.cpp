// accounts.json: protected tokens, the older plain form, another user's file,
// the reading rule and the identity keys and labels.
#include <gtest/gtest.h>

#include <quilmo/platform/secrets.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "social/core/accounts.h"
#include "social/core/settings_backups.h"
#include "social/core/storage.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;

namespace {

Account mastodon_account() {
    return {"https://host", "client-id", "secret-one-1234", "token-two-5678",
            "reader",       "42",        "mastodon"};
}

// For Bluesky the refresh token sits in client_secret and the access token in access_token, so
// both are covered by the same protection checks.
Account bluesky_account() {
    return {"https://bsky.social", "alice.test",    "refresh-jwt-abc", "access-jwt-def",
            "alice.test",          "did:plc:alice", "bluesky"};
}

TEST(SocialAccounts, SavedTokensAreProtectedAndReadBack) {
    TempDir dir;
    AccountsFile file(dir.path);
    const std::vector<Account> accounts = {mastodon_account(), bluesky_account()};
    ASSERT_TRUE(file.save(accounts));
    const std::string text = read_all(file.path());
    for (const char* secret : {"secret-one", "token-two", "refresh-jwt", "access-jwt"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // grep exits with 1 when it found no match and with 2 on an error such as a missing file.
    // Expecting exactly 1 therefore also shows that the file could be read.
    EXPECT_EQ(run_shell("grep -q -e secret-one -e token-two -e refresh-jwt -e access-jwt " +
                        quoted(file.path().string())),
              1);
    // ordered_json keeps the keys as they stand in the file; the plain json type would sort them
    // and hide a changed order.
    const auto stored = nlohmann::ordered_json::parse(text);
    std::vector<std::string> names;
    for (const auto& [name, value] : stored[0].items()) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"instance", "client_id", "client_secret", "access_token",
                                        "display_name", "account_id", "platform"}));
    // The client id is stored as readable text; only the two token fields are checked for
    // protection.
    EXPECT_EQ(stored[0]["client_id"], "client-id");

    // A new object has nothing from the save in memory, so these accounts come from the disk.
    const auto read = AccountsFile(dir.path).load();
    EXPECT_EQ(read.accounts, accounts);
    EXPECT_FALSE(read.partial);
    EXPECT_TRUE(read.need_sign_in.empty());
}

TEST(SocialAccounts, APlainFileOfTheOlderFormIsReadAndProtectedByTheNextSave) {
    TempDir dir;
    AccountsFile file(dir.path);
    // The comma expression creates the folder before the path is handed to write_all. The JSON
    // leaves out display_name, account_id and platform, whose defaults are checked below: an empty
    // name and "mastodon".
    write_all((fs::create_directories(file.path().parent_path()), file.path()),
              R"([{"instance": "https://host", "client_id": "c", "client_secret": "plain-secret",)"
              R"( "access_token": "plain-token"}])");
    auto read = file.load();
    ASSERT_EQ(read.accounts.size(), 1u);
    EXPECT_EQ(read.accounts[0].client_secret, "plain-secret");
    EXPECT_EQ(read.accounts[0].access_token, "plain-token");
    EXPECT_EQ(read.accounts[0].display_name, "");
    EXPECT_EQ(read.accounts[0].platform, "mastodon");
    ASSERT_TRUE(file.save(read.accounts));
    // This looks at the file after both a load and a save; the next test checks it after the load
    // alone.
    EXPECT_EQ(read_all(file.path()).find("plain-"), std::string::npos);
    EXPECT_EQ(AccountsFile(dir.path).load().accounts, read.accounts);
}

// Plain tokens of the older form are protected as the file is read, so no
// backup made after the start ever holds them in the clear.
TEST(SocialAccounts, APlainFileIsProtectedAsItIsReadBeforeAnyBackupCopiesIt) {
    TempDir dir;
    AccountsFile file(dir.path);
    fs::create_directories(file.path().parent_path());
    write_all(file.path(),
              R"([{"instance": "https://host", "client_id": "c", "client_secret": "plain-secret",)"
              R"( "access_token": "plain-token"}])");
    write_all(file.path().parent_path() / "settings.json", "{}");
    const auto read = file.load();
    ASSERT_EQ(read.accounts.size(), 1u);
    EXPECT_EQ(read.accounts[0].access_token, "plain-token");
    EXPECT_TRUE(read.notice.empty()) << read.notice;
    // Nothing has called save yet, so the plain tokens can only have left the file during load.
    EXPECT_EQ(read_all(file.path()).find("plain-"), std::string::npos);
    const auto backup = create_settings_backup(dir.path);
    ASSERT_TRUE(backup);
    // Searches the whole backup recursively; exit status 1 means that no file in it holds a plain
    // token.
    EXPECT_EQ(run_shell("grep -rq plain- " + quoted(backup->string())), 1);
    EXPECT_EQ(AccountsFile(dir.path).load().accounts, read.accounts);
}

// A key refused for a while (its mode, say) must not cost the stored tokens:
// they stay on disk as they were, and come back once the key is usable again.
TEST(SocialAccounts, TokensThatCannotBeOpenedAreKeptAsStoredThroughASave) {
    TempDir dir;
    AccountsFile file(dir.path);
    ASSERT_TRUE(file.save({mastodon_account()}));
    // The exact stored text is kept to show below that a load with a refused key does not rewrite
    // the file.
    const std::string stored = read_all(file.path());
    const fs::path key = quilmo::platform::secrets_key_file();
    ASSERT_TRUE(fs::exists(key));
    // Making the key readable by others is what gets it refused. The object that loads and later
    // saves is created after this, so it works with the refused key from the start.
    fs::permissions(key, fs::perms::others_read, fs::perm_options::add);
    AccountsFile refused(dir.path);
    const auto read = refused.load();
    ASSERT_EQ(read.accounts.size(), 1u);
    EXPECT_EQ(read.accounts[0].access_token, "");
    // The account itself is still listed, with its token empty, and is named by its key: instance,
    // a bar, then account id.
    EXPECT_EQ(read.need_sign_in, std::vector<std::string>{"https://host|42"});
    EXPECT_EQ(read_all(file.path()), stored);
    // The display name changes meanwhile; the tokens must not become "".
    auto renamed = read.accounts;
    renamed[0].display_name = "reader2";
    // Saved while the key is still refused, by the object that did the load. The accounts passed
    // in carry empty tokens, yet the stored ones have to survive.
    const auto saved = refused.save(renamed);
    // The mode is put back before the result is asserted. A failed ASSERT leaves the test at once,
    // and the key would otherwise stay refused for the tests that follow.
    fs::permissions(key, fs::perms::others_read, fs::perm_options::remove);
    ASSERT_TRUE(saved) << saved.reason();
    const auto again = AccountsFile(dir.path).load();
    ASSERT_EQ(again.accounts.size(), 1u);
    // The original tokens with the new display name: the save took over the change and kept the
    // secrets.
    Account expected = mastodon_account();
    expected.display_name = "reader2";
    EXPECT_EQ(again.accounts[0], expected);
    EXPECT_TRUE(again.need_sign_in.empty());
}

TEST(SocialAccounts, AnotherUserReadsTheTokensEmptyAndIsAskedToSignInAgain) {
    TempDir dir;
    // Folder and file are opened to everyone, so that the other user can read the file itself.
    // Empty tokens then come from the protection and not from a denied read.
    fs::permissions(dir.path, fs::perms::all, fs::perm_options::add);
    AccountsFile file(dir.path);
    ASSERT_TRUE(file.save({mastodon_account()}));
    fs::permissions(file.path(), fs::perms::others_read, fs::perm_options::add);
    fs::permissions(file.path().parent_path(), fs::perms::all, fs::perm_options::add);

    const fs::path output = dir / "out.json";
    // A copy beside the data: the build folder may lie where the other user cannot
    // reach (a clone under /root).
    const fs::path reader_copy = dir / "social_accounts_reader";
    fs::copy_file(quilmo::testing::test_bin_dir() / "social_accounts_reader", reader_copy);
    fs::permissions(reader_copy, fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const std::string reader = reader_copy.string();
    // runuser needs root. The redirection belongs to the outer shell, so the output file is
    // written by the test's own user, not by nobody.
    ASSERT_EQ(run_shell("runuser -u nobody -- " + quoted(reader) + " " + quoted(dir.path.string()) +
                        " > " + quoted(output.string())),
              0);
    const auto seen = nlohmann::json::parse(read_all(output));
    // One account with its pair of client_secret and access_token, both empty.
    EXPECT_EQ(seen["tokens"], nlohmann::json::parse(R"([["", ""]])"));
    EXPECT_EQ(seen["need_sign_in"], nlohmann::json::array({"https://host|42"}));

    // The owner still opens them.
    EXPECT_EQ(AccountsFile(dir.path).load().accounts[0], mastodon_account());
}

TEST(SocialAccounts, ReadingSkipsBadElementsAndCopiesThePartialFileAsideBeforeSaving) {
    TempDir dir;
    AccountsFile file(dir.path);
    fs::create_directories(file.path().parent_path());
    // Five elements, of which the first and last are kept. The second has an unknown key, the
    // third is a number and the fourth lacks access_token. The last shows that a known optional
    // key such as display_name is accepted.
    const std::string original =
        R"([{"instance": "https://a", "client_id": "c", "client_secret": "s", "access_token": "t"},)"
        R"( {"instance": "https://b", "client_id": "c", "client_secret": "s", "access_token": "t",)"
        R"( "note": "extra"}, 7, {"instance": "https://c", "client_id": "c", "client_secret": "s"},)"
        R"( {"instance": "https://d", "client_id": "c", "client_secret": "s", "access_token": "t",)"
        R"( "display_name": "dee"}])";
    write_all(file.path(), original);
    auto read = file.load();
    ASSERT_EQ(read.accounts.size(), 2u);
    EXPECT_EQ(read.accounts[0].instance, "https://a");
    EXPECT_EQ(read.accounts[1].display_name, "dee");
    EXPECT_TRUE(read.partial);
    ASSERT_TRUE(file.save(read.accounts));
    ASSERT_TRUE(file.save(read.accounts));  // only the first save copies aside

    std::vector<fs::path> asides;
    for (const auto& entry : fs::directory_iterator(file.path().parent_path()))
        if (entry.path().filename().string().rfind("accounts.json.unreadable-", 0) == 0)
            asides.push_back(entry.path());
    ASSERT_EQ(asides.size(), 1u);
    // The copy holds the text from before the first save, including the elements that were
    // skipped.
    EXPECT_EQ(read_all(asides[0]), original);

    // A file that cannot be used at all is set aside as it is read.
    for (const char* whole : {"{}", "[", "\xEF\xBB\xBF[]"}) {
        // Three ways to be unusable as a whole: an object instead of an array, JSON that is cut
        // off, and an array behind a byte order mark.
        write_all(file.path(), whole);
        const auto damaged = AccountsFile(dir.path).load();
        EXPECT_TRUE(damaged.accounts.empty()) << whole;
        EXPECT_TRUE(damaged.partial) << whole;
        EXPECT_NE(damaged.notice.find("accounts.json could not be read. It was kept as "
                                      "accounts.json.unreadable-"),
                  std::string::npos)
            << damaged.notice;
        EXPECT_FALSE(fs::exists(file.path())) << whole;
    }
    // The last damaged file has been moved away, so this load finds no accounts.json; a missing
    // file does not count as partial.
    EXPECT_FALSE(AccountsFile(dir.path).load().partial);
}

TEST(SocialAccounts, AFailedSaveIsReportedAndLeavesTheFileAlone) {
    TempDir dir;
    // A plain file takes the name of the folder that the save needs, so the folder cannot be
    // created. The last check shows that this file was not overwritten.
    write_all(dir / "Settings", "a file where the folder should be");
    AccountsFile file(dir.path);
    const auto result = file.save({mastodon_account()});
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.reason().empty());
    EXPECT_EQ(read_all(dir / "Settings"), "a file where the folder should be");
}

TEST(SocialAccounts, IdentityKeysAndLabels) {
    Account mastodon = mastodon_account();
    mastodon.instance = "https://host/";
    EXPECT_EQ(account_key(mastodon), "https://host|42");
    EXPECT_EQ(account_label(mastodon), "reader on host");

    Account bluesky = bluesky_account();
    bluesky.instance = "S";
    bluesky.account_id = "D";
    EXPECT_EQ(account_key(bluesky), "bluesky|S|D");
    // Without a display name the label falls back to the instance, not to the client id.
    bluesky.display_name.clear();
    EXPECT_EQ(account_label(bluesky), "S on Bluesky");

    // With neither account id nor display name, the key ends in the first eight characters of the
    // access token. They are counted as characters, not bytes: the two-byte letter plus "bcdefgh".
    // The literal is split because the "b" after \xA9 would be read as part of the hex escape.
    Account bare{"https://h:8443//",
                 "c",
                 "s",
                 "\xC3\xA9"
                 "bcdefghijk",
                 "",
                 "",
                 ""};
    EXPECT_EQ(account_key(bare),
              "https://h:8443|\xC3\xA9"
              "bcdefgh");
    // The label uses the instance as written, slashes included, in place of the name, and keeps
    // the port in the host part.
    EXPECT_EQ(account_label(bare), "https://h:8443// on h:8443");
    bare.display_name = "me";
    // A display name is preferred to the token as the last part of the key.
    EXPECT_EQ(account_key(bare), "https://h:8443|me");
    // Without a scheme the whole instance text serves as the host.
    Account no_host{"host-only", "c", "s", "t", "me", "", ""};
    EXPECT_EQ(account_label(no_host), "me on host-only");
}

}  // namespace
