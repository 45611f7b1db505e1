// Protected secrets with AES-256-GCM under a per-user key: the key file is made
// 0600 in a 0700 folder of the user's config folder, and a key file that
// another user owns or others can read is never used. The user id is bound into
// every blob, so a copied settings file does not open under another account.
#include <quilmo/platform/paths.h>
#include <quilmo/platform/secrets.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::platform {

namespace {

// Marks text made by protect(); unprotect() returns nothing for text without it. Changing it makes
// stored secrets unreadable.
constexpr std::string_view PREFIX = "qmprot1:";
constexpr size_t KEY_BYTES = 32;
// A blob is the nonce, the ciphertext and the tag in that order. GCM ciphertext is as long as the
// secret, so 5 bytes give 12 + 5 + 16 = 33.
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;

using Key = std::array<unsigned char, KEY_BYTES>;

// Not stored in the blob: both directions rebuild it, for example "quilmo-secret:1000" for user
// 1000. Any change to this text makes existing blobs fail to open.
std::string associated_data() { return "quilmo-secret:" + std::to_string(::getuid()); }

// Loops because read() may return fewer bytes than asked. End of file before size bytes is a
// failure, so a short key is not accepted.
bool read_exactly(int fd, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The key when the file is ours, private and whole; nothing otherwise.
std::optional<Key> read_key(const fs::path& file) {
    // O_NOFOLLOW refuses a symbolic link in place of the key file itself.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    Key key{};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // then read. Mode 0600 passes as 0600 & 077 is 0, while 0640 leaves 040 and is refused.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                    (st.st_mode & 077) == 0 && st.st_size == off_t(KEY_BYTES) &&
                    read_exactly(fd, key.data(), key.size());
    ::close(fd);
    if (!ok) return std::nullopt;
    return key;
}

class AesGcmSecrets final : public SecretsBackend {
  public:
    explicit AesGcmSecrets(fs::path key_file) : key_file_(std::move(key_file)) {}

    std::string protect(std::string_view secret) override {
        const Key key = key_or_create();
        std::string blob(NONCE_BYTES + secret.size() + TAG_BYTES, '\0');
        auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
        // Drawn anew for each call, because GCM loses its protection when a nonce repeats under
        // the same key. The same secret therefore gives different text each time.
        if (RAND_bytes(nonce, int(NONCE_BYTES)) != 1) fail();
        auto* cipher = nonce + NONCE_BYTES;
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
        const std::string aad = associated_data();
        int len = 0;
        // The order matters: key and nonce, then the associated data (a null output marks it as
        // such), then the secret, then the final step, and the tag only after that. The tag is
        // written right behind the ciphertext, in the last 16 bytes of the blob.
        if (!ctx ||
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(aad.data()),
                              int(aad.size())) != 1 ||
            EVP_EncryptUpdate(ctx.get(), cipher, &len,
                              reinterpret_cast<const unsigned char*>(secret.data()),
                              int(secret.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(TAG_BYTES),
                                cipher + secret.size()) != 1)
            fail();
        std::string text(PREFIX);
        text += base::encode_base64(blob);
        return text;
    }

    std::optional<std::string> unprotect(std::string_view protected_text) override {
        if (protected_text.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
        const auto blob = base::decode_base64_lenient(protected_text.substr(PREFIX.size()), true);
        // 28 bytes is the least a blob can hold, and stands for an empty secret. The check also
        // keeps the subtraction for cipher_size from wrapping below zero.
        if (!blob || blob->size() < NONCE_BYTES + TAG_BYTES) return std::nullopt;
        // Only reads the key and never creates one, since a new key could not open an existing
        // blob.
        const auto key = read_key(key_file_);
        if (!key) return std::nullopt;
        const auto* nonce = reinterpret_cast<const unsigned char*>(blob->data());
        const auto* cipher = nonce + NONCE_BYTES;
        const size_t cipher_size = blob->size() - NONCE_BYTES - TAG_BYTES;
        std::string plain(cipher_size, '\0');
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
        const std::string aad = associated_data();
        std::array<unsigned char, TAG_BYTES> tag{};
        std::memcpy(tag.data(), cipher + cipher_size, TAG_BYTES);
        int len = 0;
        auto* out = reinterpret_cast<unsigned char*>(plain.data());
        // The final step is where the tag is compared, so it must be set before that. Until then
        // the decrypted bytes are unverified, and plain is returned only once the step succeeds. A
        // different key, user id or altered byte ends in nullopt.
        if (!ctx ||
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
            EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(aad.data()),
                              int(aad.size())) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out, &len, cipher, int(cipher_size)) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(TAG_BYTES), tag.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1)
            return std::nullopt;
        return plain;
    }

  private:
    // Makes protect() throw, where unprotect() reports its failures as nullopt.
    [[noreturn]] static void fail() {
        throw std::runtime_error("Protected storage is not available.");
    }

    Key key_or_create() {
        if (auto key = read_key(key_file_)) return *key;
        std::error_code ec;
        // The error is not looked at here; if the folder is missing, opening the temporary file
        // below fails and throws.
        fs::create_directories(key_file_.parent_path(), ec);
        ::chmod(key_file_.parent_path().c_str(), 0700);
        Key key{};
        if (RAND_bytes(key.data(), int(key.size())) != 1) fail();
        // Made under a private name and linked into place, so two first uses never
        // end with different keys and a half-written key is never read.
        fs::path temp = key_file_;
        // Kept in the key's own folder because a hard link cannot cross file systems. The process
        // id keeps two starting programs from sharing a name.
        temp += ".new-" + std::to_string(::getpid());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail();
        // Synced before the link, so the final name does not appear ahead of its contents.
        const bool written =
            ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // A link refused (another start stored its key first) is read below all the same.
        const bool linked = written && ::link(temp.c_str(), key_file_.c_str()) == 0;
        static_cast<void>(linked);
        ::unlink(temp.c_str());
        // Returns what is on disk and not the local key, which is discarded if another start
        // linked first. A key file that exists but fails the checks in read_key() is not replaced:
        // the link is refused, this read fails again and the call throws.
        if (auto stored = read_key(key_file_)) return *stored;
        fail();
    }

    fs::path key_file_;
};

}  // namespace

fs::path secrets_key_file() {
    return known_folder(KnownFolder::AppData) / "quilmo" / "secrets.key";
}

std::shared_ptr<SecretsBackend> make_aes_gcm_secrets_backend(const fs::path& key_file) {
    return std::make_shared<AesGcmSecrets>(key_file);
}

}  // namespace quilmo::platform
