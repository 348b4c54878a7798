/*
 * Runs the simulate-reads program with the given arguments into a new temporary folder and reads
 * its three outputs back into one SimulatedData. The adapters come from the adapters FASTA and the
 * reads from the reads FASTA. The truth TSV then fills in each read's flags and inserts. The
 * folder is removed before the data is returned.
 */
#include "tests/tools/split/SimulatedData.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bam/io/FastaReader.h"

namespace Veskor::Deconcat::Test {
namespace {

// Yields every record in file order; GetNext refills the same record, so each one is copied into
// the vector.
std::vector<BAM::FastaSequence> ReadFasta(const std::string& path)
{
    BAM::FastaReader reader(path);
    std::vector<BAM::FastaSequence> records;
    BAM::FastaSequence record;
    while (reader.GetNext(record)) records.push_back(record);
    return records;
}

}  // namespace

SimulatedData Simulate(const std::string& arguments)
{
    static int runs = 0;
    // The process id plus a per-process call counter gives each call its own folder, e.g.
    // tarno-finder-<pid>-0, then -1.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarno-finder-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    std::filesystem::create_directories(folder);
    const std::string prefix = (folder / "sim").string();
    const std::string command = std::string(TARNO_BIN_DIR) + "/simulate-reads " + arguments + " " + prefix;
    // A nonzero exit status throws before any output file is read.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);

    SimulatedData data;
    int32_t index = 0;
    // Each adapter's index is its position in the adapters file, counting from 0.
    for (const auto& a : ReadFasta(prefix + ".adapters.fasta")) data.adapters.emplace_back(a.Name(), a.Bases(), index++);
    // Maps a read's name to its index in data.reads so truth lines can find their read; with a
    // duplicated name, the later index wins.
    std::map<std::string, size_t> byName;
    for (const auto& r : ReadFasta(prefix + ".reads.fasta")) {
        byName[r.Name()] = data.reads.size();
        data.reads.push_back({r.Name(), r.Bases(), {}, false, ""});
    }

    std::ifstream truth(prefix + ".truth.tsv");
    std::string line;
    std::getline(truth, line);  // header
    while (std::getline(truth, line)) {
        std::istringstream fields(line);
        std::string name, type, label, strand, event;
        TruthInsert insert;
        int32_t adapter = 0;
        int nonPassing = 0;
        // Eleven whitespace-separated fields; a missing or non-numeric field fails the stream and
        // throws below.
        fields >> name >> insert.begin >> insert.end >> type >> adapter >> insert.left >> insert.right >> label >>
            nonPassing >> strand >> event;
        if (!fields) throw std::runtime_error("bad truth line: " + line);
        // A name absent from the reads file makes at() throw std::out_of_range.
        TruthRead& read = data.reads.at(byName.at(name));
        // Every truth line of a read overwrites these two, so its last line decides them.
        read.nonPassing = nonPassing != 0;
        read.event = event;
        // Only insert rows are kept as inserts, and an insert counts as passed only for the exact
        // label PASSED.
        if (type == "insert") {
            insert.passed = label == "PASSED";
            read.inserts.push_back(insert);
        }
    }
    std::filesystem::remove_all(folder);
    return data;
}

}  // namespace Veskor::Deconcat::Test
