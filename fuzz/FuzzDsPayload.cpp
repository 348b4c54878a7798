// The "ds" payload of a segment read: any bytes, decoded as undo does.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string_view>

#include "src/tools/payload/SegmentFlanksCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        const auto payload = Veskor::Deconcat::DecodeSegmentFlanks(std::span<const uint8_t>(data, size),
                                                                   "tarno-simulated-movie-Z/1/ccs/fwd/0_10");
        // Read every byte the views point at, so that a view past the input shows.
        std::size_t sum = 0;
        const auto touch = [&sum](std::optional<std::string_view> text) {
            for (const char c : text.value_or(std::string_view{})) sum += static_cast<unsigned char>(c);
        };
        for (const auto* side : {&payload.left, &payload.right}) {
            for (const auto& piece : *side) {
                touch(piece.label);
                touch(piece.bases);
                touch(piece.qualities);
                for (const auto& text : piece.texts) touch(text);
            }
        }
        volatile std::size_t keep = sum;
        (void)keep;
    } catch (const std::exception&) {
    }
    return 0;
}
