/*
 * Parses and prints dotted version text. The constructor splits the text on dots and converts up
 * to three leading fields with std::stoi, leaving missing fields at 0. Any failure, including its
 * own empty-input error, is rewrapped as one parsing error naming the text.
 */
#include "bam/header/VersionNumber.h"

#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

VersionNumber::VersionNumber(const std::string& text)
{
    try {
        const auto fields = Utility::Split(text, '.');
        if (fields.empty()) {
            throw std::runtime_error{Utility::ErrorText{BamErrors::VersionStringParsing, "empty string"}};
        }
        // std::stoi reads leading digits only, so "3a" gives 3 and "x" throws. "3.1" gives 3, 1,
        // 0.
        major_ = std::stoi(fields[0]);
        if (fields.size() > 1) minor_ = std::stoi(fields[1]);
        if (fields.size() > 2) revision_ = std::stoi(fields[2]);
    } catch (const std::exception& e) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::VersionStringParsing, "failed to parse:"}
                                     .Name("version", text)
                                     .Reason(e.what())};
    }
    // This check sits outside the try, so "-1.0" reports negative numbers instead of being
    // rewrapped as a parse failure.
    if (major_ < 0 || minor_ < 0 || revision_ < 0) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::VersionString, "cannot contain negative numbers"}};
    }
}

std::string VersionNumber::ToString() const
{
    return std::to_string(major_) + '.' + std::to_string(minor_) + '.' + std::to_string(revision_);
}

}  // namespace Veskor::BAM
