/*
 * Answers HTTPS GETs on a loopback port from a map the test fills, and signs bytes with a fresh
 * Ed25519 key. The server runs in its own thread, started by the constructor, which returns once
 * it is running. The handler, serve() and requests() share one state under one mutex, so a test
 * may change answers and read the log while requests arrive. The signer shares nothing with the
 * server.
 */
#include "tests/peers/updates/update_peer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "tests/peers/tls/peer_certificate.h"

namespace quilmo::testing {

struct UpdatePeer::State {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex m;
    std::map<std::string, std::pair<std::string, std::string>> answers;  // body, type
    std::vector<LoggedRequest> log;
};

UpdatePeer::UpdatePeer() : state_(std::make_unique<State>()) {
    const PeerCertificate& c = peer_certificate();
    state_->server = std::make_unique<httplib::SSLServer>(c.cert_file.c_str(), c.key_file.c_str());
    State* s = state_.get();
    // The handler keeps a bare pointer to the state; that holds because the state sits on the heap
    // and the destructor joins the server thread before it is freed.
    s->server->Get(".*", [s](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(s->m);
        // Logged before the lookup, so a request that ends in 404 is in the log too.
        s->log.push_back({req.path, req.get_header_value("User-Agent")});
        const auto it = s->answers.find(req.path);
        if (it == s->answers.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(it->second.first, it->second.second.c_str());
    });
    s->port = s->server->bind_to_any_port("127.0.0.1");
    if (s->port <= 0) throw std::runtime_error("The update peer could not listen");
    s->thread = std::thread([s] { s->server->listen_after_bind(); });
    while (!s->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UpdatePeer::~UpdatePeer() {
    // stop() makes listen_after_bind() return, so the join can finish. Destroying a thread that is
    // still joinable would end the process.
    state_->server->stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string UpdatePeer::url() const { return "https://127.0.0.1:" + std::to_string(state_->port); }

void UpdatePeer::serve(const std::string& path, std::string body, std::string content_type) {
    std::lock_guard lock(state_->m);
    state_->answers[path] = {std::move(body), std::move(content_type)};
}

std::vector<UpdatePeer::LoggedRequest> UpdatePeer::requests() const {
    std::lock_guard lock(state_->m);
    return state_->log;
}

struct UpdateSigner::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

UpdateSigner::UpdateSigner() : key_(std::make_unique<Key>()) {
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key_->pkey) throw std::runtime_error("Could not make an Ed25519 key");
}

UpdateSigner::~UpdateSigner() = default;

std::string UpdateSigner::public_key_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_->pkey);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(n));
    BIO_free(bio);
    return pem;
}

std::string UpdateSigner::sign(std::string_view bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    size_t length = signature.size();
    // Ed25519 hashes within the signature scheme, so the digest stays null and the whole message
    // goes in one call.
    if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        EVP_MD_CTX_free(context);
        throw std::runtime_error("Could not sign");
    }
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return signature;
}

std::string UpdateSigner::sign_base64(std::string_view bytes) const {
    const std::string raw = sign(bytes);
    // The 64 signature bytes give 4 * (66 / 3) = 88 characters; the extra byte takes the NUL
    // EVP_EncodeBlock writes, and the resize to its return value cuts it off.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
    out.resize(size_t(n));
    return out;
}

}  // namespace quilmo::testing
