#pragma once
// A server program a test starts on a loopback port it can only be given.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quilmo::base::testing {

/// A port of 127.0.0.1 that nothing listens on now (0 when none could be had).
inline int unused_loopback_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

/// Whether process `pid` itself listens on `port` of 127.0.0.1: a server that lost
/// the port to another process must not be taken for ready by that one's answers.
inline bool listens_on_loopback(int pid, int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string inode;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> node;
        if (local == wanted && state == "0A") inode = node;
    }
    if (inode.empty()) return false;
    const std::string socket = "socket:[" + inode + "]";
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code link_error;
        if (std::filesystem::read_symlink(fd.path(), link_error).string() == socket) return true;
    }
    return false;
}

/// Starts a server program that can only be given its port, not tell one it chose:
/// `start(port)` launches it on an unused port and says whether it is serving
/// there (false: it ended, as it does when another process took the port between
/// the look and its bind), and is called again on another port then. Returns the
/// port it serves on; throws after `tries` starts that ended.
inline int start_on_unused_port(const std::function<bool(int port)>& start, int tries = 5) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int port = unused_loopback_port();
        if (port > 0 && start(port)) return port;
    }
    throw std::runtime_error("the test server did not start on any loopback port");
}

}  // namespace quilmo::base::testing
