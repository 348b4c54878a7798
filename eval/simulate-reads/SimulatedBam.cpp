/*
 * Writes the simulated reads as unmapped BAM records through htslib, with a header holding one
 * read group per movie, or per movie and strand when strands are split, and fills each record with
 * random qualities and the per-base, kinetic, base-modification and pulse tags the options turn
 * on. SimulatedBamWriter opens the BAM on a copy of a pending output's descriptor and writes the
 * header when built, reuses one record for every Write, and must be closed with Close before the
 * pending output is finished. Header and records both take their read group ids from ReadGroupId,
 * so they match. Each htslib call runs with errno cleared so that the checks can tell memory
 * exhaustion from other failures.
 */
#include "eval/simulate-reads/SimulatedBam.h"

#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/runfiles/OutputFile.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"

namespace Veskor::Simulator {
namespace {

// Fixed kit names written into every read group's DS field.
const char* const kBindingKit = "BK-0001";
const char* const kSequencingKit = "SK-0001";

// Called only with a non-empty strand; anything but "fwd" is taken as reverse.
std::string StrandWord(const std::string& strand) { return strand == "fwd" ? "FORWARD" : "REVERSE"; }

// Base-feature words with their tags, in the order of their feature values.
std::string FeatureItems(const SimulatorOptions& o)
{
    // Each item is ";Key=tag", empty when no tag option is on; the kinetics keys carry the codec,
    // e.g. codec "Frames" adds ";Ipd:Frames=ip".
    std::string items;
    const auto add = [&](const std::string& key, const std::string& tag) { items += ";" + key + "=" + tag; };
    if (o.perBaseTags) {
        add("DeletionQV", "dq");
        add("DeletionTag", "dt");
        add("InsertionQV", "iq");
        add("MergeQV", "mq");
        add("SubstitutionQV", "sq");
        add("SubstitutionTag", "st");
    }
    if (o.kinetics) {
        add("Ipd:" + o.kineticsCodec, "ip");
        add("PulseWidth:" + o.kineticsCodec, "pw");
    }
    if (o.pulseTags) {
        add("PkMid", "pm");
        add("PkMean", "pa");
        add("PkMid2", "pi");
        add("PkMean2", "ps");
        add("LabelQV", "pq");
        add("AltLabel", "pt");
        add("AltLabelQV", "pv");
        add("PulseMergeQV", "pg");
        add("PulseCall", "pc");
        add("PrePulseFrames", "pd");
        add("PulseCallWidth", "px");
        add("StartFrame", "sf");
        add("PulseExclusion", "pe");
    }
    return items;
}

// The status of an htslib call made with errno cleared before it: a failure for want of memory is
// told as one (exit 12), any other as `what` failing for the file.
void Check(int status, const std::string& what, const std::string& path)
{
    // htslib reports failure with a negative status.
    if (status >= 0) return;
    Utility::ThrowIfMemoryExhausted(errno);
    throw std::runtime_error{Utility::ErrorText::Headless("could not " + what + ":").File(path)};
}

// As Check, for a write, with the system's reason and the record's name, which holds the movie's.
void CheckWrite(int status, const std::string& what, const std::string& record, const std::string& path)
{
    if (status >= 0) return;
    // errno is saved first because the calls that follow may change it.
    const int error = errno;
    Utility::ThrowIfMemoryExhausted(error);
    auto text = Utility::ErrorText::Headless("could not " + what + ":");
    // Open, header and close failures pass no record name, so none is shown.
    if (!record.empty()) text.Read(record);
    throw std::runtime_error{text.File(path).Reason(error)};
}

void AppendText(bam1_t* b, const char* tag, const std::string& text, const std::string& path)
{
    errno = 0;
    // The length counts the terminating NUL, which a 'Z' tag stores.
    Check(
        bam_aux_append(b, tag, 'Z', static_cast<int>(text.size() + 1), reinterpret_cast<const uint8_t*>(text.c_str())),
        std::string("add tag ") + tag, path);
}

template <typename T>
void AppendScalar(bam1_t* b, const char* tag, char type, T value, const std::string& path)
{
    errno = 0;
    // Copies sizeof(T) bytes, so the type letter must fit T: 'i' with int32_t, 'f' with float.
    Check(bam_aux_append(b, tag, type, sizeof(T), reinterpret_cast<const uint8_t*>(&value)),
          std::string("add tag ") + tag, path);
}

template <typename T>
void AppendArray(bam1_t* b, const char* tag, char type, const std::vector<T>& values, const std::string& path)
{
    errno = 0;
    // The htslib call takes a non-const pointer; it replaces a tag of the same name if one exists.
    Check(bam_aux_update_array(b, tag, static_cast<uint8_t>(type), static_cast<uint32_t>(values.size()),
                               const_cast<T*>(values.data())),
          std::string("add tag ") + tag, path);
}

std::string QualityText(size_t count, Random& random)
{
    std::string text(count, '!');
    // Phred 0 to 93 written as text, '!' through '~'.
    for (auto& c : text) c = static_cast<char>(33 + random.Between(0, 93));
    return text;
}

template <typename T>
std::vector<T> RandomValues(size_t count, int64_t low, int64_t high, Random& random)
{
    std::vector<T> values(count);
    // Bounds are inclusive; callers keep them inside T, 0 to 255 for uint8_t and at most 2000 for
    // uint16_t.
    for (auto& v : values) v = static_cast<T>(random.Between(low, high));
    return values;
}

}  // namespace

// Deleters that let unique_ptr release htslib's file, header and record.
void SimulatedBamWriter::FileCloser::operator()(htsFile* f) const { hts_close(f); }
void SimulatedBamWriter::HeaderFreer::operator()(sam_hdr_t* h) const { sam_hdr_destroy(h); }
void SimulatedBamWriter::RecordFreer::operator()(bam1_t* b) const { bam_destroy1(b); }

std::string ReadGroupId(const std::string& movie, const std::string& readType, const std::string& strand)
{
    // Hashed text is "movie//readType", plus "//strand" when a strand is given; the id is the
    // first 8 hex digits of its MD5, so the same inputs always give the same id.
    std::string text = movie + "//" + readType;
    if (!strand.empty()) text += "//" + strand;
    hts_md5_context* context = hts_md5_init();
    if (context == nullptr) Utility::ThrowMemoryExhausted();
    unsigned char digest[16];
    char hex[33];
    hts_md5_update(context, text.data(), static_cast<unsigned long>(text.size()));
    hts_md5_final(digest, context);
    hts_md5_hex(hex, digest);
    hts_md5_destroy(context);
    // The hex buffer holds 32 digits and a NUL; only the first 8 are kept.
    return std::string(hex, 8);
}

std::string MakeHeaderText(const SimulatorOptions& o, const std::string& commandLine)
{
    std::vector<std::pair<std::string, std::string>> groups;  // id, line
    // Two groups per movie only when strands are split and not merged into one group; with 2
    // movies that gives 4 @RG lines.
    const std::vector<std::string> strands =
        o.byStrand && !o.strandsInOneReadGroup ? std::vector<std::string>{"fwd", "rev"} : std::vector<std::string>{""};
    for (const auto& movie : o.movies) {
        for (const auto& strand : strands) {
            std::string ds = "READTYPE=CCS" + FeatureItems(o) + ";BINDINGKIT=" + kBindingKit +
                             ";SEQUENCINGKIT=" + kSequencingKit + ";BASECALLERVERSION=5.0.0;FRAMERATEHZ=100.000000";
            if (!strand.empty()) ds += ";STRAND=" + StrandWord(strand);
            const std::string id = ReadGroupId(movie, "CCS", strand);
            groups.emplace_back(id, "@RG\tID:" + id + "\tPL:VESKOR\tDS:" + ds + "\tPU:" + movie + "\tPM:VANTAGE\n");
        }
    }
    std::sort(groups.begin(), groups.end());  // the project's header writer orders read groups by id
    // Header order is @HD, the sorted @RG lines, then @PG last.
    std::string text = "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n";
    for (const auto& group : groups) text += group.second;
    text += "@PG\tID:simulate-reads\tPN:simulate-reads\tVN:1.0.0\tCL:" + commandLine + "\n";
    return text;
}

std::string SimulatedRecord::Name() const
{
    // E.g. movie "m1", hole 5, strand "rev" gives "m1/5/ccs/rev"; the same name goes to FASTA,
    // FASTQ, truth and BAM.
    std::string name = movie + "/" + std::to_string(hole) + "/ccs";
    if (!strand.empty()) name += "/" + strand;
    return name;
}

SimulatedBamWriter::SimulatedBamWriter(const Utility::PendingOutput& output, const std::string& headerText,
                                       const SimulatorOptions& options)
    : path_(output.Target())
    , options_(options)
{
    // htslib closes its own copy of the descriptor; the pending output keeps and closes the other.
    errno = 0;
    const int fd = ::dup(output.Descriptor());
    // On success hdopen owns the copied descriptor; on failure it is closed here, with errno
    // restored so the open's reason is the one reported.
    hFILE* handle = fd < 0 ? nullptr : hdopen(fd, "w");
    if (handle == nullptr) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        errno = error;
        CheckWrite(-1, "open BAM output", "", path_);
    }
    errno = 0;
    file_.reset(hts_hopen(handle, output.TemporaryName().c_str(), "wb"));
    if (!file_) {
        const int error = errno;
        // hclose_abruptly frees the handle and its descriptor without flushing, since no BAM was
        // opened on it.
        hclose_abruptly(handle);
        errno = error;
        CheckWrite(-1, "open BAM output", "", path_);
    }
    errno = 0;
    // A parse failure carries no system reason, so Check reports it without one.
    header_.reset(sam_hdr_parse(headerText.size(), headerText.c_str()));
    if (!header_) Check(-1, "parse the header text", path_);
    errno = 0;
    CheckWrite(sam_hdr_write(file_.get(), header_.get()), "write the header", "", path_);
    // One record is allocated here and rebuilt by bam_set1 on each Write.
    record_.reset(bam_init1());
    if (!record_) Utility::ThrowMemoryExhausted();
}

void SimulatedBamWriter::Write(const SimulatedRecord& record, Random& random)
{
    bam1_t* b = record_.get();
    const std::string name = record.Name();
    const size_t n = record.bases.size();
    std::string qualities;
    if (!options_.noQualities) {
        qualities.resize(n);
        // Raw phred values 0 to 93, since bam_set1 takes binary qualities, not text.
        for (auto& q : qualities) q = static_cast<char>(random.Between(0, 93));
    }
    errno = 0;
    // Unmapped: no reference, position -1, mapq 255, no CIGAR or mate; the last argument reserves
    // room for tags, which may still grow past it.
    CheckWrite(bam_set1(b, name.size(), name.c_str(), BAM_FUNMAP, -1, -1, 255, 0, nullptr, -1, -1, 0, n,
                        record.bases.c_str(), options_.noQualities ? nullptr : qualities.c_str(), 256),
               "build record", name, path_);

    // When strands share a read group the strand is left out of the id, matching the single group
    // per movie in the header.
    AppendText(b, "RG", ReadGroupId(record.movie, "CCS", options_.strandsInOneReadGroup ? "" : record.strand), path_);
    AppendScalar<int32_t>(b, "zm", 'i', record.hole, path_);
    AppendScalar<int32_t>(b, "np", 'i', static_cast<int32_t>(random.Between(3, 30)), path_);
    AppendScalar<float>(b, "rq", 'f', record.readQuality, path_);
    // Tags are drawn in a fixed order after the qualities and np, which keeps the stream the same
    // for the same options.
    AddBaseTags(b, record.bases, random);
    if (options_.pulseTags) AddPulseTags(b, record.bases, random);
    errno = 0;
    CheckWrite(sam_write1(file_.get(), header_.get(), b), "write record", name, path_);
}

void SimulatedBamWriter::AddBaseTags(bam1_t* b, const std::string& bases, Random& random) const
{
    const size_t n = bases.size();
    if (options_.perBaseTags) {
        for (const char* tag : {"dq", "iq", "mq", "sq"}) AppendText(b, tag, QualityText(n, random), path_);
        for (const char* tag : {"dt", "st"}) {
            std::string text = random.Bases(n);
            for (auto& c : text)
                if (random.Chance(0.2)) c = 'N';
            AppendText(b, tag, text, path_);
        }
    }
    if (options_.kinetics) {
        for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp"}) {
            // The "Frames" codec gives 16-bit values 0 to 2000; any other codec gives bytes 0 to
            // 255.
            if (options_.kineticsCodec == "Frames")
                AppendArray(b, tag, 'S', RandomValues<uint16_t>(n, 0, 2000, random), path_);
            else
                AppendArray(b, tag, 'C', RandomValues<uint8_t>(n, 0, 255, random), path_);
        }
    }
    if (options_.baseModifications) {
        // MM lists how many upper-case C were skipped before each marked one: for "CACCC" with
        // draws no, yes, no, yes it becomes "C+m,1,1;" with two ML bytes. With none marked, MM is
        // "C+m;" and ML is empty.
        std::string mm = "C+m";
        std::vector<uint8_t> ml;
        int32_t skipped = 0;
        for (const char base : bases) {
            if (base != 'C') continue;
            if (random.Chance(0.25)) {
                mm += ',';
                mm += std::to_string(skipped);
                ml.push_back(static_cast<uint8_t>(random.Between(0, 255)));
                skipped = 0;
            } else {
                ++skipped;
            }
        }
        AppendText(b, "MM", mm + ";", path_);
        AppendArray(b, "ML", 'C', ml, path_);
    }
}

void SimulatedBamWriter::AddPulseTags(bam1_t* b, const std::string& bases, Random& random) const
{
    // Pulse calls: every base in upper case, with now and then a rejected pulse in lower case before it.
    std::string calls;
    for (const char base : bases) {
        while (random.Chance(0.1)) calls += static_cast<char>(random.Base() - 'A' + 'a');
        calls += base;
    }
    const size_t pulses = calls.size();
    AppendText(b, "pc", calls, path_);
    AppendText(b, "pt", random.Bases(pulses), path_);
    for (const char* tag : {"pv", "pq", "pg"}) AppendText(b, tag, QualityText(pulses, random), path_);
    for (const char* tag : {"pa", "ps", "pm", "pi"})
        AppendArray(b, tag, 'S', RandomValues<uint16_t>(pulses, 0, 2000, random), path_);
    for (const char* tag : {"pd", "px"})
        AppendArray(b, tag, 'S', RandomValues<uint16_t>(pulses, 0, 500, random), path_);
    std::vector<uint32_t> startFrames(pulses);
    uint32_t frame = 0;
    // Start frames rise strictly, by 1 to 40 each step, the first being at least 1.
    for (auto& f : startFrames) f = (frame += static_cast<uint32_t>(random.Between(1, 40)));
    AppendArray(b, "sf", 'I', startFrames, path_);
    AppendArray(b, "pe", 'C', RandomValues<uint8_t>(pulses, 0, 3, random), path_);
}

void SimulatedBamWriter::Close()
{
    // A second Close does nothing.
    if (!file_) return;
    errno = 0;
    // release() before closing keeps the unique_ptr from closing the file again; a writer never
    // closed is closed by FileCloser with its status unchecked.
    const int status = hts_close(file_.release());
    CheckWrite(status, "write the BAM output", "", path_);
}

}  // namespace Veskor::Simulator
