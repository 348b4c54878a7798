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

std::unique_ptr<AbstractDeconcatAlgorithm> MakeFinder(std::string_view name, const FinderSettings& settings)
{
    std::string lower{name};
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "chunk") return std::make_unique<ChunkDeconcatAlgorithm>(settings);
    if (lower == "align") return std::make_unique<AlignDeconcatAlgorithm>(settings);
    if (lower == "kmer") return std::make_unique<KmerDeconcatAlgorithm>(settings);
    throw std::runtime_error{"Unknown algorithm " + Utility::EscapedText(name)};
}

}  // namespace Veskor::Deconcat
