#include "bam/io/FastaSequence.h"

#include <string_view>
#include <utility>

namespace Veskor::BAM {
namespace {

// White space of the classic "C" locale, independent of the global locale.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

void Trim(std::string& text)
{
    text.erase(text.find_last_not_of(kWhiteSpace) + 1);
    text.erase(0, text.find_first_not_of(kWhiteSpace));
}

}  // namespace

FastaSequence::FastaSequence(std::string name, std::string bases) : name_{std::move(name)}, bases_{std::move(bases)}
{
    Trim(name_);
    Trim(bases_);
}

}  // namespace Veskor::BAM
