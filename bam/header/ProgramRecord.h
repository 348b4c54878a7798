#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "bam/header/CustomTags.h"

namespace Veskor::BAM {

// One @PG entry: a program that processed the data. Texts are kept exactly as read.
class ProgramRecord
{
public:
    static constexpr std::string_view IdTag = "ID";
    static constexpr std::string_view CommandLineTag = "CL";
    static constexpr std::string_view DescriptionTag = "DS";
    static constexpr std::string_view NameTag = "PN";
    static constexpr std::string_view PreviousProgramIdTag = "PP";
    static constexpr std::string_view VersionTag = "VN";

    ProgramRecord() = default;

    // Parses one @PG line without its line end; a repeated tag keeps its last value.
    // Throws std::out_of_range for a line under four characters or a field under three.
    static ProgramRecord FromSam(const std::string& line);

    // The @PG line without its line end: ID always, then PN, VN, DS, PP, CL when not empty,
    // then the custom tags. Does not fail.
    std::string ToSam() const;

    const std::string& CommandLine() const { return commandLine_; }
    const std::string& Description() const { return description_; }
    const std::string& Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::string& PreviousProgramId() const { return previousProgramId_; }
    const std::string& Version() const { return version_; }
    const BAM::CustomTags& CustomTags() const { return customTags_; }

    ProgramRecord& SetCommandLine(std::string v)
    {
        commandLine_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetDescription(std::string v)
    {
        description_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetId(std::string v)
    {
        id_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetName(std::string v)
    {
        name_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetPreviousProgramId(std::string v)
    {
        previousProgramId_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetVersion(std::string v)
    {
        version_ = std::move(v);
        return *this;
    }
    ProgramRecord& SetCustomTags(BAM::CustomTags v)
    {
        customTags_ = std::move(v);
        return *this;
    }

    friend bool operator==(const ProgramRecord&, const ProgramRecord&) = default;

private:
    std::string commandLine_;
    std::string description_;
    std::string id_;
    std::string name_;
    std::string previousProgramId_;
    std::string version_;
    BAM::CustomTags customTags_;
};

}  // namespace Veskor::BAM
