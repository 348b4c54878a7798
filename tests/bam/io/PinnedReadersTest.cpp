#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRowStream.h"
#include "core/runfiles/PinnedInput.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestFiles.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using Pin = std::shared_ptr<const Utility::PinnedInput>;

class PinnedReadersTest : public test::TempDirTest
{};

// A pinned BAM file or index is opened through its pin by every reader of the BAM layer: once
// another file is renamed over its name (another run's output), each later opening is refused
// naming the file, whichever reader makes it; before that, openings succeed.
TEST_F(PinnedReadersTest, EveryReaderOfAPinnedFileOpensItThroughThePin)
{
    struct Case
    {
        std::string what;
        std::string file;
        // Opens the file for the first time; returns the opening to make again.
        std::function<std::function<void()>(const Pin&)> first;
    };
    const std::string bam = Path("a.bam");
    const std::string vki = bam + ".vki";
    const std::vector<Case> cases{
        {"a BAM file", bam,
         [](const Pin& pin) {
             BamFile{pin};
             return [pin] { BamFile{pin}; };
         }},
        {"a copy of a BAM file", bam,
         [](const Pin& pin) {
             auto file = std::make_shared<const BamFile>(pin);
             return [file] { BamFile copy{*file}; };
         }},
        {"a reader", bam,
         [](const Pin& pin) {
             BamReader{*pin};
             return [pin] { BamReader{*pin}; };
         }},
        {"a reader of a BAM file", bam,
         [](const Pin& pin) {
             auto file = std::make_shared<const BamFile>(pin);
             return [file] { BamReader{*file}; };
         }},
        {"a loaded index", vki,
         [](const Pin& pin) {
             VkiRawData{*pin};
             return [pin] { VkiRawData{*pin, VKI_HOLE_NUMBER}; };
         }},
        {"a streamed index", vki,
         [](const Pin& pin) {
             VkiRowStream{*pin, VKI_HOLE_NUMBER};
             return [pin] { VkiRowStream{*pin, VKI_HOLE_NUMBER | VKI_FILE_OFFSET}; };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteIndexedBam(bam, {1, 2, 3});
        test::WriteIndexedBam(Path("b.bam"), {4, 5});
        const auto pin = std::make_shared<const Utility::PinnedInput>(c.file);
        const std::function<void()> again = c.first(pin);
        again();
        fs::rename(Path("b.bam"), bam);
        fs::rename(Path("b.bam.vki"), vki);
        EXPECT_THAT(again, ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr(
                               "input was replaced or changed while this run read it:\n  file: " + c.file)));
    }
}

}  // namespace
}  // namespace Veskor::BAM
