#include "src/tools/undo/UndoInputs.h"

#include "bam/header/ReadGroupId.h"
#include "src/tools/payload/CompanionName.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace Veskor::Deconcat {
namespace {

// The "tarno-split" program line of a header as SAM text; nothing without one.
std::optional<std::string> SplitProgramLine(const BAM::BamHeader& header)
{
    for (const BAM::ProgramRecord& program : header.Programs())
        if (program.Id() == "tarno-split") return program.ToSam();
    return std::nullopt;
}

std::vector<std::string> ReadGroupIds(const BAM::BamHeader& header)
{
    std::vector<std::string> ids;
    for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) ids.push_back(readGroup.Id());
    return ids;
}

}  // namespace

void RequireOneSplitRun(const BAM::BamHeader& input, const std::string& inputName, const BAM::BamHeader& nonPassing,
                        const std::string& nonPassingName)
{
    const std::optional<std::string> program = SplitProgramLine(input);
    if (!program)
        throw std::runtime_error{
            "input was not written by tarno split (its header has no tarno-split program line):"
            "\n  file: " +
            inputName};
    const char* differs = nullptr;
    if (SplitProgramLine(nonPassing) != program) {
        differs = "their tarno-split program lines differ";
    } else if (ReadGroupIds(nonPassing) != ReadGroupIds(input)) {
        differs = "their read groups differ";
    }
    if (differs != nullptr)
        throw std::runtime_error{std::string{"input and its non-passing companion come from different split runs ("} +
                                 differs + "):\n  file: " + inputName + "\n  file: " + nonPassingName};
}

void RequireEachSegmentOnce(const BAM::VkiRawData& index, const BAM::BamHeader& header, const std::string& fileName)
{
    const BAM::BasicData& rows = index.basicData;
    if (std::is_sorted(rows.holeNumber.begin(), rows.holeNumber.end())) return;
    std::vector<uint32_t> order(rows.holeNumber.size());
    std::iota(order.begin(), order.end(), 0U);
    const auto key = [&rows](uint32_t row) {
        return std::tie(rows.rgId[row], rows.holeNumber[row], rows.qStart[row], rows.qEnd[row]);
    };
    std::sort(order.begin(), order.end(), [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const uint32_t before = order[i - 1];
        const uint32_t row = order[i];
        if (rows.rgId[row] != rows.rgId[before] || rows.holeNumber[row] != rows.holeNumber[before] ||
            rows.qStart[row] >= rows.qEnd[before])
            continue;
        // The read as its name begins: movie and hole number.
        std::string read = "?/" + std::to_string(rows.holeNumber[row]);
        for (const BAM::ReadGroupRecord& readGroup : header.ReadGroups()) {
            if (BAM::ReadGroupIdNumber(readGroup.Id()) == rows.rgId[row])
                read = readGroup.MovieName() + "/" + std::to_string(rows.holeNumber[row]);
        }
        throw std::runtime_error{"segment reads of one read overlap (a segment stored twice, or two splits merged): " +
                                 std::to_string(rows.qStart[before]) + "_" + std::to_string(rows.qEnd[before]) +
                                 " and " + std::to_string(rows.qStart[row]) + "_" + std::to_string(rows.qEnd[row]) +
                                 "\n  read: " + read + "\n  file: " + fileName};
    }
}

}  // namespace Veskor::Deconcat
