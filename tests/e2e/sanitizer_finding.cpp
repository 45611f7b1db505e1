// A program whose child reads freed memory and whose own exit is clean, for the
// harness's test that a sanitizer report fails the test whatever the exit code.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        auto* cell = new int(42);
        delete cell;
        const volatile int value = *cell;
        return value == 42 ? 0 : 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", argv[0], "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::puts("the child has ended");
    return 0;
}
