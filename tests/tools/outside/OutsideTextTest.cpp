// Text from outside the program (words of the command line, file names, header fields, read
// names, file contents) that a message quotes is escaped, on standard error and in the log file:
// an ESC or a C1 control (U+009B is a terminal's one-byte CSI) cannot drive the terminal that
// shows it, and a newline cannot forge a line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/Simulation.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::RawControlByte;
using Veskor::TestSupport::RunCommand;
using Veskor::TestSupport::WriteFile;

// A hostile text and how a message must show it.
struct Hostile
{
    std::string text;
    std::string escaped;
};

const Hostile kHostile[] = {
    {"\x1b[2J\x1b[31mX", "\\x1b[2J\\x1b[31mX"},
    {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},  // U+009B as UTF-8
    {"\x9b[31mX", "\\x9b[31mX"},       // a lone byte 0x9B
};

// `pattern` with each "@" replaced by `word`.
std::string Filled(std::string pattern, const std::string& word)
{
    for (auto at = pattern.find('@'); at != std::string::npos; at = pattern.find('@', at + word.size())) {
        pattern.replace(at, 1, word);
    }
    return pattern;
}

// Runs tarno with `arguments` ("@" standing for each of `words`), with and without a log file,
// and checks that it fails, that its standard error and log file hold no raw control byte, and
// that one of them shows the word escaped.
void ExpectEscaped(const std::vector<std::string>& arguments, const TempDir& folder,
                   const std::vector<Hostile>& words = {std::begin(kHostile), std::end(kHostile)})
{
    for (const Hostile& word : words) {
        std::vector<std::string> filled;
        for (const std::string& argument : arguments) filled.push_back(Filled(argument, word.text));
        std::string shown;
        for (const std::string& argument : arguments) shown += " " + Filled(argument, word.escaped);
        SCOPED_TRACE(shown);
        const ProgramRun plain = RunTarno(filled);
        EXPECT_EQ(plain.exitCode, 1);
        EXPECT_EQ(RawControlByte(plain.err), "") << plain.err;
        EXPECT_THAT(plain.err, HasSubstr(word.escaped));

        if (arguments.front() != "split" && arguments.front() != "undo") continue;
        const std::string log = folder.File("run.log");
        fs::remove(log);
        filled.insert(filled.begin() + 1, {"--log-file", log});
        const ProgramRun logged = RunTarno(filled);
        EXPECT_EQ(logged.exitCode, 1);
        EXPECT_EQ(RawControlByte(logged.err), "") << logged.err;
        const std::string logText = ReadFile(log);
        EXPECT_EQ(RawControlByte(logText), "") << logText;
        EXPECT_THAT(logged.err + logText, HasSubstr(word.escaped));
    }
}

// Every kind of word a message repeats: tool and option names, each numeric type of option on
// each of its paths, a switch, a choice, a log level, and file names.
TEST(OutsideText, CommandLineWordsAreEscapedInEveryMessage)
{
    const Veskor::TestSupport::SimulatedReads reads{"--seed 5 --reads 3 --adapters 4"};
    const TempDir folder;
    const std::string in = reads.Bam();
    const std::string adapters = reads.AdaptersFasta();
    const std::string out = folder.File("out.bam");
    const std::vector<std::vector<std::string>> rows = {
        {"bo@gus"},
        {"split", "--bo@gus"},
        {"split", in, adapters, out, "--log-level", "WARN@"},
        {"split", in, adapters, out, "-j", "@"},   // unsigned
        {"split", in, adapters, out, "-j", "e@"},  // unsigned, exponent notation
        {"undo", "-j", "-5@", in, out},            // a negative unsigned
        {"split", in, adapters, out, "--chunk-size", "@"},
        {"split", in, adapters, out, "--chunk-size", "e@"},
        {"split", in, adapters, out, "--max-edit-distance", "x@"},
        {"split", in, adapters, out, "--min-rq", "@"},   // float
        {"split", in, adapters, out, "--min-rq", "e@"},  // float, exponent notation
        {"split", in, adapters, out, "--serial=on@"},
        {"split", in, adapters, out, "--algorithm", "@"},
        {"split", in, adapters, out, "--algorithm=kmer@"},
        {"split", folder.File("in@.bam"), adapters, out},
        {"split", in, folder.File("adapters@.fasta"), out},
        {"undo", folder.File("seg@.bam"), out},
    };
    for (const auto& row : rows) ExpectEscaped(row, folder);
}

// The text of a SAM file made from `bam` with `edit` applied, written as BAM to `target`.
void EditedBam(const std::string& bam, const std::string& target, const std::function<void(std::string&)>& edit)
{
    const ProgramRun view = RunCommand({"samtools", "view", "--no-PG", "-h", bam});
    ASSERT_EQ(view.exitCode, 0) << view.err;
    std::string sam = view.out;
    edit(sam);
    WriteFile(target + ".sam", sam);
    const ProgramRun write = RunCommand({"samtools", "view", "--no-PG", "-b", "-o", target, target + ".sam"});
    ASSERT_EQ(write.exitCode, 0) << write.err;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// What a file holds: the codec names of a BAM header's read groups, an adapter's bases, a dataset XML's
// root element and resource.
TEST(OutsideText, FileContentsAreEscapedInEveryMessage)
{
    const Veskor::TestSupport::SimulatedReads reads{"--seed 5 --reads 3 --adapters 4 --kinetics"};
    const TempDir folder;
    const std::string adapters = reads.AdaptersFasta();
    const std::string out = folder.File("out.bam");
    const std::string header = RunCommand({"samtools", "view", "-H", reads.Bam()}).out;
    ASSERT_NE(header.find("CodecV1"), std::string::npos) << header;

    // An adapter's bases: the message names the one byte that is not a base.
    const std::string fasta = folder.File("bases.fasta");
    for (const Hostile& base : {Hostile{"\x1b", "\\x1b"}, Hostile{"\x9b", "\\x9b"}, Hostile{"\x85", "\\x85"}}) {
        WriteFile(fasta, ">a\nACGTTGCA" + base.text + "ACGT\n>b\nTTTTGGGGCCCCAAAA\n");
        ExpectEscaped({"split", reads.Bam(), fasta, out}, folder, {base});
    }

    for (const Hostile& word : kHostile) {
        SCOPED_TRACE(word.escaped);
        struct Input
        {
            std::string name;
            std::function<void(std::string&)> edit;
        };
        const Input inputs[] = {
            {"codec.bam", [&](std::string& sam) { ReplaceAll(sam, "CodecV1", "CodecV1" + word.text); }},
            {"codec-bits.bam", [&](std::string& sam) { ReplaceAll(sam, "CodecV1", "CodecV2/" + word.text + "/1"); }},
        };
        for (const Input& input : inputs) {
            SCOPED_TRACE(input.name);
            const std::string bam = folder.File(input.name);
            ASSERT_NO_FATAL_FAILURE(EditedBam(reads.Bam(), bam, input.edit));
            ExpectEscaped({"split", bam, adapters, out}, folder, {word});
        }

        const std::string xml = folder.File("resource.xml");
        WriteFile(xml,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SubreadSet "
                  "xmlns=\"http://veskor.com/VeskorDatasets.xsd\" Version=\"3.0.1\">\n<ExternalResources "
                  "xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n<ExternalResource "
                  "MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"gone" +
                      word.text + ".bam\"/>\n</ExternalResources>\n</SubreadSet>\n");
        ExpectEscaped({"split", xml, adapters, out}, folder, {word});
    }
}

}  // namespace
