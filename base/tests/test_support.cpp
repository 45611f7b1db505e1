/*
 * Gives tests throwaway folders, shell runs, whole-file reads and writes, and two ways to stop a
 * write at a chosen size. One lowers the limit in this process and puts it back afterwards, the
 * other forks a child and reports whether a signal ended it.
 */
#include "base/tests/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quilmo::base::testing {

TempDir::TempDir() {
    // mkdtemp overwrites the X's in the buffer, so path is taken from tmpl only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quilmo-base-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A folder without owner permissions could not be emptied; the error_code overloads keep the
    // destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

int run_shell(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void with_file_size_limit(std::size_t bytes, const std::function<void()>& write) {
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // With the signal ignored the process lives on and the write returns EFBIG. Only the soft
    // limit drops, so it can be raised again.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        write();
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
}

bool killed_writing_past(std::size_t bytes, const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit small {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &small);
        // SIG_DFL undoes an inherited ignore, which would turn the kill into a plain write error.
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            write();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status);
}

}  // namespace quilmo::base::testing
