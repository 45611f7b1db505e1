// The certificate the tests' loopback servers present: one self-signed pair for
// 127.0.0.1 made by `openssl req` once per process, removed when it ends. Clients
// trust it through QUILMO_SERVICE_CA_FILE.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quilmo::testing {

struct PeerCertificate {
    std::string cert_file;
    std::string key_file;
};

inline const PeerCertificate& peer_certificate() {
    static const PeerCertificate made = [] {
        namespace fs = std::filesystem;
        static const fs::path dir =
            fs::temp_directory_path() / ("quilmo-peer-cert-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        PeerCertificate c{(dir / "cert.pem").string(), (dir / "key.pem").string()};
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + c.key_file +
            "' -out '" + c.cert_file +
            "' -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return c;
    }();
    return made;
}

}  // namespace quilmo::testing
