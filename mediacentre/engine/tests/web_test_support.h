// Loopback web servers for the web tests: plain HTTP, or HTTPS with a
// self-signed certificate made by `openssl req` once per run.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace quilmo::media::testing {

class LoopbackServer {
  public:
    /// HTTP, or HTTPS with the run's self-signed certificate.
    explicit LoopbackServer(bool https = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }
    /// Starts listening; add routes first.
    void start();
    /// "http://127.0.0.1:<port>" (or https).
    std::string base() const;
    std::string url(const std::string& path) const { return base() + path; }

  private:
    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = 0;
    std::thread thread_;
};

/// The PEM certificate of the run's self-signed loopback certificate.
std::string self_signed_certificate_file();

/// Points every service at `base`, clears keys and the CA override, and
/// removes proxy variables.
void point_services_at(const std::string& base);

}  // namespace quilmo::media::testing
