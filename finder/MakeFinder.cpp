/*
 * Turns a finder name, in any letter case, into a finder object, and tells how many adapter bases
 * in all that finder may take. Only "kmer" has such a limit.
 */
#include "finder/MakeFinder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "core/utility/StringUtils.h"
#include "finder/AlignDeconcatAlgorithm.h"
#include "finder/ChunkDeconcatAlgorithm.h"
#include "finder/KmerDeconcatAlgorithm.h"

namespace Veskor::Deconcat {

namespace {

std::string LowerCase(std::string_view name)
{
    std::string lower{name};
    // Passing the byte as unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

}  // namespace

std::optional<std::size_t> MaxAdapterBases(std::string_view name)
{
    if (LowerCase(name) == "kmer") return kMaxKmerAdapterBases;
    return std::nullopt;
}

std::unique_ptr<AbstractDeconcatAlgorithm> MakeFinder(std::string_view name, const FinderSettings& settings)
{
    const std::string lower = LowerCase(name);
    if (lower == "chunk") return std::make_unique<ChunkDeconcatAlgorithm>(settings);
    if (lower == "align") return std::make_unique<AlignDeconcatAlgorithm>(settings);
    if (lower == "kmer") return std::make_unique<KmerDeconcatAlgorithm>(settings);
    // An unknown name is escaped before it goes into the message.
    throw std::runtime_error{"Unknown algorithm " + Utility::EscapedText(name)};
}

}  // namespace Veskor::Deconcat
