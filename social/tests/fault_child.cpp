// Enables the fault log in the folder given, starts two waiting threads, then
// faults on the main thread.
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "social/core/diagnostic_log.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto log = quilmo::social::enable_fault_logging(argv[1]);
    if (!log) return 3;
    std::atomic<int> started{0};
    for (int i = 0; i < 2; ++i)
        std::thread([&started] {
            ++started;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }).detach();
    while (started < 2) std::this_thread::yield();
    // A store to a page mapped without access: a real fault, and not a null one,
    // which the undefined-behaviour sanitizer would stop before the fault log sees it.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 4;
    volatile int* nowhere = static_cast<int*>(page);
    *nowhere = 1;
    return 0;
}
