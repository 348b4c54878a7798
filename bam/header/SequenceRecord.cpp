/*
 * Converts one @SQ header line to and from a SequenceRecord. FromSamFields splits the text on
 * tabs, cuts each field with SamField::FromText, and moves the value into the matching member or
 * into the custom tags. ToSam writes the fields back in a fixed order.
 */
#include "bam/header/SequenceRecord.h"

#include "bam/header/SamTag.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

SequenceRecord SequenceRecord::FromSamFields(std::string_view fields)
{
    SequenceRecord record;
    // Each field is assigned rather than appended, so a tag that appears twice keeps its later
    // value.
    for (const auto& text : Utility::Split(fields, '\t')) {
        auto field = SamField::FromText(text, "@SQ");
        if (field.tag == NameTag) {
            record.name_ = std::move(field.value);
        } else if (field.tag == LengthTag) {
            record.length_ = std::move(field.value);
        } else if (field.tag == AssemblyIdTag) {
            record.assemblyId_ = std::move(field.value);
        } else if (field.tag == ChecksumTag) {
            record.checksum_ = std::move(field.value);
        } else if (field.tag == SpeciesTag) {
            record.species_ = std::move(field.value);
        } else if (field.tag == UriTag) {
            record.uri_ = std::move(field.value);
        } else {
            // Any tag that is not one of the six known ones is kept under its own two letters, so
            // it is written again by ToSam.
            record.customTags_[field.tag] = std::move(field.value);
        }
    }
    return record;
}

std::string SequenceRecord::ToSam() const
{
    std::string line{"@SQ"};
    // SN is written even when it is empty, unlike the tags after it. A record holding only LN
    // "100" gives "@SQ\tSN:\tLN:100".
    AppendSamTag(line, NameTag, name_);
    AppendSamTagIfSet(line, LengthTag, length_);
    AppendSamTagIfSet(line, AssemblyIdTag, assemblyId_);
    AppendSamTagIfSet(line, ChecksumTag, checksum_);
    AppendSamTagIfSet(line, SpeciesTag, species_);
    AppendSamTagIfSet(line, UriTag, uri_);
    AppendCustomTags(line, customTags_);
    return line;
}

}  // namespace Veskor::BAM
