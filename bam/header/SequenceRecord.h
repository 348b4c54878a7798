#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "bam/header/CustomTags.h"

namespace Veskor::BAM {

// One @SQ entry: a reference sequence. Every field is kept as the text that stood in the header.
class SequenceRecord
{
public:
    // The known @SQ tags, in the order the writer puts them after SN.
    static constexpr std::string_view NameTag = "SN";
    static constexpr std::string_view LengthTag = "LN";
    static constexpr std::string_view AssemblyIdTag = "AS";
    static constexpr std::string_view ChecksumTag = "M5";
    static constexpr std::string_view SpeciesTag = "SP";
    static constexpr std::string_view UriTag = "UR";

    SequenceRecord() = default;

    // Parses the fields of one @SQ line (the text after "@SQ" and its separator); a repeated
    // tag keeps its last value. Throws std::out_of_range for a field shorter than three characters.
    static SequenceRecord FromSamFields(std::string_view fields);

    // The @SQ line without its line end: SN always, the other known tags when not empty, then
    // the custom tags. Does not fail.
    std::string ToSam() const;

    const std::string& Name() const { return name_; }
    const std::string& Length() const { return length_; }
    const std::string& AssemblyId() const { return assemblyId_; }
    const std::string& Checksum() const { return checksum_; }
    const std::string& Species() const { return species_; }
    const std::string& Uri() const { return uri_; }
    const BAM::CustomTags& CustomTags() const { return customTags_; }

    SequenceRecord& SetName(std::string name)
    {
        name_ = std::move(name);
        return *this;
    }
    SequenceRecord& SetLength(std::string length)
    {
        length_ = std::move(length);
        return *this;
    }
    SequenceRecord& SetAssemblyId(std::string assemblyId)
    {
        assemblyId_ = std::move(assemblyId);
        return *this;
    }
    SequenceRecord& SetChecksum(std::string checksum)
    {
        checksum_ = std::move(checksum);
        return *this;
    }
    SequenceRecord& SetSpecies(std::string species)
    {
        species_ = std::move(species);
        return *this;
    }
    SequenceRecord& SetUri(std::string uri)
    {
        uri_ = std::move(uri);
        return *this;
    }
    SequenceRecord& SetCustomTags(BAM::CustomTags tags)
    {
        customTags_ = std::move(tags);
        return *this;
    }

    friend bool operator==(const SequenceRecord&, const SequenceRecord&) = default;

private:
    std::string name_;
    std::string length_;
    std::string assemblyId_;
    std::string checksum_;
    std::string species_;
    std::string uri_;
    BAM::CustomTags customTags_;
};

}  // namespace Veskor::BAM
