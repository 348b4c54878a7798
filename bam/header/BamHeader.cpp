/*
 * Parses SAM header text into a BamHeaderPrivate held through a shared_ptr, and renders it back as
 * SAM text. The text constructor scans line by line: @HD fields set the versions and sort order,
 * @SQ, @RG and @PG lines become records, and @CO lines are kept only as offset and length places
 * into the original buffer, which HeaderComments then owns. Read groups and programs are keyed by
 * ID, so a later line with the same ID replaces an earlier one, while sequences keep file order
 * and the first of a repeated name wins. DeepCopy gives a header with its own data. Merge refuses
 * mismatched sort orders, unsupported vk versions or, for coordinate-sorted headers, differing
 * sequence lists, and then adds the other header's missing read groups and programs and all of its
 * comments.
 */
#include "bam/header/BamHeader.h"

#include <htslib/hts.h>
#include <htslib/sam.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "bam/header/BamErrors.h"
#include "bam/header/SamTag.h"
#include "bam/header/VersionNumber.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

class BamHeader::BamHeaderPrivate
{
public:
    std::string samVersion;
    std::string vkVersion;
    std::string sortOrder;
    std::map<std::string, std::string> extraTags;
    std::map<std::string, ReadGroupRecord> readGroups;
    std::map<std::string, ProgramRecord> programs;
    HeaderComments comments;
    std::vector<SequenceRecord> sequences;
    // Maps each sequence name to its position in sequences; AddSequence keeps the two in step.
    std::map<std::string, int32_t> sequenceIndex;
};

namespace {

constexpr std::string_view UnknownSortOrder = "unknown";
constexpr std::string_view CoordinateSortOrder = "coordinate";
// "@XX" and a tab make 4 characters, so a line must carry at least one character of fields to be
// parsed.
constexpr size_t MinimumLineLength = 5;

// Text of a header line after its type and separator.
std::string_view FieldsOf(std::string_view line) { return line.size() > 4 ? line.substr(4) : std::string_view{}; }

// A copy of the text in a buffer of malloc, as htslib keeps header texts.
HeaderComments::Text CopyOfText(std::string_view text)
{
    // At least one byte is requested, so an empty text still gets a buffer.
    HeaderComments::Text copy{static_cast<char*>(std::malloc(std::max<std::size_t>(1, text.size())))};
    if (!copy) throw std::bad_alloc{};
    if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
    return copy;
}

// Whether a vk version text parses to at least the minimum; parse errors pass through.
bool IsSupportedVkVersion(const std::string& text) { return !(VersionNumber{text} < MinimumVkBamVersion); }

// Values come out in map key order, that is, sorted by ID and not in file order.
template <typename Record>
std::vector<Record> ValuesOf(const std::map<std::string, Record>& records)
{
    std::vector<Record> values;
    values.reserve(records.size());
    for (const auto& [id, record] : records) {
        values.push_back(record);
    }
    return values;
}

}  // namespace

BamHeader::BamHeader() : d_{std::make_shared<BamHeaderPrivate>()} {}

BamHeader::BamHeader(std::shared_ptr<BamHeaderPrivate> data) : d_{std::move(data)} {}

BamHeader::BamHeader(std::string_view samText) : BamHeader{CopyOfText(samText), samText.size()} {}

BamHeader::BamHeader(HeaderComments::Text text, std::size_t size) : BamHeader{}
{
    // Comments are noted where they stand and stay there: a header may hold hundreds of
    // megabytes of them.
    std::vector<HeaderComments::Place> comments;
    const std::string_view whole{text.get(), size};
    std::string_view rest = whole;
    while (!rest.empty()) {
        const auto lineEnd = rest.find('\n');
        const std::string_view view = rest.substr(0, lineEnd);
        // A last line without a newline takes the rest. Example: with "@HD\tVN:1.6\n@CO\tx", the
        // first view is "@HD\tVN:1.6", and the second find gives npos, so "@CO\tx" is taken and
        // rest becomes empty.
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
        // Short lines are dropped, including "@CO\t" with an empty comment.
        if (view.size() < MinimumLineLength) continue;

        // Only the first three characters name the type; the fourth is not checked here.
        const std::string_view type = view.substr(0, 3);
        if (type == SamTokens::CommentLine) {
            const std::string_view comment = FieldsOf(view);
            // The place is an offset into the whole text, so it stays valid once HeaderComments
            // takes the buffer.
            comments.push_back({static_cast<std::size_t>(comment.data() - whole.data()), comment.size()});
            continue;
        }
        // Only non-comment lines are copied, for the record parsers that take strings.
        const std::string line{view};
        if (type == SamTokens::HeaderLine) {
            ParseHdLine(line);
            if (d_->samVersion.empty()) d_->samVersion = hts_version();
        } else if (type == SamTokens::SequenceLine) {
            AddSequence(SequenceRecord::FromSamFields(FieldsOf(line)));
        } else if (type == SamTokens::ReadGroupLine) {
            AddReadGroup(ReadGroupRecord::FromSam(line));
        } else if (type == SamTokens::ProgramLine) {
            AddProgram(ProgramRecord::FromSam(line));
        }
    }
    // The buffer is kept only when there are comments that point into it.
    if (!comments.empty()) d_->comments = HeaderComments{std::move(text), size, std::move(comments)};
}

// Takes ownership of htslib's text buffer; resetting text and l_text keeps htslib from freeing it.
// A header without text goes through the sam_hdr_t constructor, which renders its lines.
BamHeader BamHeader::TakingTextOf(sam_hdr_t& header)
{
    if (header.text == nullptr || header.l_text == 0) return BamHeader{&header};
    HeaderComments::Text text{header.text};
    const std::size_t size = header.l_text;
    header.text = nullptr;
    header.l_text = 0;
    return BamHeader{std::move(text), size};
}

BamHeader::BamHeader(const sam_hdr_t* header) : BamHeader{}
{
    if (header == nullptr) throw std::runtime_error{Utility::ErrorText{BamErrors::BamHeader, "null BAM header"}};
    if (header->text != nullptr && header->l_text != 0) {
        // The parsed data of a temporary built from the text replaces the empty data set by the
        // delegated constructor.
        d_ = BamHeader{std::string_view{header->text, header->l_text}}.d_;
        return;
    }
    // A header built line by line (sam_hdr_parse, sam_hdr_add_lines) has no text until htslib
    // renders it; reading it as empty would drop its read groups.
    auto* parsed = const_cast<sam_hdr_t*>(header);
    errno = 0;
    const char* text = sam_hdr_str(parsed);
    // htslib renders it into memory it allocates: a header whose lines would be lost otherwise.
    if (text == nullptr) Utility::ThrowIfMemoryExhausted(errno);
    // The length is asked for only when rendering produced a text.
    const size_t length = text == nullptr ? 0 : sam_hdr_length(parsed);
    if (length != 0) d_ = BamHeader{std::string_view{text, length}}.d_;
}

void BamHeader::ParseHdLine(const std::string& line)
{
    // Fields with unknown tags are ignored; a vk version below the minimum throws.
    for (const auto& text : Utility::Split(FieldsOf(line), '\t')) {
        auto field = SamField::FromText(text, "@HD");
        if (field.tag == SamTokens::SamVersionTag) {
            d_->samVersion = std::move(field.value);
        } else if (field.tag == SamTokens::SortOrderTag) {
            d_->sortOrder = std::move(field.value);
        } else if (field.tag == SamTokens::VkVersionTag) {
            d_->vkVersion = field.value;
            const VersionNumber version{field.value};
            if (version < MinimumVkBamVersion) {
                throw std::runtime_error{Utility::ErrorText{BamErrors::BamHeader,
                                                            "invalid Veskor BAM version number (" + version.ToString() +
                                                                ") is older than the minimum supported version (" +
                                                                MinimumVkBamVersion.ToString() + ")"}};
            }
        }
    }
}

// The private data, comments included, is copied into a new shared_ptr, so changes to the copy do
// not reach this header.
BamHeader BamHeader::DeepCopy() const { return BamHeader{std::make_shared<BamHeaderPrivate>(*d_)}; }

std::string BamHeader::ToSam() const
{
    std::string text = ToSamWithoutComments();
    const HeaderComments& comments = d_->comments;
    // Each comment adds "@CO", a tab and a newline, hence the tag length plus 2 per comment.
    text.reserve(text.size() + comments.TextLength() + comments.Size() * (SamTokens::CommentLine.size() + 2));
    for (std::size_t i = 0; i < comments.Size(); ++i) {
        text += SamTokens::CommentLine;
        text += '\t';
        text += comments[i];
        text += '\n';
    }
    return text;
}

std::string BamHeader::ToSamWithoutComments() const
{
    // The @HD line always comes first with VN, SO and vk, each taking its default when empty;
    // sequences follow in insertion order, then read groups and programs in ID order.
    std::string text{SamTokens::HeaderLine};
    AppendSamTag(text, SamTokens::SamVersionTag, d_->samVersion.empty() ? DefaultSamVersion : d_->samVersion);
    AppendSamTag(text, SamTokens::SortOrderTag, d_->sortOrder.empty() ? UnknownSortOrder : d_->sortOrder);
    AppendSamTag(text, SamTokens::VkVersionTag, d_->vkVersion.empty() ? CurrentVkBamVersion.ToString() : d_->vkVersion);
    text += '\n';
    for (const auto& sequence : d_->sequences) {
        text += sequence.ToSam();
        text += '\n';
    }
    for (const auto& [id, readGroup] : d_->readGroups) {
        text += readGroup.ToSam();
        text += '\n';
    }
    for (const auto& [id, program] : d_->programs) {
        text += program.ToSam();
        text += '\n';
    }
    return text;
}

std::string BamHeader::SamVersion() const { return d_->samVersion; }
std::string BamHeader::VkVersion() const { return d_->vkVersion; }
std::string BamHeader::SortOrder() const { return d_->sortOrder; }
void BamHeader::SetSamVersion(std::string version) { d_->samVersion = std::move(version); }
void BamHeader::SetVkVersion(std::string version) { d_->vkVersion = std::move(version); }
void BamHeader::SetSortOrder(std::string sortOrder) { d_->sortOrder = std::move(sortOrder); }

std::vector<ReadGroupRecord> BamHeader::ReadGroups() const { return ValuesOf(d_->readGroups); }

// Returns a copy; throws as ReadGroupRef for an unknown ID.
ReadGroupRecord BamHeader::ReadGroup(const std::string& id) const { return ReadGroupRef(id); }

const ReadGroupRecord& BamHeader::ReadGroupRef(const std::string& id) const
{
    const auto it = d_->readGroups.find(id);
    if (it == d_->readGroups.end()) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::BamHeader, "read group ID not found: " + Utility::EscapedText(id)}};
    }
    return it->second;
}

bool BamHeader::HasReadGroup(const std::string& id) const { return d_->readGroups.contains(id); }

void BamHeader::AddReadGroup(ReadGroupRecord readGroup)
{
    // The ID is read before the record is moved, since the order in which the call's arguments are
    // evaluated is not fixed.
    const std::string id = readGroup.Id();
    d_->readGroups.insert_or_assign(id, std::move(readGroup));
}

void BamHeader::SetReadGroups(std::vector<ReadGroupRecord> readGroups)
{
    // Cleared first; when the vector repeats an ID, the last record with it is kept.
    d_->readGroups.clear();
    for (auto& readGroup : readGroups) {
        AddReadGroup(std::move(readGroup));
    }
}

std::vector<ProgramRecord> BamHeader::Programs() const { return ValuesOf(d_->programs); }

bool BamHeader::HasProgram(const std::string& id) const { return d_->programs.contains(id); }

void BamHeader::AddProgram(ProgramRecord program)
{
    const std::string id = program.Id();
    d_->programs.insert_or_assign(id, std::move(program));
}

std::vector<std::string> BamHeader::Comments() const { return d_->comments.ToStrings(); }

const HeaderComments& BamHeader::CommentList() const { return d_->comments; }

void BamHeader::AddComment(std::string_view comment) { d_->comments.Add(comment); }

std::vector<SequenceRecord> BamHeader::Sequences() const { return d_->sequences; }

bool BamHeader::AddSequence(SequenceRecord sequence)
{
    // The position is the size before the push; the third sequence added gets 2.
    const auto position = static_cast<int32_t>(d_->sequences.size());
    // A repeated name leaves both the index and the list unchanged and returns false.
    if (!d_->sequenceIndex.try_emplace(sequence.Name(), position).second) return false;
    d_->sequences.push_back(std::move(sequence));
    return true;
}

bool BamHeader::HasSequence(const std::string& name) const { return d_->sequenceIndex.contains(name); }

int32_t BamHeader::SequenceId(const std::string& name) const
{
    const auto it = d_->sequenceIndex.find(name);
    // Unknown names give -1.
    return it == d_->sequenceIndex.end() ? -1 : it->second;
}

std::map<std::string, std::string> BamHeader::ExtraTags() const { return d_->extraTags; }

void BamHeader::SetExtraTags(std::map<std::string, std::string> tags) { d_->extraTags = std::move(tags); }

BamHeader& BamHeader::Merge(const BamHeader& other)
{
    const BamHeaderPrivate& theirs = *other.d_;
    std::string reasons;
    // Compared as text, so two empty sort orders pass.
    if (d_->sortOrder != theirs.sortOrder) {
        reasons += "  mismatched sort orders (@HD:SO) : (" + d_->sortOrder + ", " + theirs.sortOrder + ")\n";
    }
    if (!IsSupportedVkVersion(d_->vkVersion) || !IsSupportedVkVersion(theirs.vkVersion)) {
        reasons += "  incompatible Veskor BAM versions (@HD:vk) : (" + d_->vkVersion + ", " + theirs.vkVersion + ")\n";
    }
    // Sequence lists must match, order included, only when this header is coordinate-sorted.
    if (d_->sortOrder == CoordinateSortOrder && d_->sequences != theirs.sequences) {
        reasons += "  mismatched sequence lists (@SQ entries)\n";
    }
    if (!reasons.empty()) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::BamHeader, "could not merge headers:\n" + reasons}};
    }

    // Copy first: `other` may share this header's data.
    const auto readGroups = ValuesOf(theirs.readGroups);
    const auto programs = ValuesOf(theirs.programs);
    const HeaderComments comments = theirs.comments;
    for (const auto& readGroup : readGroups) {
        // Read groups and programs already present keep this header's records.
        if (!HasReadGroup(readGroup.Id())) AddReadGroup(readGroup);
    }
    for (const auto& program : programs) {
        if (!HasProgram(program.Id())) AddProgram(program);
    }
    // All of the other header's comments are appended, repeats included.
    d_->comments.Append(comments);
    return *this;
}

}  // namespace Veskor::BAM
