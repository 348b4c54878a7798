#include "src/tools/undo/FlankPayload.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Veskor::Deconcat {
namespace {

[[noreturn]] void Fail(const BAM::BamRecord& segmentRead, const std::string& problem)
{
    throw std::runtime_error{"[vkbam] BAM record ERROR: " + problem + "\n  read: " + segmentRead.Raw().Name()};
}

// A payload is an object of arrays of objects of arrays: four levels.
constexpr std::size_t kPayloadNestingLimit = 8;

}  // namespace

bool MessagePackNestingWithin(std::span<const uint8_t> bytes, std::size_t limit)
{
    std::vector<uint64_t> open;  // values still to come in each open container
    std::size_t pos = 0;
    // A big-endian length of `width` bytes; false when the bytes end first.
    const auto length = [&](std::size_t width, uint64_t& value) {
        if (bytes.size() - pos < width) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes[pos + i];
        pos += width;
        return true;
    };
    while (pos < bytes.size()) {
        while (!open.empty() && open.back() == 0) open.pop_back();
        if (!open.empty()) --open.back();
        const uint8_t type = bytes[pos++];
        uint64_t skip = 0;
        uint64_t items = 0;
        bool container = false;
        if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3) {
        } else if (type <= 0x8f) {
            container = true;
            items = 2 * uint64_t{type & 0x0fU};
        } else if (type <= 0x9f) {
            container = true;
            items = type & 0x0fU;
        } else if (type <= 0xbf) {
            skip = type & 0x1fU;
        } else {
            bool complete = true;
            switch (type) {
                case 0xc4:
                case 0xd9: complete = length(1, skip); break;
                case 0xc5:
                case 0xda: complete = length(2, skip); break;
                case 0xc6:
                case 0xdb: complete = length(4, skip); break;
                case 0xc7:
                    complete = length(1, skip);
                    ++skip;
                    break;
                case 0xc8:
                    complete = length(2, skip);
                    ++skip;
                    break;
                case 0xc9:
                    complete = length(4, skip);
                    ++skip;
                    break;
                case 0xca: skip = 4; break;
                case 0xcb: skip = 8; break;
                case 0xcc:
                case 0xd0: skip = 1; break;
                case 0xcd:
                case 0xd1: skip = 2; break;
                case 0xce:
                case 0xd2: skip = 4; break;
                case 0xcf:
                case 0xd3: skip = 8; break;
                case 0xd4: skip = 2; break;
                case 0xd5: skip = 3; break;
                case 0xd6: skip = 5; break;
                case 0xd7: skip = 9; break;
                case 0xd8: skip = 17; break;
                case 0xdc:
                    container = true;
                    complete = length(2, items);
                    break;
                case 0xdd:
                    container = true;
                    complete = length(4, items);
                    break;
                case 0xde:
                    container = true;
                    complete = length(2, items);
                    items *= 2;
                    break;
                case 0xdf:
                    container = true;
                    complete = length(4, items);
                    items *= 2;
                    break;
                default: return true;  // 0xc1, never used: the decoder says so
            }
            if (!complete) return true;
        }
        if (container) {
            if (open.size() >= limit) return false;
            open.push_back(items);
        }
        if (bytes.size() - pos < skip) return true;
        pos += static_cast<std::size_t>(skip);
    }
    return true;
}

nlohmann::json DecodeFlankPayload(const BAM::BamRecord& segmentRead)
{
    const BAM::AuxTagValue value = segmentRead.Raw().TagValue("ds");
    if (value.IsEmpty()) Fail(segmentRead, "segment read's supplemental tag (ds) was requested but is missing");
    const auto* bytes = value.GetIf<std::vector<uint8_t>>();
    if (bytes == nullptr) Fail(segmentRead, "segment read's supplemental tag (ds) is not a uint8 array");
    if (!MessagePackNestingWithin(*bytes, kPayloadNestingLimit))
        Fail(segmentRead, "could not decode segment read's supplemental tag (ds)\n  reason: nested too deep");
    nlohmann::json payload;
    try {
        payload = nlohmann::json::from_msgpack(*bytes, true, true);
    } catch (const nlohmann::json::exception& e) {
        Fail(segmentRead, std::string{"could not decode segment read's supplemental tag (ds)\n  reason: "} + e.what());
    }
    if (!payload.is_object() && !payload.is_null())
        Fail(segmentRead, std::string{"segment read's supplemental tag (ds) holds JSON of type "} +
                              payload.type_name() + ", not a flank payload");
    return payload;
}

}  // namespace Veskor::Deconcat
