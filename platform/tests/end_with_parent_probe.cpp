// Starts `sleep 600` as a child that ends with its program, from a worker thread
// that ends at once, then waits to be killed. Prints the child's pid once the
// worker is gone and the child still runs, "died" when the worker's end took it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <quilmo/platform/processes.h>

int main() {
    std::optional<quilmo::platform::ChildProcess> child;
    pid_t worker_task = 0;
    std::thread worker([&] {
        worker_task = ::gettid();
        quilmo::platform::SpawnOptions options;
        options.end_with_parent = true;
        child.emplace(std::vector<std::string>{"sleep", "600"}, options);
    });
    worker.join();
    // A joined thread's task lingers a moment in the kernel; a signal tied to the
    // worker is sent by the time the task is gone.
    const std::string task = "/proc/self/task/" + std::to_string(worker_task);
    struct stat info {};
    while (::stat(task.c_str(), &info) == 0) std::this_thread::yield();
    if (!child->running()) {
        std::printf("died\n");
        return 1;
    }
    std::printf("%d\n", child->pid());
    std::fflush(stdout);
    for (;;) ::pause();
}
