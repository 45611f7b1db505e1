#pragma once
// Fault reports in the place of Windows' fault handler: when the process dies of
// a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), the signal's name
// and the call stack of every thread are written to an open file descriptor,
// then the process ends with that signal as it would have. The handler runs on
// an alternate stack (a stack overflow still reports) and makes only
// async-signal-safe calls.

namespace quilmo::platform {

/// Reports faults to `fd` from now on (replacing an earlier target). False when
/// the handlers could not be installed.
bool enable_fault_report(int fd);

/// Stops reporting: the default actions come back. The descriptor stays open.
void disable_fault_report();

/// Gives the calling thread an alternate signal stack, so a stack overflow on
/// it is reported too; the thread that enables the report gets one itself.
void prepare_thread_for_fault_report();

}  // namespace quilmo::platform
