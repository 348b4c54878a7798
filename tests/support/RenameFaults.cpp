/*
 * Builds the "NAME=value" environment entries the preloaded library reads, their fields joined by
 * ':' in the order the library parses them.
 */
#include "tests/support/RenameFaults.h"

#include "tests/support/BuildPaths.h"

namespace Veskor::TestSupport {

std::string FailingRenames(const std::string& numbers) { return "TARNO_TEST_FAILING_RENAMES=" + numbers; }

std::string StopAtRename(long number) { return "TARNO_TEST_STOP_AT_RENAME=" + std::to_string(number); }

std::string FailingCloses(const std::string& part) { return "TARNO_TEST_FAILING_CLOSE=" + part; }

std::string NoNamelessFiles() { return "TARNO_TEST_NO_NAMELESS_FILES=1"; }

std::string StopAtCreate(const std::string& part) { return "TARNO_TEST_STOP_AT_CREATE=" + part; }

std::string StopAtOpen(const std::string& name, long number)
{
    // Number first: the library reads it up to the first ':' and takes all the rest as the name,
    // so a name holding ':' still matches.
    return "TARNO_TEST_STOP_AT_OPEN=" + std::to_string(number) + ":" + name;
}

std::string StopAtWritten(const std::string& part, std::uint64_t bytes)
{
    return "TARNO_TEST_STOP_AT_WRITTEN=" + std::to_string(bytes) + ":" + part;
}

std::string HoldAtWritten(const std::string& part, std::uint64_t bytes)
{
    return "TARNO_TEST_HOLD_AT_WRITTEN=" + std::to_string(bytes) + ":" + part;
}

std::string LateSignals() { return "TARNO_TEST_LATE_SIGNALS=1"; }

std::string FailingAllocations(unsigned long from, std::size_t bytes, unsigned long count)
{
    // FROM:BYTES:COUNT, as FailingAllocations(5, 1024, 2) gives "5:1024:2": the allocations of
    // 1024 bytes or more numbered 5 and 6 fail, and later ones succeed.
    return "TARNO_TEST_FAILING_ALLOCATIONS=" + std::to_string(from) + ":" + std::to_string(bytes) + ":" +
           std::to_string(count);
}

std::string FailingAllocationsAfterRename(long number)
{
    return "TARNO_TEST_FAILING_ALLOCATIONS_AFTER_RENAME=" + std::to_string(number);
}

std::string FailingThreads(unsigned long from, int error, unsigned long count)
{
    // The error number sits in the middle field, which the library returns from pthread_create for
    // each refused thread.
    return "TARNO_TEST_FAILING_THREADS=" + std::to_string(from) + ":" + std::to_string(error) + ":" +
           std::to_string(count);
}

std::string CountedThreads(const std::string& file) { return "TARNO_TEST_COUNTED_THREADS=" + file; }

std::string RenameFaultsLibrary() { return "LD_PRELOAD=" + RenameFaultsPath(); }

std::string RenameFaultsPath() { return BinPath(TARNO_RENAME_FAULTS_LIBRARY); }

}  // namespace Veskor::TestSupport
