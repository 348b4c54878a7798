#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veskor::TestSupport {

// The environment entries that make a program a test runs fail or stop at chosen renames of its
// own (each call of rename, renameat and renameat2 counts, from 1), closes, creations, opens or
// writes.
// Pass them to ProcessOptions::environment, with RenameFaultsLibrary.

// The renames numbered in `numbers` ("3,4") fail with EIO, as on a failing disk, and rename
// nothing.
std::string FailingRenames(const std::string& numbers);

// The program stops itself (SIGSTOP) just before rename `number`: the test sees it stopped there
// and continues it with SIGCONT.
std::string StopAtRename(long number);

// Every close of a file whose name (as the system tells it, the full path) holds `part` reports
// EIO, as a file system does that fails a write only when the file is closed; the file is closed.
std::string FailingCloses(const std::string& part);

// The file system makes no nameless file (open with O_TMPFILE fails with EOPNOTSUPP), as on
// some network and FUSE file systems: temporary files are made by name.
std::string NoNamelessFiles();

// The program stops itself (SIGSTOP) right after it creates a file (open with O_CREAT) whose name
// as given holds `part`, before anything else is done with it.
std::string StopAtCreate(const std::string& part);

// The program stops itself (SIGSTOP) just before its open for reading number `number` (from 1) of
// a file named `name` or ".../name" (open, openat, fopen and so C++ file streams): the test sees it
// stopped there, puts something else at the name, and continues it with SIGCONT.
std::string StopAtOpen(const std::string& name, long number);

// The program stops itself (SIGSTOP) once, right after the write that brings what it wrote to a file
// whose name holds `part` to `bytes` (0: its first write): the test sees it stopped there, acts,
// and continues it with SIGCONT.
std::string StopAtWritten(const std::string& part, std::uint64_t bytes);

// From the write that brings what it wrote to such a file to `bytes` on, the thread that wrote
// never goes on: the run can then end only by a signal, however long the test takes to send one.
std::string HoldAtWritten(const std::string& part, std::uint64_t bytes);

// A signal from outside that a thread waits for (sigwaitinfo) reaches it only once the program
// queues a signal to one of its own threads (pthread_sigqueue), as it does to wait for its watcher
// of signals to settle: the watcher acts as late as on the busiest machine, on every run.
std::string LateSignals();

// Every allocation (malloc and its kin, operator new's included) of at least `bytes`, counted from
// 1, fails with ENOMEM from number `from` on, as under a limit that memory never comes back from;
// only `count` of them when it is not 0, as where memory comes back.
std::string FailingAllocations(unsigned long from, std::size_t bytes = 0, unsigned long count = 0);

// Every allocation after rename `number` (counted as FailingRenames counts) fails with ENOMEM, as
// where memory runs out once a run's outputs are in place.
std::string FailingAllocationsAfterRename(long number);

// Every thread creation (pthread_create, counted from 1, the BAM library's included) fails with the
// error number `error` from number `from` on; only `count` of them when it is not 0, as where the
// system has room for a thread again a moment later.
std::string FailingThreads(unsigned long from, int error, unsigned long count = 0);

// The number of thread creations the program asked for (the BAM library's included), written into
// `file` at its end.
std::string CountedThreads(const std::string& file);

// LD_PRELOAD naming the library that does all of these.
std::string RenameFaultsLibrary();

// That library's path, for a test that runs a program as another user, who must reach it.
std::string RenameFaultsPath();

}  // namespace Veskor::TestSupport
