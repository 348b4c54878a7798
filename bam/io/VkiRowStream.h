#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "core/runfiles/PinnedInput.h"

namespace Veskor::BAM {

// The rows of a .vki index one at a time, in row order, with some of its basic columns: a pass
// over an index of any size that holds a few blocks of each column, never a whole one.
class VkiRowStream
{
public:
    // One row of the kept columns; the others stay 0.
    struct Row
    {
        std::int32_t rgId = 0;
        std::int32_t qStart = 0;
        std::int32_t qEnd = 0;
        std::int32_t holeNumber = 0;
        std::uint64_t fileOffset = 0;
    };

    // Checks the whole file as VkiRawData loads it (and throws its errors), then stands before
    // the first row. `basicColumns` may name VKI_RG_ID, VKI_Q_START, VKI_Q_END, VKI_HOLE_NUMBER
    // and VKI_FILE_OFFSET.
    VkiRowStream(std::string vkiFileName, std::uint8_t basicColumns);
    // The same for the index of `pin`, every handle opened through it. Throws as above, and the
    // pin's error.
    VkiRowStream(const Utility::PinnedInput& pin, std::uint8_t basicColumns);
    ~VkiRowStream();
    VkiRowStream(VkiRowStream&&) noexcept;
    VkiRowStream& operator=(VkiRowStream&&) noexcept;

    // The next row; false after the last. Throws std::runtime_error for a file that changed
    // since it was checked.
    bool Next(Row& row);

    std::uint32_t NumReads() const noexcept { return numReads_; }
    const std::string& FileName() const noexcept { return fileName_; }

private:
    VkiRowStream(std::string vkiFileName, const Utility::PinnedInput* pin, std::uint8_t basicColumns);

    class Cursor;
    using CursorStore = void (*)(const std::uint8_t* value, Row& row);

    std::string fileName_;
    std::uint32_t numReads_ = 0;
    std::uint64_t row_ = 0;
    std::vector<std::unique_ptr<Cursor>> columns_;
};

}  // namespace Veskor::BAM
