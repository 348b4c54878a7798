/*
 * Parses an htslib version text to decide whether CIGARs of more than 65535 operations fit in the
 * record itself. It caches the answer for the linked library in a function-local static, so the
 * linked version is parsed at most once per process.
 */
#include "bam/record/HtslibVersion.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include <htslib/hts.h>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

[[noreturn]] void InvalidVersion(std::string_view text)
{
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::Config, "invalid htslib version format: '" + std::string{text} + "'"}};
}

int ReadVersionNumber(const std::string& field, std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    // from_chars stops at the first non-digit, so only an empty field, a field not starting with a
    // digit, or an out-of-range number is refused.
    if (error != std::errc{} || end == field.data()) InvalidVersion(text);
    return number;
}

}  // namespace

bool HtslibVersionHandlesLongCigars(std::string_view versionText)
{
    const auto pieces = Utility::Split(versionText, '-');
    if (pieces.empty()) InvalidVersion(versionText);
    const auto numbers = Utility::Split(pieces.front(), '.');
    if (numbers.size() < 2) InvalidVersion(versionText);
    const int major = ReadVersionNumber(numbers[0], versionText);
    const int minor = ReadVersionNumber(numbers[1], versionText);
    // For example, "1.15-rc1" keeps "1.15", giving major 1 and minor 15, so true; "1.6" gives
    // false.
    return major > 1 || (major == 1 && minor >= 7);
}

bool HtslibHandlesLongCigars()
{
    static const bool handlesLongCigars = HtslibVersionHandlesLongCigars(hts_version());
    return handlesLongCigars;
}

void InitHtslibLongCigarSupport() { HtslibHandlesLongCigars(); }

}  // namespace Veskor::BAM
