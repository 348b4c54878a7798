#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "tests/bam/io/TestBam.h"

namespace Veskor::BAM::test {

// What the fixtures' writers compress on; the bytes they write are the same on any count.
inline constexpr WriterThreads kWriterThreads{.compression = 2, .index = 2};

// The header of the indexed fixtures, with the given sort order.
inline std::string SortedHeaderText(const std::string& sortOrder, const std::string& extra = "")
{
    std::string text = TestHeaderText(extra);
    text.replace(text.find("SO:unknown"), 10, "SO:" + sortOrder);
    return text;
}

// Name of the fixture record at `position` of a file whose records have these hole numbers:
// the query end tells records of one ZMW apart.
inline std::string FixtureName(std::int32_t holeNumber, std::size_t position)
{
    return "movie1/" + std::to_string(holeNumber) + "/0_" + std::to_string(20 + position);
}

// Writes `path` and its ".vki" with the project's writer: one subread per hole number, in the
// given order, named by FixtureName.
inline void WriteIndexedBam(const std::string& path, const std::vector<std::int32_t>& holeNumbers,
                            const std::string& sortOrder = "unknown", std::size_t baseLength = 20,
                            const std::string& extraHeader = "", std::size_t lengthStep = 1)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < holeNumbers.size(); ++i) {
        lines.push_back(SubreadLine(holeNumbers[i], baseLength + i * lengthStep, static_cast<std::uint32_t>(i)));
    }
    const std::string plain = path + ".plain.bam";
    WriteBam(plain, SortedHeaderText(sortOrder, extraHeader), lines);
    {
        BamReader reader{plain};
        IndexedBamWriter writer{path, reader.Header().DeepCopy(), kWriterThreads};
        for (const BamRecord& record : reader) writer.Write(record);
        writer.Close();
    }
    std::filesystem::remove(plain);
}

// Writes indexed files "f0.bam", "f1.bam", ... in `folder` with these hole numbers; returns their
// names. The records of file i have query ends from 100 * (i + 1) on, which tell the files apart.
inline std::vector<std::string> WriteIndexedFiles(const std::filesystem::path& folder,
                                                  const std::vector<std::vector<std::int32_t>>& holesPerFile,
                                                  const std::string& sortOrder)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < holesPerFile.size(); ++i) {
        // Built up in steps: gcc 12 warns (-Wrestrict) about "f" + std::to_string(i).
        std::string name = "f";
        name += std::to_string(i);
        names.push_back((folder / (name + ".bam")).string());
        WriteIndexedBam(names.back(), holesPerFile[i], sortOrder, 100 * (i + 1));
    }
    return names;
}

// Name of the record at `position` of file `file` written by WriteIndexedFiles.
inline std::string IndexedFileRecordName(std::int32_t holeNumber, std::size_t file, std::size_t position)
{
    return "movie1/" + std::to_string(holeNumber) + "/0_" + std::to_string(100 * (file + 1) + position);
}

}  // namespace Veskor::BAM::test
