// Copies or moves its arguments with the platform's file operations: for tests that
// run it under resource limits. Prints "done", "aborted" or the error; exit 0, 0, 1.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <quilmo/platform/file_operations.h>

int main(int argc, char** argv) {
    // A file-size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 4) {
        std::fprintf(stderr, "usage: copy_probe copy|move DESTINATION SOURCE...\n");
        return 2;
    }
    quilmo::platform::FileOperationRequest request;
    request.kind = std::strcmp(argv[1], "move") == 0 ? quilmo::platform::FileOperationKind::Move
                                                     : quilmo::platform::FileOperationKind::Copy;
    request.destination = argv[2];
    for (int i = 3; i < argc; ++i) request.sources.emplace_back(argv[i]);
    try {
        std::printf("%s\n", quilmo::platform::copy_or_move(request) ? "aborted" : "done");
        return 0;
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
