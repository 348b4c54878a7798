/*
 * Turns one @PG header line into a ProgramRecord and back. FromSam drops the first four
 * characters, splits the rest on tabs, and sends each field by tag to a named member; any other
 * tag goes to the custom tags. ToSam writes the fields in a fixed order, so a line that is read
 * and written again may come back reordered.
 */
#include "bam/header/ProgramRecord.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "bam/header/SamTag.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

ProgramRecord ProgramRecord::FromSam(const std::string& line)
{
    // Without this check, substr(4) would throw a bare std::out_of_range for a line under four
    // characters; this one names the line instead.
    if (line.size() < 4) {
        throw std::out_of_range{
            Utility::ErrorText{BamErrors::BamHeader, "malformed @PG line '" + Utility::EscapedText(line) + "'"}};
    }
    ProgramRecord record;
    // The first four characters are taken to be "@PG" and a tab, but they are not checked.
    for (const auto& text : Utility::Split(line.substr(4), '\t')) {
        auto field = SamField::FromText(text, "@PG");
        if (field.tag == IdTag) {
            record.id_ = std::move(field.value);
        } else if (field.tag == CommandLineTag) {
            record.commandLine_ = std::move(field.value);
        } else if (field.tag == DescriptionTag) {
            record.description_ = std::move(field.value);
        } else if (field.tag == NameTag) {
            record.name_ = std::move(field.value);
        } else if (field.tag == PreviousProgramIdTag) {
            record.previousProgramId_ = std::move(field.value);
        } else if (field.tag == VersionTag) {
            record.version_ = std::move(field.value);
        } else {
            // A repeated custom tag overwrites its earlier value.
            record.customTags_[field.tag] = std::move(field.value);
        }
    }
    return record;
}

std::string ProgramRecord::ToSam() const
{
    std::string line{"@PG"};
    // ID is written even when it is empty; the tags after it are written only when set.
    AppendSamTag(line, IdTag, id_);
    AppendSamTagIfSet(line, NameTag, name_);
    AppendSamTagIfSet(line, VersionTag, version_);
    AppendSamTagIfSet(line, DescriptionTag, description_);
    AppendSamTagIfSet(line, PreviousProgramIdTag, previousProgramId_);
    AppendSamTagIfSet(line, CommandLineTag, commandLine_);
    AppendCustomTags(line, customTags_);
    return line;
}

}  // namespace Veskor::BAM
