// simulate-reads: test and evaluation data with a known truth (see --help).
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "core/utility/RunFileChecks.h"
#include "core/utility/StringUtils.h"
#include "eval/simulate-reads/ReadLayout.h"
#include "eval/simulate-reads/SimulatedBam.h"
#include "eval/simulate-reads/SimulatorOptions.h"

namespace {

using namespace Veskor::Simulator;

std::ofstream OpenOutput(const std::string& path)
{
    std::ofstream out(path);
    if (!out) throw std::runtime_error("could not open output\n  file: " + Veskor::Utility::EscapedText(path));
    return out;
}

std::vector<SimulatedAdapter> ReadAdaptersFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("could not open adapters\n  file: " + Veskor::Utility::EscapedText(path));
    std::vector<SimulatedAdapter> adapters;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '>') {
            adapters.push_back({line.substr(1), ""});
        } else {
            if (adapters.empty())
                throw std::runtime_error("adapters file does not start with '>'\n  file: " +
                                         Veskor::Utility::EscapedText(path));
            adapters.back().bases += line;
        }
    }
    if (adapters.empty()) throw std::runtime_error("no adapter in\n  file: " + Veskor::Utility::EscapedText(path));
    return adapters;
}

float DrawReadQuality(const SimulatorOptions& o, Random& random)
{
    if (random.Chance(o.lowRqFraction)) return 0.80F + static_cast<float>(random.Between(0, 180)) / 1000.0F;
    return 0.991F + static_cast<float>(random.Between(0, 9)) / 1000.0F;
}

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

int Run(const std::vector<std::string>& args)
{
    const SimulatorOptions o = ParseSimulatorOptions(args);
    Random random(o.seed);
    const std::vector<SimulatedAdapter> adapters =
        o.adaptersFile.empty() ? DrawAdapters(o, random) : ReadAdaptersFile(o.adaptersFile);
    std::string commandLine = "simulate-reads";
    for (const auto& a : args) commandLine += " " + a;

    // Written in place: a block device at one of the names would lose its first bytes.
    std::vector<std::string> outputs{o.outputPrefix + ".adapters.fasta", o.outputPrefix + ".reads.fasta",
                                     o.outputPrefix + ".truth.tsv", o.outputPrefix + ".bam"};
    if (o.fastq) outputs.push_back(o.outputPrefix + ".reads.fastq");
    Veskor::Utility::RefuseBlockDevices(outputs);

    auto adapterOut = OpenOutput(o.outputPrefix + ".adapters.fasta");
    for (const auto& a : adapters) adapterOut << '>' << a.name << '\n' << a.bases << '\n';
    auto fastaOut = OpenOutput(o.outputPrefix + ".reads.fasta");
    auto truthOut = OpenOutput(o.outputPrefix + ".truth.tsv");
    truthOut << "read\tbegin\tend\ttype\tadapter\tleft\tright\tlabel\tnon_passing\tstrand\tevent\trq\n";
    std::ofstream fastqOut;
    if (o.fastq) fastqOut = OpenOutput(o.outputPrefix + ".reads.fastq");
    SimulatedBamWriter bam(o.outputPrefix + ".bam", MakeHeaderText(o, commandLine), o);

    const auto movies = static_cast<int64_t>(o.movies.size());
    for (int32_t r = 0; r < o.numReads; ++r) {
        const SimulatedRead read = SimulateRead(o, adapters, random);
        const float rq = DrawReadQuality(o, random);
        SimulatedRecord record;
        record.movie = o.movies[static_cast<size_t>(int64_t{r} * movies / o.numReads)];
        record.hole = o.firstHole + r;
        record.readQuality = rq;
        std::vector<SimulatedRead> strands{read};
        if (o.byStrand) strands.push_back(OtherStrand(read));
        for (size_t s = 0; s < strands.size(); ++s) {
            record.strand = o.byStrand ? (s == 0 ? "fwd" : "rev") : "";
            record.bases = strands[s].bases;
            const std::string name = record.Name();
            fastaOut << '>' << name << '\n' << record.bases << '\n';
            if (o.fastq)
                fastqOut << '@' << name << '\n'
                         << record.bases << "\n+\n"
                         << std::string(record.bases.size(), 'I') << '\n';
            WriteTruth(truthOut, name, strands[s], rq);
            bam.Write(record, random);
        }
    }
    bam.Close();
    for (auto* out : {&adapterOut, &fastaOut, &truthOut}) {
        out->flush();
        if (!*out)
            throw std::runtime_error("write failed under prefix " + Veskor::Utility::EscapedText(o.outputPrefix));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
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
        std::cerr << "simulate-reads ERROR: " << e.what() << "\n(see simulate-reads --help)\n";
        return 1;
    }
}
