// The read-group description and its line: parsed, written back and parsed again to the same
// text; its codecs and id number used as the record code uses them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bam/header/ReadGroupId.h"
#include "bam/header/ReadGroupRecord.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using Veskor::BAM::ReadGroupRecord;
    const std::string input{Veskor::Fuzz::AsText(data, size)};
    // The first line is a description, the rest a whole @RG line's fields.
    const auto newline = input.find('\n');
    const std::string description = input.substr(0, newline);
    const std::string fields = newline == std::string::npos ? std::string{} : input.substr(newline + 1);
    for (const std::string& line : {"@RG\tID:4d4423e8\tDS:" + description, "@RG\t" + fields}) {
        std::string text;
        try {
            const ReadGroupRecord record = ReadGroupRecord::FromSam(line);
            text = record.ToSam();
            const std::vector<uint8_t> codes{0, 1, 127, 128, 200, 255};
            try {
                (void)record.IpdEncoder().Decode(codes);
            } catch (const std::exception&) {
            }
            try {
                (void)Veskor::BAM::ReadGroupIdNumber(record.Id());
            } catch (const std::exception&) {
            }
        } catch (const std::exception&) {
            continue;
        }
        // What was written reads back to itself.
        if (ReadGroupRecord::FromSam(text).ToSam() != text) std::abort();
    }
    return 0;
}
