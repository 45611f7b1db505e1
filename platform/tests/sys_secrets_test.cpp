// The secrets area's AES-GCM backend: a private per-user key, blobs that hide
// the secret and refuse tampering, and key files that are not safe to use.
#include <quilmo/platform/secrets.h>
#include <quilmo/platform/testing.h>

#include <sys/stat.h>

#include <fstream>

#include "sys_test_env.h"

using namespace quilmo::platform;
namespace fs = std::filesystem;

namespace {

class SecretsTest : public testing_support::TempHomeTest {};

TEST_F(SecretsTest, ProtectedSecretsRoundTripUnderAPrivateKeyAndHideTheSecret) {
    const std::string secret = "s3cr\xC3\xA9t-token";
    const std::string blob = protect_secret(secret);
    EXPECT_TRUE(is_protected_secret(blob));
    EXPECT_EQ(blob.find("s3cr"), std::string::npos);
    EXPECT_NE(protect_secret(secret), blob);  // a fresh nonce each time
    EXPECT_EQ(unprotect_secret(blob), secret);
    EXPECT_EQ(unprotect_secret(protect_secret("")), "");

    const fs::path key = secrets_key_file();
    EXPECT_EQ(key, home / ".config/quilmo/secrets.key");
    EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(key.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::file_size(key), 32u);

    std::string tampered = blob;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    for (const std::string& bad :
         {tampered, std::string("plain text"), std::string("qmprot1:"), blob.substr(0, 20)})
        EXPECT_EQ(unprotect_secret(bad), std::nullopt) << bad;
}

TEST_F(SecretsTest, AKeyOthersCanReadIsNeitherUsedNorReplaced) {
    const std::string blob = protect_secret("token");
    const fs::path key = secrets_key_file();
    fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
    EXPECT_EQ(unprotect_secret(blob), std::nullopt);
    EXPECT_THROW(protect_secret("token"), std::runtime_error);
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::group_read, fs::perms::group_read);
    fs::permissions(key, fs::perms::group_read, fs::perm_options::remove);
    EXPECT_EQ(unprotect_secret(blob), "token");

    // Another key (another user's, or a new one) opens nothing made under the first.
    fs::remove(key);
    EXPECT_EQ(unprotect_secret(blob), std::nullopt);
    EXPECT_EQ(unprotect_secret(protect_secret("again")), "again");
}

}  // namespace
