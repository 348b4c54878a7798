// segment-reads: the finders and the segment builder on FASTA/FASTQ reads (see --help).
#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/runfiles/OutOfMemory.h"
#include "core/runfiles/RunFileChecks.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/ThreadStart.h"

#include "eval/segment-reads/FastaInputs.h"
#include "eval/segment-reads/SegmentReadsOptions.h"
#include "finder/BuildSegments.h"
#include "finder/MakeFinder.h"

namespace {

using namespace Veskor::Deconcat;

using Eval::Read;

// One tab-separated line per segment, each starting with the read's name, then begin, end, label
// and the left and right adapter indices; a read with no segments gives an empty string.
std::string Rows(const Read& read, const std::vector<Segment>& segments)
{
    std::string rows;
    for (const auto& s : segments) {
        rows += read.name;
        for (const auto& field : {std::to_string(s.interval.lower()), std::to_string(s.interval.upper()), LabelText(s),
                                  std::to_string(s.leftAdapterIndex), std::to_string(s.rightAdapterIndex)}) {
            rows += '\t';
            rows += field;
        }
        rows += '\n';
    }
    return rows;
}

// Reads both files whole, then segments every read on worker threads, and prints only after every
// worker has joined, so rows come out in read order and nothing is printed when any read fails;
// returns 0 or throws.
int Run(const Eval::SegmentReadsOptions& options)
{
    // Refused before anything is read, as tarno refuses its own inputs.
    Veskor::Utility::RefuseInputsThatAreNotFiles({options.adaptersFile, options.readsFile});
    const std::vector<Adapter> adapters =
        Eval::ReadAdapterFasta(options.adaptersFile, MaxAdapterBases(options.algorithm));
    const std::vector<Read> reads = Eval::ReadSequenceFile(options.readsFile);
    const auto finder = MakeFinder(options.algorithm, options.settings);
    const auto adapterCount = static_cast<int32_t>(adapters.size());

    // One slot per read, written only by the worker that took that index, so rows needs no lock.
    std::vector<std::string> rows(reads.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        try {
            // next++ hands each index to exactly one worker; a worker stops once the index it
            // takes is past the last read.
            for (size_t i = next++; i < reads.size(); i = next++) {
                const auto& bases = reads[i].bases;
                rows[i] = Rows(reads[i], BuildSegments(finder->FindAdapters(bases, adapters),
                                                       static_cast<int64_t>(bases.size()), adapterCount));
            }
        } catch (...) {
            // Only the first failure is kept; setting next to reads.size() makes every other
            // worker stop at its next fetch.
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = reads.size();
        }
    };
    // The clock starts after both files are read, so seconds covers finding and cutting alone.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    try {
        for (int t = 0; t < options.threads; ++t) workers.push_back(Veskor::Utility::StartThread(work));
    } catch (const std::exception& e) {
        // The workers started stop at their next read; the run fails, naming what it could not do.
        next = reads.size();
        for (auto& w : workers) w.join();
        // workers.size() + 1 is the 1-based number of the thread that could not start, for example
        // 3 when two had started.
        const std::string text = "could not start worker thread " + std::to_string(workers.size() + 1) + " of " +
                                 std::to_string(options.threads) + ": " + e.what();
        // Memory that ran out keeps its exit code.
        if (Veskor::Utility::FailureExitCode(e) == 12) throw Veskor::Utility::AddressSpaceExhausted{text};
        throw std::runtime_error{text};
    }
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Rethrown only after every join, so no worker still touches the locals the lambda captured by
    // reference.
    if (failure) std::rethrow_exception(failure);

    std::cout << "read\tbegin\tend\tlabel\tleft\tright\n";
    for (const auto& r : rows) std::cout << r;
    std::cout.flush();
    // The flush comes first so that a failed write shows in the stream's state here.
    if (!std::cout) throw std::runtime_error("could not write to standard output");

    size_t bases = 0;
    for (const auto& r : reads) bases += r.bases.size();
    std::cerr << std::fixed << std::setprecision(3) << "reads\t" << reads.size() << "\nbases\t" << bases
              << "\nseconds\t" << seconds << "\nMbases/s\t"
              << (seconds > 0 ? static_cast<double>(bases) / seconds / 1e6 : 0.0) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Installed first, so that it is in place for option parsing as well as the run.
    Veskor::Utility::InstallOutOfMemoryHandler("segment-reads");
    try {
        const auto options = Eval::ParseSegmentReadsOptions(std::vector<std::string>(argv + 1, argv + argc));
        // Help is acted on only after the whole command line has been parsed, so an unknown option
        // next to --help still ends in a usage error.
        if (options.help) {
            std::cout << Eval::SegmentReadsUsage();
            return 0;
        }
        return Run(options);
    } catch (const Veskor::EvalOptions::UsageError& e) {
        std::cerr << "segment-reads ERROR: " << e.what() << '\n' << Eval::SegmentReadsUsage();
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "segment-reads ERROR: " << Veskor::Utility::FailureText(e) << "\n";
        return Veskor::Utility::FailureExitCode(e);
    }
}
