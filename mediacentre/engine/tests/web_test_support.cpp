#include "mediacentre/engine/tests/web_test_support.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "base/tests/loopback_server.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media::testing {
namespace fs = std::filesystem;

namespace {

// Holds file paths, not the PEM contents.
struct CertificatePair {
    std::string cert;
    std::string key;
};

// The static is initialised once, even with several threads calling. If openssl fails, the
// exception leaves it uninitialised and the next call tries again.
const CertificatePair& certificate_pair() {
    static const CertificatePair pair = [] {
        const fs::path folder = fresh_folder("certificate");
        CertificatePair p{(folder / "cert.pem").string(), (folder / "key.pem").string()};
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout " + p.key + " -out " +
            p.cert + " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
        return p;
    }();
    return pair;
}

}  // namespace

LoopbackServer::LoopbackServer(bool https) : https_(https) {
    if (https) {
        const auto& pair = certificate_pair();
        server_ = std::make_unique<httplib::SSLServer>(pair.cert.c_str(), pair.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
}

LoopbackServer::~LoopbackServer() {
    // A server that was never started has no thread to join. Otherwise stop must come first,
    // because the thread stays in its listening loop until then.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LoopbackServer::start() { port_ = base::testing::serve_on_loopback(*server_, thread_); }

std::string LoopbackServer::base() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string self_signed_certificate_file() { return certificate_pair().cert; }

// Both spellings of the proxy variables go, since a proxy would otherwise receive requests meant
// for loopback. They aren't restored afterwards.
void point_services_at(const std::string& base) {
    for (const char* v :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(v);
    WebServiceSettings s;
    s.maker_server = s.radio_browser_api = s.shoutcast_api = s.itunes_search = s.assemblyai_api =
        s.assemblyai_gateway = s.openai_api = base;
    s.shoutcast_tunein_host = "tunein.test";
    set_web_service_settings(s);
}

}  // namespace quilmo::media::testing
