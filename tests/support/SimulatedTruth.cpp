/*
 * Runs the simulator through SimulatedReads and loads its adapters and reads from its FASTA files.
 * It then reads the truth table row by row, adding the inserts, the non-passing flag and the event
 * to each named read. Adapters are numbered from 0 in file order.
 */
#include "tests/support/SimulatedTruth.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/Simulation.h"

namespace Veskor::Deconcat::Test {

SimulatedData Simulate(const std::string& arguments)
{
    const TestSupport::SimulatedReads simulated{arguments};

    SimulatedData data;
    int32_t index = 0;
    for (const auto& a : TestSupport::ReadFasta(simulated.AdaptersFasta()))
        data.adapters.emplace_back(a.name, a.bases, index++);
    // Maps each read name to its index in data.reads; when a name repeats, the last index wins.
    std::map<std::string, size_t> byName;
    for (const auto& r : TestSupport::ReadFasta(simulated.ReadsFasta())) {
        byName[r.name] = data.reads.size();
        data.reads.push_back({r.name, r.bases, {}, false, ""});
    }

    std::ifstream truth(simulated.Truth());
    std::string line;
    std::getline(truth, line);  // header
    while (std::getline(truth, line)) {
        std::istringstream fields(line);
        std::string name, type, label, strand, event;
        TruthInsert insert;
        int32_t adapter = 0;
        int nonPassing = 0;
        fields >> name >> insert.begin >> insert.end >> type >> adapter >> insert.left >> insert.right >> label >>
            nonPassing >> strand >> event;
        // Any missing or unparsable field fails the stream, and the whole line is thrown in the
        // message.
        if (!fields) throw std::runtime_error("bad truth line: " + line);
        // Both at() calls throw std::out_of_range for a name that is not in the reads FASTA.
        TruthRead& read = data.reads.at(byName.at(name));
        // Every row for a read overwrites these, so the last row decides.
        read.nonPassing = nonPassing != 0;
        read.event = event;
        // Only "insert" rows add an insert; other rows only set the read's flag and event.
        if (type == "insert") {
            insert.passed = label == "PASSED";
            read.inserts.push_back(insert);
        }
    }
    return data;
}

}  // namespace Veskor::Deconcat::Test
