#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Veskor::Utility {

// The interrupt watcher: what a signal that would end the run does with its files, from the
// watcher thread and the fault signals' handlers.

// On a signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN to SIGRTMAX, and
// SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS when another process sends them):
// removes every registered temporary file, writes one line "<program> ERROR: 'interrupted by
// SIG...; ...'" to standard error and ends the process with 128 + the signal's number. A signal
// that comes while a TemporaryFilesLock is held waits for its end: when its renames were taken
// back the line says so (and names what could not be put back); once a run's outputs are in
// place (KeepAsRunOutputs) the line says that instead and the run goes on to its end (which
// waits for that line, at exit: SettleInterrupts). A signal ignored when this is called stays
// ignored (nohup). SIGPIPE is ignored, so that a closed pipe
// fails the write instead of ending the run, and SIGXFSZ too, so that a write past the file size
// limit fails as a write error (EFBIG). SIGILL to SIGSYS raised by the process itself (a crash,
// abort) do what they did before: nothing is cleaned up after a fault. Call at the start of
// main, before any thread exists: the signals from outside are blocked in the calling thread,
// every thread started later inherits that, and one watcher thread waits for them, and for the
// others, which a handler hands on to it. Signals 32 and 33, the C library's own, are left to its
// handlers, which drop them when another process sends them: the run goes on.
void RemoveTemporaryFilesOnInterrupt(std::string_view program);

// Returns once the watcher has acted on every signal sent to the process before the call (one that
// ends the run never returns): its line is written and told (TellInterruptsTo). However long the
// watcher's thread waits to run: the watcher's own work never waits for the caller, which must
// not hold a TemporaryFilesLock. Also done at exit. Returns at once without a watcher.
void SettleInterrupts() noexcept;

// `tell` is told the text of each line RemoveTemporaryFilesOnInterrupt writes to standard error,
// and whether the process ends with it (an ERROR line; else a WARN line, the run going on), before
// the line is written: so that a run's log file says how the run ended too. Called on the thread
// that waits for the signals, under the temporary files' lock; it must return soon (a second at
// most), and must not take that lock. Empty: no one else is told.
void TellInterruptsTo(std::function<void(bool ends, const std::string& text)> tell);

}  // namespace Veskor::Utility
