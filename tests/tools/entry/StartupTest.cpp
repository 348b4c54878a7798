#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "core/runfiles/OutOfMemory.h"
#include "core/runfiles/OutputFile.h"
#include "core/utility/CoreVersion.h"
#include "core/utility/Sanitizers.h"
#include "src/tools/Startup.h"
#include "src/tools/ToolVersion.h"
#include "src/tools/VersionPrinter.h"
#include "tests/support/TempDir.h"

TEST(VersionBlock, NamesTheLinkedLibraries)
{
    // The component names are padded so that every colon stands in the twelfth column. The
    // revision's text is checked against the checkout by Version.NamesTheBuildRevision.
    const std::string revision = Veskor::SourceRevision();
    ASSERT_FALSE(revision.empty());
    const std::string commit = " (commit " + revision + ")\n";
    const std::string expected =
        "tarno split 0.1.0\n\nUsing:\n"
        "  tarno    : 0.1.0" +
        commit + "  vkbam    : 2.1.0" + commit + "  vkcore   : 2.0.0" + commit +
        "  boost    : 1.74\n"
        "  htslib   : " +
        hts_version() + "\n  zlib     : " + zlibVersion() + "\n";
    EXPECT_EQ(Veskor::Deconcat::ToolVersionText("tarno split"), expected);
    EXPECT_EQ(Veskor::Deconcat::FormattedVersion(), "0.1.0 (commit " + revision + ")");
}

TEST(StartupRoutine, SilencesHtslib)
{
    hts_set_log_level(HTS_LOG_WARNING);
    Veskor::Deconcat::RunStartupRoutine();
    EXPECT_EQ(hts_get_log_level(), HTS_LOG_OFF);
}

#if !defined(TARNO_ADDRESS_SANITIZER)
TEST(OutOfMemoryDeathTest, ExitsWith12AndOneLine)
{
    EXPECT_EXIT(
        {
            Veskor::Utility::InstallOutOfMemoryHandler("tarno");
            volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
            void* block = ::operator new(huge);
            ::operator delete(block);
        },
        ::testing::ExitedWithCode(12), "^tarno ERROR: 'out of memory'\n$");
}

// Under an address-space limit an allocation fails for the limit, not for memory: the message
// names the limit with its value.
TEST(OutOfMemoryDeathTest, UnderAnAddressSpaceLimitNamesTheLimit)
{
    const auto allocateUnderALimit = [] {
        Veskor::Utility::InstallOutOfMemoryHandler("tarno");
        const rlimit limit{rlim_t{1} << 40, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(1);
        volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
        void* block = ::operator new(huge);
        ::operator delete(block);
    };
    EXPECT_EXIT(allocateUnderALimit(), ::testing::ExitedWithCode(12),
                "^tarno ERROR: 'the address-space limit of 1073741824 KiB \\(ulimit -v\\) stopped the run'\n$");
}

// A run that ends at once for want of memory takes its temporary files with it.
TEST(OutOfMemoryDeathTest, RemovesTheTemporaryFiles)
{
    const Veskor::TestSupport::TempDir folder;
    EXPECT_EXIT(
        {
            Veskor::Utility::InstallOutOfMemoryHandler("tarno");
            Veskor::Utility::PendingOutput output = Veskor::Utility::PendingOutput::Create(folder.File("out.bam"));
            volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
            void* block = ::operator new(huge);
            ::operator delete(block);
        },
        ::testing::ExitedWithCode(12), "out of memory");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
#endif
