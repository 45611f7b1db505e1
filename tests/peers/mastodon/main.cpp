// The loopback Mastodon server as a program, for the main window's tests:
//   mastodon_peer [--port N] [--cert FILE --key FILE] [--account NAME]...
// prints "READY <url>" and, for each account, "TOKEN <name> <id> <token>", then
// serves until it is ended.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/mastodon/mastodon_peer.h"

namespace {
volatile std::sig_atomic_t ended = 0;
}

int main(int argc, char** argv) {
    quilmo::testing::MastodonPeer::Options options;
    int port = 0;
    std::vector<std::string> names;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--port")
            port = std::stoi(argv[i + 1]);
        else if (flag == "--cert")
            options.cert_file = argv[i + 1];
        else if (flag == "--key")
            options.key_file = argv[i + 1];
        else if (flag == "--account")
            names.push_back(argv[i + 1]);
    }
    std::signal(SIGTERM, [](int) { ended = 1; });
    std::signal(SIGINT, [](int) { ended = 1; });
    quilmo::testing::MastodonPeer peer(options);
    peer.start(port);
    std::printf("READY %s\n", peer.url().c_str());
    for (const auto& name : names) {
        const std::string id = peer.add_account(name, name);
        std::printf("TOKEN %s %s %s\n", name.c_str(), id.c_str(), peer.issue_token(id).c_str());
    }
    std::fflush(stdout);
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.stop();
    return 0;
}
