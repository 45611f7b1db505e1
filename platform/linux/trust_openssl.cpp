/*
 * Checks a file's bytes against an Ed25519 signature and a public key given as PEM text. A
 * malformed signature or key, an OpenSSL failure and a mismatch all come back as the same false.
 */
#include <quilmo/platform/trust.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "base/files.h"

namespace quilmo::platform {

bool verify_publisher_signature(const std::filesystem::path& file, std::string_view signature,
                                std::string_view public_key_pem) {
    const std::string data = base::read_file_bytes(file);  // Ed25519 signs the whole message
    if (signature.size() != 64 || public_key_pem.empty()) return false;
    // The BIO reads from public_key_pem in place, so that text must outlive the parsing.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())), &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The digest stays null because Ed25519 does its own hashing; naming one makes the init fail.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 is a match: 0 is a mismatch, and a negative value is an error that a plain truth test
    // would accept.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

}  // namespace quilmo::platform
