// Bad input for every program a user runs: each row feeds one program one kind of damaged,
// foreign or impossible input and expects a clear error and exit code 1 (never a crash, a hang
// or exit 0 with a wrong file), the inputs untouched and no file left behind.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::FolderContents;

const std::string kBin = TARNO_BIN_DIR;

struct Shell
{
    int exitCode = -1;
    std::string output;
};

// Runs `command` with sh in `directory`; standard output and error together.
Shell RunIn(const fs::path& directory, const std::string& command)
{
    const auto run = Veskor::TestSupport::RunShell("cd '" + directory.string() + "' && " + command + " 2>&1");
    return {run.exitCode, run.out + run.err};
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out{path, std::ios::binary};
    out << bytes;
}

// Offsets just past each BGZF block of a BAM file.
std::vector<std::size_t> BlockEnds(const std::string& bam)
{
    std::vector<std::size_t> ends;
    for (std::size_t offset = 0; offset + 18 <= bam.size();) {
        const auto size = static_cast<unsigned char>(bam[offset + 16]) | static_cast<unsigned char>(bam[offset + 17])
                                                                             << 8;
        offset += static_cast<std::size_t>(size) + 1;
        ends.push_back(offset);
    }
    return ends;
}

// The inputs a row can name, each made in the row's own directory from simulated reads:
// "<damage>.bam" is the sample "sim.bam" with one damage of Damages(); "seg.bam" with its
// companions is what split writes, the input of undo; "seg.<damage>.bam" is that output with the
// damage and everything undo needs beside it intact, and "seg.np-<damage>.bam" the same with the
// damage in its non-passing companion instead, so that the damage is what undo meets;
// "<kind>.<extension>" is a file of one of Kinds() (a pipe, a socket, a folder, a link...).
class Inputs
{
public:
    explicit Inputs(fs::path directory) : directory_{std::move(directory)} {}

    void Make(const std::string& name)
    {
        if (fs::exists(fs::symlink_status(directory_ / name))) return;
        if (const auto make = Makers().find(name); make != Makers().end()) {
            make->second(*this, name);
            return;
        }
        if (const auto kind = Kinds().find(name.substr(0, name.find('.'))); kind != Kinds().end()) {
            kind->second(Path(name));
            return;
        }
        ASSERT_TRUE(name.ends_with(".bam")) << "no input named " << name;
        std::string damage = name.substr(0, name.size() - 4);
        if (!damage.starts_with("seg.")) {
            ASSERT_NO_FATAL_FAILURE(Damage(damage, "sim.bam", name));
            return;
        }
        damage.erase(0, 4);
        ASSERT_NO_FATAL_FAILURE(Segments());
        const std::string stem = "seg." + damage;
        const bool inCompanion = damage.starts_with("np-");
        if (inCompanion) damage.erase(0, 3);
        const std::string companion = stem + ".non_passing.bam";
        if (inCompanion) {
            Copy("seg.bam", name);
            ASSERT_NO_FATAL_FAILURE(Damage(damage, "seg.non_passing.bam", companion));
        } else {
            ASSERT_NO_FATAL_FAILURE(Damage(damage, "seg.bam", name));
            Copy("seg.non_passing.bam", companion);
        }
        Copy("seg.non_passing.bam.vki", companion + ".vki");
        Copy("seg.bam.vki", name + ".vki");
    }

private:
    using Maker = std::function<void(Inputs&, const std::string&)>;
    using Damager = std::function<void(Inputs&, const std::string& source, const std::string& target)>;

    fs::path Path(const std::string& name) const { return directory_ / name; }

    void Copy(const std::string& source, const std::string& target) const { fs::copy_file(Path(source), Path(target)); }

    void Sample()
    {
        if (fs::exists(Path("sim.bam"))) return;
        const auto run = RunIn(directory_, "'" + kBin +
                                               "/simulate-reads' --reads 6 --adapters 4 --insert-min-len 300 "
                                               "--insert-max-len 500 --kinetics --seed 11 sim > /dev/null");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // What split writes from a sample of its own, with reads of random bases among the others so
    // that the non-passing file holds records too; each BAM file holds several data blocks.
    void Segments()
    {
        if (fs::exists(Path("seg.bam"))) return;
        const auto run = RunIn(directory_, "'" + kBin +
                                               "/simulate-reads' --reads 24 --adapters 4 --insert-min-len 300 "
                                               "--insert-max-len 500 --kinetics --random-fraction 0.4 --seed 11 segsim "
                                               "> /dev/null && '" +
                                               kBin + "/tarno' split segsim.bam segsim.adapters.fasta seg.bam");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_GE(BlockEnds(ReadBytes(Path("seg.bam"))).size(), 4U);
        ASSERT_GE(BlockEnds(ReadBytes(Path("seg.non_passing.bam"))).size(), 4U);
    }

    // Runs `command` with the programs by their bare names in the row's directory.
    void Run(const std::string& command) const
    {
        const auto run = RunIn(directory_, "PATH='" + kBin + "':\"$PATH\" && " + command);
        ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.output;
    }

    // Reads simulated with `options` as "<prefix>-sim.bam", and what split writes from them as
    // "<prefix>.bam" with its companion and their indexes.
    void Split(const std::string& prefix, const std::string& options) const
    {
        Run("simulate-reads " + options + " " + prefix + "-sim > /dev/null && tarno split " + prefix + "-sim.bam " +
            prefix + "-sim.adapters.fasta " + prefix + ".bam > /dev/null");
    }

    // `count` adapters of `length` bases, no two alike nor reverse complements of each other, none
    // its own; the last one with `extra` more bases.
    void Adapters(const std::string& name, int count, std::size_t length, std::size_t extra) const
    {
        std::mt19937 random{17};
        std::set<std::string> taken;
        std::string fasta;
        for (int i = 0; i < count;) {
            std::string bases;
            for (std::size_t b = 0; b < length + (i + 1 == count ? extra : 0); ++b) bases += "ACGT"[random() % 4];
            std::string reverse{bases.rbegin(), bases.rend()};
            for (char& c : reverse) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
            if (reverse == bases || taken.count(bases) != 0 || taken.count(reverse) != 0) continue;
            taken.insert(bases);
            taken.insert(reverse);
            fasta += ">bc" + std::to_string(i++) + "\n" + bases + "\n";
        }
        WriteBytes(Path(name), fasta);
    }

    void Damage(const std::string& damage, const std::string& source, const std::string& target)
    {
        if (const auto kind = Kinds().find(damage); kind != Kinds().end()) {
            kind->second(Path(target));
            return;
        }
        const auto damager = Damages().find(damage);
        ASSERT_NE(damager, Damages().end()) << "no damage named " << damage;
        if (source == "sim.bam") {
            ASSERT_NO_FATAL_FAILURE(Sample());
        }
        damager->second(*this, source, target);
    }

    // A dataset XML of `kind` with one resource.
    void DataSetXml(const std::string& name, const std::string& kind, const std::string& metaType,
                    const std::string& resource) const
    {
        WriteBytes(Path(name), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + kind +
                                   " xmlns=\"http://veskor.com/VeskorDatasets.xsd\" Version=\"3.0.1\">\n"
                                   "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
                                   "<ExternalResource MetaType=\"" +
                                   metaType + "\" ResourceId=\"" + resource + "\"/>\n</ExternalResources>\n</" + kind +
                                   ">\n");
    }

    // `source`'s records through samtools, `edit` applied to the SAM text, into `target`.
    void EditedSam(const std::string& source, const std::string& target, const std::string& edit,
                   const std::string& format)
    {
        const auto run = RunIn(directory_, "samtools view -h '" + source + "' | " + edit + " | samtools view " +
                                               format + " -o '" + target + "' -");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    void Cut(const std::string& source, const std::string& target,
             const std::function<std::size_t(const std::string&)>& length)
    {
        const std::string bam = ReadBytes(Path(source));
        WriteBytes(Path(target), bam.substr(0, length(bam)));
    }

    // What stands at a name instead of a regular file, made as "<kind>.<anything>" and as a
    // damage of that name.
    static const std::map<std::string, std::function<void(const fs::path&)>>& Kinds()
    {
        static const std::map<std::string, std::function<void(const fs::path&)>> kinds{
            // A named pipe that nobody writes to: opening it for reading never returns.
            {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }},
            {"link-to-fifo",
             [](const fs::path& p) {
                 ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0644), 0) << p;
                 fs::create_symlink(p.filename().string() + ".fifo", p);
             }},
            {"socket", [](const fs::path& p) { Veskor::TestSupport::MakeSocket(p); }},
            {"folder", [](const fs::path& p) { fs::create_directory(p); }},
            {"dangling", [](const fs::path& p) { fs::create_symlink(p.filename().string() + ".gone", p); }},
            // The null device, read harmlessly, behind a link in the row's folder.
            {"link-to-null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        };
        return kinds;
    }

    // Ways a BAM file reaches a program damaged or as something else.
    static const std::map<std::string, Damager>& Damages()
    {
        static const std::map<std::string, Damager> damages{
            {"empty", [](Inputs& in, const std::string&, const std::string& t) { WriteBytes(in.Path(t), ""); }},
            {"text",
             [](Inputs& in, const std::string&, const std::string& t) { WriteBytes(in.Path(t), "not a BAM file\n"); }},
            {"sam", [](Inputs& in, const std::string& s,
                       const std::string& t) { in.EditedSam(s, t, "cat", "--output-fmt SAM"); }},
            {"cram", [](Inputs& in, const std::string& s, const std::string& t) { in.EditedSam(s, t, "cat", "-C"); }},
            {"cut-in-header", [](Inputs& in, const std::string& s,
                                 const std::string& t) { in.Cut(s, t, [](const auto&) { return 100; }); }},
            {"cut-inside-block",
             [](Inputs& in, const std::string& s, const std::string& t) {
                 in.Cut(s, t, [](const std::string& bam) {
                     const auto ends = BlockEnds(bam);
                     const std::size_t lastData = ends.size() - 2;  // the end-of-file block follows it
                     return (ends.at(lastData - 1) + ends.at(lastData)) / 2;
                 });
             }},
            {"cut-at-block-boundary",
             [](Inputs& in, const std::string& s, const std::string& t) {
                 // After the first data block: the data of the blocks after it, or only the
                 // end-of-file block when the file's records fit one block, is gone.
                 in.Cut(s, t, [](const std::string& bam) { return BlockEnds(bam).at(1); });
             }},
            // A valid BAM file, as samtools would see it, that holds only the first data block
            // of its source: readers that trust an index find the records it lists missing.
            {"cut-with-eof-block",
             [](Inputs& in, const std::string& s, const std::string& t) {
                 const std::string bam = ReadBytes(in.Path(s));
                 WriteBytes(in.Path(t), bam.substr(0, BlockEnds(bam).at(1)) + bam.substr(bam.size() - 28));
             }},
            {"cut-after-header-block",
             [](Inputs& in, const std::string& s, const std::string& t) {
                 in.Cut(s, t, [](const std::string& bam) { return BlockEnds(bam).at(0); });
             }},
            {"no-eof-block",
             [](Inputs& in, const std::string& s, const std::string& t) {
                 in.Cut(s, t, [](const auto& bam) { return bam.size() - 28; });
             }},
        };
        return damages;
    }

    static const std::map<std::string, Maker>& Makers()
    {
        static const std::map<std::string, Maker> makers{
            {"sim.bam", [](Inputs& in, const std::string&) { in.Sample(); }},
            {"sim.adapters.fasta", [](Inputs& in, const std::string&) { in.Sample(); }},
            {"sim.reads.fasta", [](Inputs& in, const std::string&) { in.Sample(); }},
            {"seg.bam", [](Inputs& in, const std::string&) { in.Segments(); }},
            {"no-read-tags.bam",
             [](Inputs& in, const std::string& n) {
                 in.Sample();
                 in.EditedSam("sim.bam", n, R"(awk 'BEGIN{OFS="\t"} /^@/{print;next} {NF=11; print}')", "-b");
             }},
            {"hexless-read-group.bam",
             [](Inputs& in, const std::string& n) {
                 in.Sample();
                 in.EditedSam("sim.bam", n, R"(sed -e 's/\(ID\|RG:Z\):[0-9a-f]\{8\}/\1:sample1/')", "-b");
             }},
            // A codec with wide exponents under codes written by the narrow default codec: the
            // top codes stand for more frames than 16 bits hold.
            {"wide-codec.bam",
             [](Inputs& in, const std::string& n) {
                 in.Sample();
                 in.EditedSam("sim.bam", n, R"(sed -e 's#CodecV1#CodecV2/8/0#g')", "-b");
             }},
            // undo's inputs with one of them missing or cut, or reads split did not write.
            {"seg.no-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 in.Copy("seg.non_passing.bam", "seg.no-index.non_passing.bam");
                 in.Copy("seg.non_passing.bam.vki", "seg.no-index.non_passing.bam.vki");
             }},
            {"seg.cut-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 in.Cut("seg.bam.vki", n + ".vki", [](const std::string& index) { return index.size() / 2; });
                 in.Copy("seg.non_passing.bam", "seg.cut-index.non_passing.bam");
                 in.Copy("seg.non_passing.bam.vki", "seg.cut-index.non_passing.bam.vki");
             }},
            {"seg.np-cut-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 in.Copy("seg.bam.vki", n + ".vki");
                 in.Copy("seg.non_passing.bam", "seg.np-cut-index.non_passing.bam");
                 in.Cut("seg.non_passing.bam.vki", "seg.np-cut-index.non_passing.bam.vki",
                        [](const std::string& index) { return index.size() / 2; });
             }},
            // An index that is no regular file: a folder, a link to the null device.
            {"seg.folder-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 Kinds().at("folder")(in.Path(n + ".vki"));
                 in.Copy("seg.non_passing.bam", "seg.folder-index.non_passing.bam");
                 in.Copy("seg.non_passing.bam.vki", "seg.folder-index.non_passing.bam.vki");
             }},
            {"seg.np-null-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 in.Copy("seg.bam.vki", n + ".vki");
                 in.Copy("seg.non_passing.bam", "seg.np-null-index.non_passing.bam");
                 Kinds().at("link-to-null")(in.Path("seg.np-null-index.non_passing.bam.vki"));
             }},
            {"seg.np-no-index.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("seg.bam", n);
                 in.Copy("seg.bam.vki", n + ".vki");
                 in.Copy("seg.non_passing.bam", "seg.np-no-index.non_passing.bam");
             }},
            {"seg.unsplit.bam",
             [](Inputs& in, const std::string& n) {
                 in.Segments();
                 in.Copy("segsim.bam", n);
                 in.Copy("seg.bam.vki", n + ".vki");
                 in.Copy("seg.non_passing.bam", "seg.unsplit.non_passing.bam");
                 in.Copy("seg.non_passing.bam.vki", "seg.unsplit.non_passing.bam.vki");
             }},
            // split's outputs sorted by coordinate beside the indexes of the files as split wrote
            // them, which list other offsets. Large enough that the reader seeks.
            {"seg.sorted.bam",
             [](Inputs& in, const std::string& n) {
                 in.Split("big",
                          "--reads 80 --adapters 4 --insert-min-len 300 --insert-max-len 500 --kinetics "
                          "--random-fraction 0.4 --seed 11");
                 in.Run("samtools sort -o '" + n + "' big.bam");
                 in.Run("samtools sort -o seg.sorted.non_passing.bam big.non_passing.bam");
                 in.Run("cp big.bam.vki '" + n + ".vki'");
                 in.Run("cp big.non_passing.bam.vki seg.sorted.non_passing.bam.vki");
             }},
            // The first 40 of those 123 segment reads sorted, beside the index of all of them: the
            // index's last row lies past the end of a file that is whole, not cut short.
            {"seg.sorted-part.bam",
             [](Inputs& in, const std::string& n) {
                 in.Split("big",
                          "--reads 80 --adapters 4 --insert-min-len 300 --insert-max-len 500 --kinetics "
                          "--random-fraction 0.4 --seed 11");
                 in.Run("samtools view -h big.bam | awk '/^@/ || n++ < 40' | samtools sort -o '" + n + "' -");
                 in.Run("cp big.bam.vki '" + n + ".vki'");
                 in.Run("cp big.non_passing.bam seg.sorted-part.non_passing.bam");
                 in.Run("cp big.non_passing.bam.vki seg.sorted-part.non_passing.bam.vki");
             }},
            // One segment read of a read from a split of the same reads without their per-base
            // quality and base text tags, the others with them; indexed anew.
            {"seg.mixed-tags.bam",
             [](Inputs& in, const std::string& n) {
                 const std::string sample =
                     "--reads 6 --adapters 4 --insert-min-len 300 --insert-max-len 500 "
                     "--per-base-tags --seed 11";
                 in.Split("tags", sample);
                 in.Run(
                     "samtools view -b -x dq -x dt -x iq -x mq -x sq -x st -o bare-sim.bam tags-sim.bam && "
                     "tarno split bare-sim.bam tags-sim.adapters.fasta bare.bam > /dev/null");
                 // The second record, a later segment of the first read, taken from the bare split.
                 in.Run("samtools view bare.bam | sed -n 2p > bare.sam");
                 in.Run(
                     "(samtools view -H tags.bam; samtools view tags.bam | "
                     "awk 'NR == 2 { getline line < \"bare.sam\"; print line; next } 1') | "
                     "samtools view -b -o mixed.bam -");
                 in.Run("bam-roundtrip mixed.bam '" + n + "'");
                 in.Run("cp tags.non_passing.bam seg.mixed-tags.non_passing.bam");
                 in.Run("cp tags.non_passing.bam.vki seg.mixed-tags.non_passing.bam.vki");
             }},
            {"invalid-base.fasta", [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTXACGT\n"); }},
            {"duplicate-names.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTAAAC\n>a\nGGGACCCTTT\n"); }},
            {"reverse-complements.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTAAAC\n>b\nGTTTACGT\n"); }},
            {"adapters.txt", [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTAAAC\n"); }},
            {"empty-record.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\n\n>b\nACGTAAAC\n"); }},
            {"blank-record.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTAAAC\n>b\n \t \n"); }},
            {"nameless-records.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">\nACGTAAAC\n>\nGGGACCCTTT\n"); }},
            {"own-reverse-complement.fasta",
             [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), ">a\nACGTAAAC\n>b\nACGCGT\n"); }},
            // A reads file given as the adapters: 50 simulated reads.
            {"reads50.fasta",
             [](Inputs& in, const std::string& n) {
                 in.Run("simulate-reads --seed 1 --reads 50 --adapters 3 r50 > /dev/null && mv r50.reads.fasta '" + n +
                        "' && rm r50.*");
             }},
            // An ordinary barcoded set, and sets of as many bases in all as the k-mer finder takes and one more.
            {"barcodes-384x48.fasta", [](Inputs& in, const std::string& n) { in.Adapters(n, 384, 48, 0); }},
            {"bases-32768.fasta", [](Inputs& in, const std::string& n) { in.Adapters(n, 2048, 16, 0); }},
            {"bases-32769.fasta", [](Inputs& in, const std::string& n) { in.Adapters(n, 2048, 16, 1); }},
            {"cut.reads.fasta.gz",
             [](Inputs& in, const std::string& n) {
                 in.Sample();
                 const auto run = RunIn(in.directory_,
                                        "gzip -c sim.reads.fasta > whole.gz && head -c $(( $(stat -c %s "
                                        "whole.gz) / 2 )) whole.gz > '" +
                                            n + "' && rm whole.gz");
                 ASSERT_EQ(run.exitCode, 0) << run.output;
             }},
            {"a-directory", [](Inputs& in, const std::string& n) { fs::create_directory(in.Path(n)); }},
            // Datasets that name their files at a remove: an XML listing the sample, FOFNs listing
            // that XML directly and through another FOFN, and datasets leading to named pipes.
            {"movie.xml",
             [](Inputs& in, const std::string& n) {
                 in.Sample();
                 in.DataSetXml(n, "SubreadSet", "Veskor.SubreadFile.SubreadBamFile", "sim.bam");
             }},
            {"list.fofn",
             [](Inputs& in, const std::string& n) {
                 in.Make("movie.xml");
                 WriteBytes(in.Path(n), "movie.xml\n");
             }},
            {"deep.fofn",
             [](Inputs& in, const std::string& n) {
                 in.Make("list.fofn");
                 WriteBytes(in.Path(n), "list.fofn\n");
             }},
            {"fifo-reads.xml",
             [](Inputs& in, const std::string& n) {
                 in.Make("fifo.bam");
                 in.DataSetXml(n, "SubreadSet", "Veskor.SubreadFile.SubreadBamFile", "fifo.bam");
             }},
            {"fifo.fofn",
             [](Inputs& in, const std::string& n) {
                 in.Make("fifo.bam");
                 WriteBytes(in.Path(n), "fifo.bam\n");
             }},
            {"fifo-adapters.xml",
             [](Inputs& in, const std::string& n) {
                 in.Make("fifo.fasta");
                 in.DataSetXml(n, "BarcodeSet", "Veskor.BarcodeFile.BarcodeFastaFile", "fifo.fasta");
             }},
            {"a-directory.xml", [](Inputs& in, const std::string& n) { fs::create_directory(in.Path(n)); }},
            {"out.bam.vki", [](Inputs& in, const std::string& n) { fs::create_directory(in.Path(n)); }},
            // An index that a run with a directory as its output must leave alone.
            {"a-directory.vki", [](Inputs& in, const std::string& n) { WriteBytes(in.Path(n), "an older index\n"); }},
            {"read-only-directory",
             [](Inputs& in, const std::string& n) {
                 fs::create_directory(in.Path(n));
                 fs::permissions(in.Path(n), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
             }},
            // Output folders whose lock file the run cannot use, each the folder's only entry.
            {"pipe-lock/.tarno.lock",
             [](Inputs& in, const std::string& n) {
                 fs::create_directory(in.Path(n).parent_path());
                 ASSERT_EQ(::mkfifo(in.Path(n).c_str(), 0644), 0);
             }},
            {"folder-lock/.tarno.lock", [](Inputs& in, const std::string& n) { fs::create_directories(in.Path(n)); }},
            {"link-lock/.tarno.lock",
             [](Inputs& in, const std::string& n) {
                 fs::create_directory(in.Path(n).parent_path());
                 fs::create_symlink("gone", in.Path(n));
             }},
            {"socket-lock/.tarno.lock",
             [](Inputs& in, const std::string& n) {
                 fs::create_directory(in.Path(n).parent_path());
                 Veskor::TestSupport::MakeSocket(in.Path(n));
             }},
            // What stands at an output name, named in the refusal as what it is.
            {"socket.bam", [](Inputs& in, const std::string& n) { Veskor::TestSupport::MakeSocket(in.Path(n)); }},
            {"link-to-socket.bam",
             [](Inputs& in, const std::string& n) {
                 in.Make("socket.bam");
                 fs::create_symlink("socket.bam", in.Path(n));
             }},
            {"fifo-out.bam",
             [](Inputs& in, const std::string& n) { ASSERT_EQ(::mkfifo(in.Path(n).c_str(), 0644), 0); }},
            // Another user's lock file that the run's user may not open, in a folder with the
            // sticky bit that anyone may write into, as /tmp.
            {"sticky/.tarno.lock",
             [](Inputs& in, const std::string& n) {
                 fs::create_directory(in.Path(n).parent_path());
                 fs::permissions(in.Path(n).parent_path(), fs::perms::all | fs::perms::sticky_bit);
                 WriteBytes(in.Path(n), "");
                 fs::permissions(in.Path(n), fs::perms::none);
             }},
        };
        return makers;
    }

    fs::path directory_;
};

struct Row
{
    std::string name;
    std::string command;              // run in the row's directory; programs by their bare name
    std::vector<std::string> inputs;  // made before the run; must be unchanged after it
    int exitCode = 1;
    std::string message;              // expected in the output; empty: any non-empty output
    bool asUnprivilegedUser = false;  // for permission rows: root may write anywhere
    bool underScratchDev = false;     // names under /dev: run where a folder of the test stands for it
};

std::string PrintName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.command; }

std::size_t LinesWith(const std::string& output, const std::string& text)
{
    std::size_t lines = 0;
    std::istringstream in{output};
    for (std::string line; std::getline(in, line);) lines += line.find(text) != std::string::npos;
    return lines;
}

class BadInput : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        // Readable by the unprivileged user of the permission rows.
        fs::permissions(directory_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    }
    Veskor::TestSupport::TempDir folder_;
    const fs::path& directory_ = folder_.Path();
};

TEST_P(BadInput, ClearErrorExitCodeAndNothingLeftBehind)
{
    const Row& row = GetParam();
    Inputs inputs{directory_};
    for (const auto& input : row.inputs) {
        ASSERT_NO_FATAL_FAILURE(inputs.Make(input));
    }
    const auto before = FolderContents(directory_);

    // As root the permission rows run a copy of their program: the build's may be out of that user's reach.
    std::optional<Veskor::TestSupport::UnprivilegedCopies> copies;
    if (row.asUnprivilegedUser && ::geteuid() == 0) {
        const std::string program = kBin + "/" + row.command.substr(0, row.command.find(' '));
        copies.emplace(std::vector{program});
        const std::string unreachable =
            Veskor::TestSupport::WhyUnprivilegedUserCannotReach({copies->Of(program), directory_.string()});
        if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    }
    std::string command = "PATH='" + (copies ? copies->Folder() : kBin) + "':\"$PATH\" timeout 120 " + row.command;
    if (copies) command = Veskor::TestSupport::AsUnprivilegedUser(command);
    // As root, who may write into /dev, the /dev of the run is a folder of the test holding its
    // own null device; the row checks that it stays one.
    const Veskor::TestSupport::TempDir scratch;
    const fs::path dev = scratch.Path() / "dev";
    if (row.underScratchDev) {
        const std::string why = Veskor::TestSupport::WhyNoScratchDev();
        if (!why.empty()) GTEST_SKIP() << why;
        fs::create_directory(dev);
        if (::geteuid() == 0) {
            ASSERT_EQ(::mknod((dev / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        }
        command = Veskor::TestSupport::WithScratchDev(command, dev);
    }
    const Shell run = RunIn(directory_, command);
    SCOPED_TRACE(row.command + "\n" + run.output);
    if (row.underScratchDev && ::geteuid() == 0) {
        EXPECT_TRUE(fs::is_character_file(dev / "null"));
    }

    EXPECT_NE(run.exitCode, 124) << "hung";
    EXPECT_LT(run.exitCode, 128) << "killed by a signal";
    ASSERT_EQ(run.exitCode, row.exitCode);
    if (row.message.empty()) {
        EXPECT_FALSE(run.output.empty());
    } else {
        EXPECT_THAT(run.output, HasSubstr(row.message));
    }
    if (row.exitCode != 0) {
        // One failure, told once: not a second error from the clean-up or another thread.
        EXPECT_EQ(LinesWith(run.output, "ERROR"), 1U);
        if (row.command.starts_with("tarno ")) {
            EXPECT_EQ(LinesWith(run.output, "| FATAL |"), 1U);
        }
    }
    if (row.exitCode != 0) {
        // Inputs unchanged, nothing new: no output, no temporary or index file.
        EXPECT_EQ(FolderContents(directory_), before);
    }
}

// An output name that fits a folder but leaves no room for the suffix of its temporary files
// (".tmp-<pid>-<n>", and ".vki.build" before it for the index's scratch file): refused before any
// input is read, so a missing input is not what the run reports.
const std::string kLongName = std::string(236, 'n') + ".bam";
const std::string kTooLong = "output name too long";

// bam-roundtrip reads any BAM and writes it with its index.
const Row kBamRoundtripRows[] = {
    {"RoundtripEmptyFile",
     "bam-roundtrip empty.bam out.bam",
     {"empty.bam"},
     1,
     "could not read from empty input:\n  file: empty.bam"},
    {"RoundtripTextFile",
     "bam-roundtrip text.bam out.bam",
     {"text.bam"},
     1,
     "expected BAM, encountered unknown text:\n  file: text.bam"},
    {"RoundtripSamText",
     "bam-roundtrip sam.bam out.bam",
     {"sam.bam"},
     1,
     "expected BAM, encountered SAM version 1.6 sequence text:\n  file: sam.bam"},
    {"RoundtripCram", "bam-roundtrip cram.bam out.bam", {"cram.bam"}, 1, "CRAM"},
    {"RoundtripCutInHeader", "bam-roundtrip cut-in-header.bam out.bam", {"cut-in-header.bam"}, 1, "probably truncated"},
    {"RoundtripCutAtBlockBoundary",
     "bam-roundtrip cut-at-block-boundary.bam out.bam",
     {"cut-at-block-boundary.bam"},
     1,
     "probably truncated"},
    // A directory named as the output is refused and kept.
    {"RoundtripOutputIsADirectory",
     "bam-roundtrip sim.bam a-directory",
     {"sim.bam", "a-directory"},
     1,
     "not a regular file"},
    {"RoundtripCutInsideBlock",
     "bam-roundtrip cut-inside-block.bam out.bam",
     {"cut-inside-block.bam"},
     1,
     "probably truncated"},
    {"RoundtripCutAfterHeaderBlock",
     "bam-roundtrip cut-after-header-block.bam out.bam",
     {"cut-after-header-block.bam"},
     1,
     "probably truncated"},
    {"RoundtripNoEofBlock",
     "bam-roundtrip no-eof-block.bam out.bam",
     {"no-eof-block.bam"},
     1,
     "missing end-of-file block"},
    {"RoundtripOutputIsTheInput", "bam-roundtrip sim.bam sim.bam", {"sim.bam"}, 1, "same file"},
    {"RoundtripMissingInput", "bam-roundtrip missing.bam out.bam", {}, 1, "missing.bam"},
    {"RoundtripInputIsALinkToAPipe",
     "bam-roundtrip link-to-fifo.bam out.bam",
     {"link-to-fifo.bam"},
     1,
     "input is not a regular file but a symbolic link to a named pipe (FIFO):\n  file: link-to-fifo.bam"},
    {"RoundtripInputIsAFolder",
     "bam-roundtrip folder.bam out.bam",
     {"folder.bam"},
     1,
     "input is not a regular file but a folder:\n  file: folder.bam"},
    {"RoundtripOutputNameTooLong", "bam-roundtrip missing.bam " + kLongName, {}, 1, kTooLong},
    {"RoundtripReadGroupIdNotHexadecimal",
     "bam-roundtrip hexless-read-group.bam out.bam",
     {"hexless-read-group.bam"},
     1,
     "[vkbam] read group ERROR: read group id 'sample1' does not start with a hexadecimal number"},
    {"RoundtripCodesPastTheCodec",
     "bam-roundtrip --pieces 2 wide-codec.bam out.bam",
     {"wide-codec.bam"},
     1,
     "of CodecV2/8/0 stands for more than 65535 frames"},
    {"RoundtripOutputDirectoryUnwritable",
     "bam-roundtrip sim.bam read-only-directory/out.bam",
     {"sim.bam", "read-only-directory"},
     1,
     "Permission denied",
     true},
};

// segment-reads reads adapters as split does, and FASTA or FASTQ reads.
const Row kSegmentReadsRows[] = {
    {"SegmentAdapterWithInvalidBase",
     "segment-reads invalid-base.fasta sim.reads.fasta",
     {"invalid-base.fasta", "sim.reads.fasta"},
     1,
     "X is an invalid base!\n  file: invalid-base.fasta\n  record: 1 (a)"},
    {"SegmentAdapterNamesRepeated",
     "segment-reads duplicate-names.fasta sim.reads.fasta",
     {"duplicate-names.fasta", "sim.reads.fasta"},
     1,
     "Adapter names are not unique.\n  file: duplicate-names.fasta\n  record: 2 (a)\n  reason: record 1 (a) has that "
     "name too"},
    {"SegmentAdaptersNameless",
     "segment-reads nameless-records.fasta sim.reads.fasta",
     {"nameless-records.fasta", "sim.reads.fasta"},
     1,
     "Adapter names are not unique.\n  file: nameless-records.fasta\n  record: 2 (no name)\n  reason: record 1 (no "
     "name) has no name either"},
    {"SegmentAdaptersReverseComplements",
     "segment-reads reverse-complements.fasta sim.reads.fasta",
     {"reverse-complements.fasta", "sim.reads.fasta"},
     1,
     "Adapter sequences are not unique. Some of them may be reverse complements.\n  file: reverse-complements.fasta\n "
     " record: 2 (b)\n  reason: its sequence is the reverse complement of record 1 (a)"},
    {"SegmentAdapterItsOwnReverseComplement",
     "segment-reads own-reverse-complement.fasta sim.reads.fasta",
     {"own-reverse-complement.fasta", "sim.reads.fasta"},
     1,
     "Adapter sequences are not unique. Some of them may be reverse complements.\n  file: "
     "own-reverse-complement.fasta\n  record: 2 (b)\n  reason: its sequence is its own reverse complement"},
    {"SegmentAdapterEmpty",
     "segment-reads empty-record.fasta sim.reads.fasta",
     {"empty-record.fasta", "sim.reads.fasta"},
     1,
     "Adapter sequences are not unique. Some of them may be reverse complements.\n  file: empty-record.fasta\n  "
     "record: 1 (a)\n  reason: its sequence is empty"},
    {"SegmentAdaptersAreReads",
     "segment-reads reads50.fasta sim.reads.fasta",
     {"reads50.fasta", "sim.reads.fasta"},
     1,
     "was a reads file given as the adapters?\n  file: reads50.fasta"},
    {"SegmentAdaptersOfAsManyBasesAsTheKmerFinderTakes",
     "segment-reads bases-32768.fasta sim.reads.fasta",
     {"bases-32768.fasta", "sim.reads.fasta"},
     0,
     "read\tbegin\tend"},
    {"SegmentAdaptersOfOneBaseMore",
     "segment-reads bases-32769.fasta sim.reads.fasta",
     {"bases-32769.fasta", "sim.reads.fasta"},
     1,
     "the adapters hold 2048 records of 32769 bases in all, the longest of 17 bases: more than the k-mer finder "
     "takes (at most 32768 adapter bases in all"},
    {"SegmentAdaptersOfOneBaseMoreForAnotherFinder",
     "segment-reads --algorithm align bases-32769.fasta sim.reads.fasta",
     {"bases-32769.fasta", "sim.reads.fasta"},
     0,
     "read\tbegin\tend"},
    {"SegmentAdaptersNotNamedFasta",
     "segment-reads adapters.txt sim.reads.fasta",
     {"adapters.txt", "sim.reads.fasta"},
     1,
     "not a recognized FASTA extension"},
    {"SegmentReadsAreABam",
     "segment-reads sim.adapters.fasta sim.bam",
     {"sim.adapters.fasta", "sim.bam"},
     1,
     "reads file is neither FASTA nor FASTQ"},
    {"SegmentReadsCutGzip",
     "segment-reads sim.adapters.fasta cut.reads.fasta.gz",
     {"sim.adapters.fasta", "cut.reads.fasta.gz"},
     1,
     "could not read file"},
    {"SegmentReadsAreADirectory",
     "segment-reads sim.adapters.fasta a-directory",
     {"sim.adapters.fasta", "a-directory"},
     1,
     "input is not a regular file but a folder:\n  file: a-directory"},
    {"SegmentReadsAreALinkToAPipe",
     "segment-reads sim.adapters.fasta link-to-fifo.fasta",
     {"sim.adapters.fasta", "link-to-fifo.fasta"},
     1,
     "input is not a regular file but a symbolic link to a named pipe (FIFO):\n  file: link-to-fifo.fasta"},
    {"SegmentAdaptersAreASocket",
     "segment-reads socket.fasta sim.reads.fasta",
     {"socket.fasta", "sim.reads.fasta"},
     1,
     "input is not a regular file but a socket:\n  file: socket.fasta"},
    {"SegmentReadsMissing",
     "segment-reads sim.adapters.fasta missing.fasta",
     {"sim.adapters.fasta"},
     1,
     "No such file or directory"},
};

// tarno split reads a BAM and an adapters file and writes its outputs beside the output name.
const Row kSplitRows[] = {
    {"SplitEmptyFile",
     "tarno split empty.bam sim.adapters.fasta out.bam",
     {"empty.bam", "sim.adapters.fasta"},
     1,
     "could not read from empty input:\n  file: empty.bam"},
    {"SplitTextFile",
     "tarno split text.bam sim.adapters.fasta out.bam",
     {"text.bam", "sim.adapters.fasta"},
     1,
     "expected BAM, encountered unknown text:\n  file: text.bam"},
    {"SplitSamText",
     "tarno split sam.bam sim.adapters.fasta out.bam",
     {"sam.bam", "sim.adapters.fasta"},
     1,
     "expected BAM, encountered SAM version 1.6 sequence text:\n  file: sam.bam"},
    {"SplitCram",
     "tarno split cram.bam sim.adapters.fasta out.bam",
     {"cram.bam", "sim.adapters.fasta"},
     1,
     "expected BAM"},
    {"SplitCutInsideBlock",
     "tarno split cut-inside-block.bam sim.adapters.fasta out.bam",
     {"cut-inside-block.bam", "sim.adapters.fasta"},
     1,
     ""},
    {"SplitCutAtBlockBoundary",
     "tarno split cut-at-block-boundary.bam sim.adapters.fasta out.bam",
     {"cut-at-block-boundary.bam", "sim.adapters.fasta"},
     1,
     "probably truncated"},
    {"SplitOutputXmlIsADirectory",
     "tarno split sim.bam sim.adapters.fasta a-directory.xml",
     {"sim.bam", "sim.adapters.fasta", "a-directory.xml"},
     1,
     "not a regular file"},
    {"SplitNoEofBlock",
     "tarno split no-eof-block.bam sim.adapters.fasta out.bam",
     {"no-eof-block.bam", "sim.adapters.fasta"},
     1,
     ""},
    {"SplitAdapterWithInvalidBase",
     "tarno split sim.bam invalid-base.fasta out.bam",
     {"sim.bam", "invalid-base.fasta"},
     1,
     "X is an invalid base!"},
    {"SplitAdapterNamesRepeated",
     "tarno split sim.bam duplicate-names.fasta out.bam",
     {"sim.bam", "duplicate-names.fasta"},
     1,
     "Adapter names are not unique.\n  file: "},
    {"SplitAdapterEmpty",
     "tarno split sim.bam empty-record.fasta out.bam",
     {"sim.bam", "empty-record.fasta"},
     1,
     "Adapter sequences are not unique. Some of them may be reverse complements.\n  file: "},
    {"SplitAdapterBlank",
     "tarno split sim.bam blank-record.fasta out.bam",
     {"sim.bam", "blank-record.fasta"},
     1,
     "blank-record.fasta\n  record: 2 (b)\n  reason: its sequence is empty"},
    {"SplitAdaptersAreReads",
     "tarno split sim.bam reads50.fasta out.bam",
     {"sim.bam", "reads50.fasta"},
     1,
     "the adapters hold 50 records of "},
    {"SplitAdaptersOfOneBaseMoreThanTheKmerFinderTakes",
     "tarno split sim.bam bases-32769.fasta out.bam",
     {"sim.bam", "bases-32769.fasta"},
     1,
     "the adapters hold 2048 records of 32769 bases in all"},
    {"SplitBarcodes384x48",
     "tarno split --log-level INFO sim.bam barcodes-384x48.fasta out.bam",
     {"sim.bam", "barcodes-384x48.fasta"},
     0,
     "| INFO |"},
    {"SplitOutputIsTheInput",
     "tarno split sim.bam sim.adapters.fasta sim.bam",
     {"sim.bam", "sim.adapters.fasta"},
     1,
     "same file"},
    {"SplitOutputNameTooLong", "tarno split missing.bam missing.fasta " + kLongName, {}, 1, kTooLong},
    {"SplitOutputNameTooLongForItsTemporaryFiles",
     "tarno split sim.bam sim.adapters.fasta " + kLongName,
     {"sim.bam", "sim.adapters.fasta"},
     1,
     kTooLong},
    {"SplitOutputDirectoryUnwritable",
     "tarno split sim.bam sim.adapters.fasta read-only-directory/out.bam",
     {"sim.bam", "sim.adapters.fasta", "read-only-directory"},
     1,
     "Permission denied",
     true},
    // An output folder's lock file that the run cannot lock is refused before any input is read (a
    // missing input is not what the run reports), saying what stands there and that it must go.
    {"SplitLockFileIsAPipe",
     "tarno split missing.bam missing.fasta pipe-lock/out.bam",
     {"pipe-lock/.tarno.lock"},
     1,
     "could not lock the output folder: its lock file is a named pipe (FIFO), which no run can lock; it must be "
     "removed before this user's runs can write into this folder:\n  file: pipe-lock/.tarno.lock\n"},
    {"SplitLockFileIsAFolder",
     "tarno split missing.bam missing.fasta folder-lock/out.bam",
     {"folder-lock/.tarno.lock"},
     1,
     "its lock file is a folder, which no run can lock; it must be removed before this user's runs can write into "
     "this folder:\n  file: folder-lock/.tarno.lock\n"},
    {"SplitLockFileIsADanglingLink",
     "tarno split missing.bam missing.fasta link-lock/out.bam",
     {"link-lock/.tarno.lock"},
     1,
     "its lock file is a dangling symbolic link, which no run follows; it must be removed"},
    {"SplitLockFileIsASocket",
     "tarno split missing.bam missing.fasta socket-lock/out.bam",
     {"socket-lock/.tarno.lock"},
     1,
     "its lock file is a socket, which no run can lock; it must be removed"},
    {"SplitLockFileMayNotBeOpened",
     "tarno split missing.bam missing.fasta sticky/out.bam",
     {"sticky/.tarno.lock"},
     1,
     // Run by root, the row runs as the unprivileged user and the file is root's.
     std::string{"its lock file is a file this user may not open; it must be removed"} +
         (::geteuid() == 0 ? " by its owner (user 0), the folder's owner or root, as the folder has the sticky bit,"
                           : "") +
         " before this user's runs can write into this folder:\n  file: sticky/.tarno.lock\n  reason: Permission "
         "denied",
     true},
    // A file the input names at a remove is an input all the same.
    {"SplitOutputIsAnXmlTheFofnLists",
     "tarno split list.fofn sim.adapters.fasta movie.xml",
     {"sim.adapters.fasta", "list.fofn"},
     1,
     "same file"},
    {"SplitOutputIsAnXmlANestedFofnLists",
     "tarno split deep.fofn sim.adapters.fasta movie.xml",
     {"sim.adapters.fasta", "deep.fofn"},
     1,
     "same file"},
    // What is not a regular file at an input's name is refused, named as what it is, never
    // waited on.
    {"SplitInputIsAPipe",
     "tarno split fifo.bam sim.adapters.fasta out.bam",
     {"fifo.bam", "sim.adapters.fasta"},
     1,
     "input file ERROR: input is not a regular file but a named pipe (FIFO):\n  file: fifo.bam"},
    {"SplitInputIsALinkToAPipe",
     "tarno split link-to-fifo.bam sim.adapters.fasta out.bam",
     {"link-to-fifo.bam", "sim.adapters.fasta"},
     1,
     "input is not a regular file but a symbolic link to a named pipe (FIFO):\n  file: link-to-fifo.bam"},
    {"SplitInputIsASocket",
     "tarno split socket.bam sim.adapters.fasta out.bam",
     {"socket.bam", "sim.adapters.fasta"},
     1,
     "input is not a regular file but a socket:\n  file: socket.bam"},
    {"SplitInputIsALinkToADevice",
     "tarno split link-to-null.bam sim.adapters.fasta out.bam",
     {"link-to-null.bam", "sim.adapters.fasta"},
     1,
     "input is not a regular file but a symbolic link to a character device:\n  file: link-to-null.bam"},
    {"SplitInputIsAFolder",
     "tarno split folder.bam sim.adapters.fasta out.bam",
     {"folder.bam", "sim.adapters.fasta"},
     1,
     "input is not a regular file but a folder:\n  file: folder.bam"},
    {"SplitInputIsADanglingLink",
     "tarno split dangling.bam sim.adapters.fasta out.bam",
     {"dangling.bam", "sim.adapters.fasta"},
     1,
     "input is not a regular file but a dangling symbolic link:\n  file: dangling.bam"},
    {"SplitInputXmlListsAPipe",
     "tarno split fifo-reads.xml sim.adapters.fasta out.bam",
     {"fifo-reads.xml", "sim.adapters.fasta"},
     1,
     "input is not a regular file"},
    {"SplitInputFofnListsAPipe",
     "tarno split fifo.fofn sim.adapters.fasta out.bam",
     {"fifo.fofn", "sim.adapters.fasta"},
     1,
     "input is not a regular file"},
    {"SplitAdaptersAreAPipe",
     "tarno split sim.bam fifo.fasta out.bam",
     {"sim.bam", "fifo.fasta"},
     1,
     "input is not a regular file but a named pipe (FIFO):\n  file: fifo.fasta"},
    {"SplitAdaptersAreAFolder",
     "tarno split sim.bam folder.fasta out.bam",
     {"sim.bam", "folder.fasta"},
     1,
     "input is not a regular file but a folder:\n  file: folder.fasta"},
    {"SplitAdapterXmlListsAPipe",
     "tarno split sim.bam fifo-adapters.xml out.bam",
     {"sim.bam", "fifo-adapters.xml"},
     1,
     "input is not a regular file"},
    // An output name must end in a file name: the outputs would be hidden files in the folder.
    {"SplitOutputNameIsAFolderWithSlash",
     "tarno split sim.bam sim.adapters.fasta a-directory/",
     {"sim.bam", "sim.adapters.fasta", "a-directory"},
     1,
     "output name has no file name"},
    {"SplitOutputNameIsAFolderWithDot",
     "tarno split sim.bam sim.adapters.fasta a-directory/.",
     {"sim.bam", "sim.adapters.fasta", "a-directory"},
     1,
     "output name has no file name"},
    {"SplitOutputNameIsTheWorkingFolder",
     "tarno split sim.bam sim.adapters.fasta .",
     {"sim.bam", "sim.adapters.fasta"},
     1,
     "output name has no file name"},
    // The output name as given, before any name is made from it: /dev/null would give
    // /dev/null.bam and seven more files beside the device, a folder's name files beside it.
    {"SplitOutputIsADevice",
     "tarno split sim.bam sim.adapters.fasta /dev/null",
     {"sim.bam", "sim.adapters.fasta"},
     1,
     "output exists and is not a regular file but a character device:\n  file: /dev/null",
     false,
     true},
    {"SplitOutputNameIsAFolder",
     "tarno split sim.bam sim.adapters.fasta a-directory",
     {"sim.bam", "sim.adapters.fasta", "a-directory"},
     1,
     "output exists and is not a regular file but a folder:\n  file: a-directory"},
    {"SplitOutputIsASocket",
     "tarno split sim.bam sim.adapters.fasta socket.bam",
     {"sim.bam", "sim.adapters.fasta", "socket.bam"},
     1,
     "output exists and is not a regular file but a socket:\n  file: socket.bam"},
    {"SplitOutputIsALinkToASocket",
     "tarno split sim.bam sim.adapters.fasta link-to-socket.bam",
     {"sim.bam", "sim.adapters.fasta", "link-to-socket.bam"},
     1,
     "output exists and is not a regular file but a symbolic link to a socket:\n  file: link-to-socket.bam"},
    {"SplitOutputIsAPipe",
     "tarno split sim.bam sim.adapters.fasta fifo-out.bam",
     {"sim.bam", "sim.adapters.fasta", "fifo-out.bam"},
     1,
     "output exists and is not a regular file but a named pipe (FIFO):\n  file: fifo-out.bam"},
    {"SplitOutputNameIsTheParentFolder",
     "tarno split sim.bam sim.adapters.fasta a-directory/..",
     {"sim.bam", "sim.adapters.fasta", "a-directory"},
     1,
     "output name has no file name"},
};

// tarno undo reads what split wrote: the segment reads, their non-passing companion and the
// index of each.
const Row kUndoRows[] = {
    {"UndoEmptyFile",
     "tarno undo seg.empty.bam out.bam",
     {"seg.empty.bam"},
     1,
     "could not read from empty input:\n  file: seg.empty.bam"},
    {"UndoTextFile",
     "tarno undo seg.text.bam out.bam",
     {"seg.text.bam"},
     1,
     "expected BAM, encountered unknown text:\n  file: seg.text.bam"},
    {"UndoSamText",
     "tarno undo seg.sam.bam out.bam",
     {"seg.sam.bam"},
     1,
     "expected BAM, encountered SAM version 1.6 sequence text:\n  file: seg.sam.bam"},
    {"UndoCram", "tarno undo seg.cram.bam out.bam", {"seg.cram.bam"}, 1, "CRAM"},
    {"UndoCutInHeader", "tarno undo seg.cut-in-header.bam out.bam", {"seg.cut-in-header.bam"}, 1, "probably truncated"},
    {"UndoCutInsideBlock", "tarno undo seg.cut-inside-block.bam out.bam", {"seg.cut-inside-block.bam"}, 1, ""},
    {"UndoCutAtBlockBoundary",
     "tarno undo seg.cut-at-block-boundary.bam out.bam",
     {"seg.cut-at-block-boundary.bam"},
     1,
     ""},
    {"UndoCutWithEofBlock",
     "tarno undo seg.cut-with-eof-block.bam out.bam",
     {"seg.cut-with-eof-block.bam"},
     1,
     "seg.cut-with-eof-block.bam"},
    {"UndoCompanionCutWithEofBlock",
     "tarno undo seg.np-cut-with-eof-block.bam out.bam",
     {"seg.np-cut-with-eof-block.bam"},
     1,
     "seg.np-cut-with-eof-block.non_passing.bam"},
    {"UndoNoEofBlock",
     "tarno undo seg.no-eof-block.bam out.bam",
     {"seg.no-eof-block.bam"},
     1,
     "missing end-of-file block"},
    {"UndoCompanionEmpty",
     "tarno undo seg.np-empty.bam out.bam",
     {"seg.np-empty.bam"},
     1,
     "could not read from empty input:\n  file: seg.np-empty.non_passing.bam"},
    {"UndoCompanionCutInsideBlock",
     "tarno undo seg.np-cut-inside-block.bam out.bam",
     {"seg.np-cut-inside-block.bam"},
     1,
     ""},
    {"UndoCompanionCutAtBlockBoundary",
     "tarno undo seg.np-cut-at-block-boundary.bam out.bam",
     {"seg.np-cut-at-block-boundary.bam"},
     1,
     ""},
    {"UndoCompanionNoEofBlock",
     "tarno undo seg.np-no-eof-block.bam out.bam",
     {"seg.np-no-eof-block.bam"},
     1,
     "missing end-of-file block"},
    {"UndoCompanionMissing",
     "tarno undo sim.bam out.bam",
     {"sim.bam"},
     1,
     "Non-passing input is missing:\n  file: sim.non_passing.bam"},
    // An input that cannot be opened is named itself, before the companion its name gives.
    {"UndoInputIsStandardInput",
     "tarno undo - out.bam",
     {},
     1,
     "BAM reader ERROR: could not open for reading:\n  file: -\n  reason: No such file or directory"},
    {"UndoInputMissing",
     "tarno undo missing.bam out.bam",
     {},
     1,
     "BAM reader ERROR: could not open for reading:\n  file: missing.bam\n  reason: No such file or directory"},
    {"UndoIndexMissing", "tarno undo seg.no-index.bam out.bam", {"seg.no-index.bam"}, 1, "seg.no-index.bam.vki"},
    // Two indexes, each cut: the message names the one that is.
    {"UndoIndexCut",
     "tarno undo seg.cut-index.bam out.bam",
     {"seg.cut-index.bam"},
     1,
     "VKI index I/O ERROR: truncated or corrupt file:\n  file: seg.cut-index.bam.vki\n  reason: "},
    {"UndoCompanionIndexCut",
     "tarno undo seg.np-cut-index.bam out.bam",
     {"seg.np-cut-index.bam"},
     1,
     "VKI index I/O ERROR: truncated or corrupt file:\n  file: seg.np-cut-index.non_passing.bam.vki\n  reason: "},
    {"UndoCompanionIndexMissing",
     "tarno undo seg.np-no-index.bam out.bam",
     {"seg.np-no-index.bam"},
     1,
     "seg.np-no-index.non_passing.bam.vki"},
    {"UndoReadsSplitDidNotWrite",
     "tarno undo seg.unsplit.bam out.bam",
     {"seg.unsplit.bam"},
     1,
     "input was not written by tarno split (its header has no tarno-split program line):\n  file: seg.unsplit.bam"},
    // The index of a file before samtools sorted it: its offsets are not the sorted file's.
    {"UndoIndexOfTheFileBeforeSorting",
     "tarno undo seg.sorted.bam out.bam",
     {"seg.sorted.bam"},
     1,
     "indexed BAM reader ERROR: index does not match BAM file: row "},
    {"UndoIndexOfMoreReadsThanTheSortedFile",
     "tarno undo seg.sorted-part.bam out.bam",
     {"seg.sorted-part.bam"},
     1,
     "indexed BAM reader ERROR: index does not match BAM file: row 122 gives offset "},
    {"UndoSegmentReadsWithOtherPerBaseTags",
     "tarno undo seg.mixed-tags.bam out.bam",
     {"seg.mixed-tags.bam"},
     1,
     "the pieces of a read do not hold the same per-base tags"},
    {"UndoMissingInput", "tarno undo missing.bam out.bam", {}, 1, "missing"},
    {"UndoOutputNameTooLong", "tarno undo missing.bam " + kLongName, {}, 1, kTooLong},
    {"UndoOutputNameTooLongForItsIndexScratch", "tarno undo seg.bam " + kLongName, {"seg.bam"}, 1, kTooLong},
    {"UndoOutputIsTheInput", "tarno undo seg.bam seg.bam", {"seg.bam"}, 1, "same file"},
    {"UndoOutputIsTheCompanion", "tarno undo seg.bam seg.non_passing.bam", {"seg.bam"}, 1, "same file"},
    // A directory named as the output is refused and kept, and so is an index beside it.
    {"UndoOutputIsADirectory",
     "tarno undo seg.bam a-directory",
     {"seg.bam", "a-directory", "a-directory.vki"},
     1,
     "not a regular file"},
    // Refused before the run, as split refuses its outputs, not when the index is moved into place.
    {"UndoOutputIndexIsADirectory",
     "tarno undo seg.bam out.bam",
     {"seg.bam", "out.bam.vki"},
     1,
     "output exists and is not a regular file but a folder:\n  file: out.bam.vki"},
    {"UndoOutputIsADevice",
     "tarno undo seg.bam /dev/null",
     {"seg.bam"},
     1,
     "output exists and is not a regular file but a character device:\n  file: /dev/null",
     false,
     true},
    {"UndoOutputDirectoryUnwritable",
     "tarno undo seg.bam read-only-directory/out.bam",
     {"seg.bam", "read-only-directory"},
     1,
     "Permission denied",
     true},
    {"UndoLockFileIsAPipe",
     "tarno undo missing.bam pipe-lock/out.bam",
     {"pipe-lock/.tarno.lock"},
     1,
     "its lock file is a named pipe (FIFO), which no run can lock; it must be removed"},
    {"UndoInputIsAPipe",
     "tarno undo seg.fifo.bam out.bam",
     {"seg.fifo.bam"},
     1,
     "input is not a regular file but a named pipe (FIFO):\n  file: seg.fifo.bam"},
    {"UndoCompanionIsAPipe",
     "tarno undo seg.np-fifo.bam out.bam",
     {"seg.np-fifo.bam"},
     1,
     "input is not a regular file but a named pipe (FIFO):\n  file: seg.np-fifo.non_passing.bam"},
    {"UndoInputIsALinkToAPipe",
     "tarno undo seg.link-to-fifo.bam out.bam",
     {"seg.link-to-fifo.bam"},
     1,
     "input is not a regular file but a symbolic link to a named pipe (FIFO):\n  file: seg.link-to-fifo.bam"},
    {"UndoCompanionIsADanglingLink",
     "tarno undo seg.np-dangling.bam out.bam",
     {"seg.np-dangling.bam"},
     1,
     "input is not a regular file but a dangling symbolic link:\n  file: seg.np-dangling.non_passing.bam"},
    {"UndoCompanionIsASocket",
     "tarno undo seg.np-socket.bam out.bam",
     {"seg.np-socket.bam"},
     1,
     "input is not a regular file but a socket:\n  file: seg.np-socket.non_passing.bam"},
    {"UndoIndexIsAFolder",
     "tarno undo seg.folder-index.bam out.bam",
     {"seg.folder-index.bam"},
     1,
     "input is not a regular file but a folder:\n  file: seg.folder-index.bam.vki"},
    {"UndoCompanionIndexIsALinkToADevice",
     "tarno undo seg.np-null-index.bam out.bam",
     {"seg.np-null-index.bam"},
     1,
     "input is not a regular file but a symbolic link to a character device:\n"
     "  file: seg.np-null-index.non_passing.bam.vki"},
    {"UndoOutputNameIsAFolderWithSlash",
     "tarno undo seg.bam a-directory/",
     {"seg.bam", "a-directory"},
     1,
     "output name has no file name"},
    {"UndoOutputNameIsAMissingFolder", "tarno undo seg.bam missing/", {"seg.bam"}, 1, "output name has no file name"},
    {"UndoOutputNameIsTheWorkingFolder", "tarno undo seg.bam .", {"seg.bam"}, 1, "output name has no file name"},
};

// simulate-reads writes its files under a prefix.
const Row kSimulateReadsRows[] = {
    {"SimulateIntoUnwritableDirectory",
     "simulate-reads --reads 2 read-only-directory/sim",
     {"read-only-directory"},
     1,
     "",
     true},
    {"SimulateIntoMissingDirectory", "simulate-reads --reads 2 missing/sim", {}, 1, ""},
    {"SimulateWithAnEmptyAdapter",
     "simulate-reads --reads 2 --adapters-file empty-record.fasta sim",
     {"empty-record.fasta"},
     1,
     "adapter without bases\n  file: empty-record.fasta\n  record: 1 (a)"},
    // The adapters file read is an input: never one of the outputs, never waited on.
    {"SimulateAdaptersFileIsAnOutput",
     "simulate-reads --reads 2 --adapters-file sim.adapters.fasta sim",
     {"sim.adapters.fasta"},
     1,
     "output file ERROR: output is the same file as an input:\n  output: sim.adapters.fasta\n  input: "
     "sim.adapters.fasta"},
    {"SimulateAdaptersFileIsAPipe",
     "simulate-reads --reads 2 --adapters-file fifo.fasta sim",
     {"fifo.fasta"},
     1,
     "input is not a regular file but a named pipe (FIFO):\n  file: fifo.fasta"},
    {"SimulateAdaptersFileIsADanglingLink",
     "simulate-reads --reads 2 --adapters-file dangling.fasta sim",
     {"dangling.fasta"},
     1,
     "input is not a regular file but a dangling symbolic link:\n  file: dangling.fasta"},
};

INSTANTIATE_TEST_SUITE_P(BamRoundtrip, BadInput, ::testing::ValuesIn(kBamRoundtripRows), PrintName);
INSTANTIATE_TEST_SUITE_P(SegmentReads, BadInput, ::testing::ValuesIn(kSegmentReadsRows), PrintName);
INSTANTIATE_TEST_SUITE_P(Split, BadInput, ::testing::ValuesIn(kSplitRows), PrintName);
INSTANTIATE_TEST_SUITE_P(Undo, BadInput, ::testing::ValuesIn(kUndoRows), PrintName);
INSTANTIATE_TEST_SUITE_P(SimulateReads, BadInput, ::testing::ValuesIn(kSimulateReadsRows), PrintName);

}  // namespace
