#include "bam/record/RecordType.h"

#include <array>

namespace Veskor::BAM {
namespace {

const std::array<uint8_t, 256>& ScrapZmwTypes()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> types{};
        for (const char letter : {'C', 'M', 'N', 'S'})
            types[static_cast<uint8_t>(letter)] = static_cast<uint8_t>(letter);
        return types;
    }();
    return table;
}

}  // namespace

RecordType RecordTypeFromReadType(std::string_view readType) noexcept
{
    struct Word
    {
        std::string_view word;
        RecordType type;
    };
    static constexpr std::array<Word, 8> words{{
        {"ZMW", RecordType::ZMW},
        {"HQREGION", RecordType::HQREGION},
        {"SUBREAD", RecordType::SUBREAD},
        {"CCS", RecordType::CCS},
        {"SCRAP", RecordType::SCRAP},
        {"TRANSCRIPT", RecordType::TRANSCRIPT},
        {"UNKNOWN", RecordType::UNKNOWN},
        {"SEGMENT", RecordType::SEGMENT},
    }};
    for (const auto& [word, type] : words) {
        if (word == readType) return type;
    }
    return RecordType::UNKNOWN;
}

void InitScrapZmwTypeTable() { ScrapZmwTypes(); }

uint8_t ScrapZmwTypeOf(uint8_t character) { return ScrapZmwTypes()[character]; }

}  // namespace Veskor::BAM
