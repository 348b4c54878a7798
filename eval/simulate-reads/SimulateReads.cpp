// simulate-reads: test and evaluation data with a known truth (see --help).
#include <htslib/hts.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/runfiles/InputFile.h"
#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/OutOfMemory.h"
#include "core/runfiles/OutputFile.h"
#include "core/runfiles/RunFileChecks.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"
#include "eval/simulate-reads/ReadLayout.h"
#include "eval/simulate-reads/SimulatedBam.h"
#include "eval/simulate-reads/SimulatorOptions.h"
#include "eval/simulate-reads/TextOutput.h"
#include "src/tools/run/RunRefusals.h"

namespace {

using namespace Veskor::Simulator;

// Refuses the run's files as tarno refuses its own, before anything is read or written.
void RefuseRunFiles(const SimulatorOptions& o)
{
    // A prefix without a file name ("out/") would make hidden files in that folder.
    Veskor::Utility::RefuseOutputNameWithoutFileName(o.outputPrefix);
    // The list has to name every file Run writes, the fastq included when asked for, so that the
    // shared check sees all outputs and the adapters input together before anything is opened.
    Veskor::Utility::RunFiles files;
    files.outputName = o.outputPrefix + ".bam";
    files.outputs = {o.outputPrefix + ".adapters.fasta", o.outputPrefix + ".reads.fasta", o.outputPrefix + ".truth.tsv",
                     files.outputName};
    if (o.fastq) files.outputs.push_back(o.outputPrefix + ".reads.fastq");
    if (!o.adaptersFile.empty()) files.inputs.push_back(o.adaptersFile);
    Veskor::Deconcat::RefuseRunFiles(files);
}

// Parses FASTA: a '>' line opens a record named by the rest of the line, and each later non-empty
// line is appended to that record's bases, so a sequence may span lines. Bases are kept as
// written, with no case change or check of letters.
std::vector<SimulatedAdapter> ReadAdaptersFile(const std::string& path)
{
    Veskor::Utility::InputFileStream in{path};
    if (!in) {
        throw std::runtime_error("could not open adapters\n  file: " + Veskor::Utility::EscapedText(path) +
                                 "\n  reason: " + std::strerror(in.Error()));
    }
    std::vector<SimulatedAdapter> adapters;
    std::string line;
    while (std::getline(in, line)) {
        // Dropping a trailing carriage return lets files with CRLF line ends parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '>') {
            adapters.push_back({line.substr(1), ""});
        } else {
            // Bases before any '>' line have no record to join.
            if (adapters.empty())
                throw std::runtime_error("adapters file does not start with '>'\n  file: " +
                                         Veskor::Utility::EscapedText(path));
            adapters.back().bases += line;
        }
    }
    // getline stopping at end of file is not an error; only bad() marks a failed read.
    if (in.bad()) {
        throw std::runtime_error("could not read adapters\n  file: " + Veskor::Utility::EscapedText(path) +
                                 "\n  reason: " + std::strerror(errno));
    }
    // An empty file, or one of blank lines only, yields no record.
    if (adapters.empty()) throw std::runtime_error("no adapter in\n  file: " + Veskor::Utility::EscapedText(path));
    // An empty adapter would be placed as nothing, and the truth would list adapters that split refuses.
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!adapters[i].bases.empty()) continue;
        // Records are numbered from 1 in file order; a second header with no bases below it is
        // reported as record 2.
        throw std::runtime_error("adapter without bases\n  file: " + Veskor::Utility::EscapedText(path) +
                                 "\n  record: " + std::to_string(i + 1) + " (" +
                                 Veskor::Utility::EscapedText(adapters[i].name) + ")");
    }
    return adapters;
}

// The adapters read or drawn, refused before any is drawn when the reads they make would be too long.
std::vector<SimulatedAdapter> Adapters(const SimulatorOptions& o, Random& random)
{
    // Drawn adapters are checked against the asked-for count and longest length before
    // DrawAdapters runs, so a refused run draws nothing; read adapters are measured, e.g. lengths
    // 20, 45 and 33 give 45.
    if (o.adaptersFile.empty()) {
        RefuseTooLongReads(o, o.numAdapters, o.adapterMaxLength);
        return DrawAdapters(o, random);
    }
    std::vector<SimulatedAdapter> adapters = ReadAdaptersFile(o.adaptersFile);
    std::size_t longest = 0;
    for (const auto& a : adapters) longest = std::max(longest, a.bases.size());
    RefuseTooLongReads(o, static_cast<int64_t>(adapters.size()), static_cast<int64_t>(longest));
    return adapters;
}

// With probability lowRqFraction the quality is 0.800 to 0.980 in steps of 0.001 (Between is
// inclusive, so 181 values), otherwise 0.991 to 1.000. The Chance draw always comes first, so both
// branches shift the stream for later reads.
float DrawReadQuality(const SimulatorOptions& o, Random& random)
{
    if (random.Chance(o.lowRqFraction)) return 0.80F + static_cast<float>(random.Between(0, 180)) / 1000.0F;
    return 0.991F + static_cast<float>(random.Between(0, 9)) / 1000.0F;
}

// Writes a "read" row covering [0, length) with -1 and "-" in the piece columns, then one row per
// piece in read order; every row ends with the same non_passing, strand, event and rq columns,
// built once.
void WriteTruth(std::ostream& out, const std::string& name, const SimulatedRead& read, float rq)
{
    std::ostringstream tailText;
    tailText << '\t' << (read.nonPassing ? 1 : 0) << '\t' << (read.reversed ? "rev" : "fwd") << '\t' << read.event
             << '\t' << rq << '\n';
    const std::string tail = tailText.str();
    out << name << "\t0\t" << read.bases.size() << "\tread\t-1\t-1\t-1\t-" << tail;
    for (const auto& p : read.pieces) {
        out << name << '\t' << p.begin << '\t' << p.end << '\t' << p.type << '\t' << p.adapter << '\t' << p.left << '\t'
            << p.right << '\t' << (p.label.empty() ? "-" : p.label) << tail;
    }
}

// One Random, seeded before the adapters, feeds adapters, then each read's layout, quality and BAM
// values in a fixed order, so the same seed and options give the same files.
int Run(const std::vector<std::string>& args)
{
    const SimulatorOptions o = ParseSimulatorOptions(args);
    RefuseRunFiles(o);
    Random random(o.seed);
    const std::vector<SimulatedAdapter> adapters = Adapters(o, random);
    std::string commandLine = "simulate-reads";
    // One header line whatever the words hold: a line end in a word would cut it in two.
    for (const auto& a : args) commandLine += " " + Veskor::Utility::EscapedText(a);

    // Every file is written under a temporary name and all of them are moved into place at the
    // end: a failed run leaves what stood at the names.
    TextOutput adapterFile(o.outputPrefix + ".adapters.fasta");
    TextOutput fastaFile(o.outputPrefix + ".reads.fasta");
    TextOutput truthFile(o.outputPrefix + ".truth.tsv");
    std::optional<TextOutput> fastqFile;
    if (o.fastq) fastqFile.emplace(o.outputPrefix + ".reads.fastq");
    Veskor::Utility::PendingOutput bamFile = Veskor::Utility::PendingOutput::Create(o.outputPrefix + ".bam");
    std::vector<TextOutput*> texts{&adapterFile, &fastaFile, &truthFile};
    if (fastqFile) texts.push_back(&*fastqFile);

    // The adapters written are those the reads were laid out from, whether drawn or read from a
    // file.
    for (const auto& a : adapters) adapterFile.Stream() << '>' << a.name << '\n' << a.bases << '\n';
    std::ostream& fastaOut = fastaFile.Stream();
    std::ostream& truthOut = truthFile.Stream();
    truthOut << "read\tbegin\tend\ttype\tadapter\tleft\tright\tlabel\tnon_passing\tstrand\tevent\trq\n";
    SimulatedBamWriter bam(bamFile, MakeHeaderText(o, commandLine), o);

    const auto movies = static_cast<int64_t>(o.movies.size());
    for (int32_t r = 0; r < o.numReads; ++r) {
        const SimulatedRead read = SimulateRead(o, adapters, random);
        const float rq = DrawReadQuality(o, random);
        SimulatedRecord record;
        // Reads are split over movies in order. With 10 reads and 3 movies, r*3/10 gives movie 0
        // for reads 0 to 3, 1 for 4 to 6 and 2 for 7 to 9; r stays below numReads, so the index
        // stays below the movie count.
        record.movie = o.movies[static_cast<size_t>(int64_t{r} * movies / o.numReads)];
        // Both strands of a read share one hole number and differ only in the strand part of the
        // name.
        record.hole = o.firstHole + r;
        record.readQuality = rq;
        std::vector<SimulatedRead> strands{read};
        if (o.byStrand) strands.push_back(OtherStrand(read));
        for (size_t s = 0; s < strands.size(); ++s) {
            // With strands off the strand is empty, so names carry no strand part and records join
            // the movie's only read group.
            record.strand = o.byStrand ? (s == 0 ? "fwd" : "rev") : "";
            record.bases = strands[s].bases;
            const std::string name = record.Name();
            fastaOut << '>' << name << '\n' << record.bases << '\n';
            // FASTQ qualities are a constant 'I' per base and take nothing from the random stream.
            if (fastqFile)
                fastqFile->Stream() << '@' << name << '\n'
                                    << record.bases << "\n+\n"
                                    << std::string(record.bases.size(), 'I') << '\n';
            WriteTruth(truthOut, name, strands[s], rq);
            // Write draws qualities and tag values from the same stream, so changing tag or
            // quality options changes every later read's layout too.
            bam.Write(record, random);
        }
        // A full disk ends the run at once, naming the file.
        for (const TextOutput* text : texts) text->Check();
    }
    // Closing the BAM first lets htslib flush what it buffers into the temporary file before that
    // file is finished and the set is committed.
    bam.Close();
    bamFile.Finish();
    Veskor::Utility::OutputSet outputs;
    for (TextOutput* text : texts) {
        text->Finish();
        outputs.Add(text->Output());
    }
    outputs.Add(bamFile);
    outputs.Commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // First, before any thread starts: an interrupt removes the temporary files.
    Veskor::Utility::RemoveTemporaryFilesOnInterrupt("simulate-reads");
    // Set up before any work, so memory exhaustion anywhere, parsing included, is reported by this
    // handler.
    Veskor::Utility::InstallOutOfMemoryHandler("simulate-reads");
    // A failed write is reported once, by the error that names the file.
    hts_set_log_level(HTS_LOG_OFF);
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        // A help word anywhere in the arguments prints usage and exits 0 before the other
        // arguments are parsed, even when they are invalid.
        if (a == "-h" || a == "--help") {
            std::cout << SimulatorUsage();
            return 0;
        }
    }
    try {
        return Run(args);
    } catch (const Veskor::EvalOptions::UsageError& e) {
        std::cerr << "simulate-reads ERROR: " << e.what() << '\n' << SimulatorUsage();
        return 1;
    } catch (const std::exception& e) {
        // Some failures keep the outputs; those are reported as a warning with exit 0.
        if (Veskor::Utility::OutputsKeptDespite(e)) {
            std::cerr << "simulate-reads WARN: " << Veskor::Utility::OutputsKeptText(Veskor::Utility::FailureText(e))
                      << '\n';
            return 0;
        }
        std::cerr << "simulate-reads ERROR: " << Veskor::Utility::WithFilesLeftBehind(Veskor::Utility::FailureText(e))
                  << "\n(see simulate-reads --help)\n";
        // Other failures take their exit code from the error, such as 12 for memory exhaustion.
        return Veskor::Utility::FailureExitCode(e);
    }
}
