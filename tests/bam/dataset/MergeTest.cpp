/*
 * The += operator merges one dataset into another: metadata totals add as counts, children are
 * appended in a fixed order, each merged dataset is kept as a sub-dataset, resources are added
 * once per file, and the kinds must agree. Helpers build a dataset with given totals and list
 * children's labels or the ResourceIds of a resource list. Tests that resolve names run in the
 * fixture's temporary folder.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

using internal::DataSetElement;

// Both values go in as text, so empty, signed, spaced or oversized text can be tried.
std::unique_ptr<DataSetBase> WithTotals(const std::string& totalLength, const std::string& numRecords)
{
    auto dataset = FromText("<SubreadSet><DataSetMetadata><TotalLength>" + totalLength + "</TotalLength><NumRecords>" +
                            numRecords + "</NumRecords></DataSetMetadata></SubreadSet>");
    return dataset;
}

std::vector<std::string> Labels(const DataSetElement& element)
{
    std::vector<std::string> labels;
    for (const auto& child : element.Children()) labels.push_back(child->Label());
    return labels;
}

using MergeTest = DataSetFileTest;

std::vector<std::string> ResourceIds(const DataSetElement& list)
{
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < list.NumChildren(); ++i) {
        ids.push_back(list.Child<ExternalResource>(i).ResourceId());
    }
    return ids;
}

// Totals add only when both are plain decimal counts within 64 unsigned bits and the sum fits:
// "007" + "3" gives 10. A side that is " 1", "-1", "x" or too large leaves this dataset's text,
// and so does 18446744073709551615 + 1, which would overflow; an empty side counts as none, so ""
// + "5" gives 5.
TEST_F(MergeTest, TotalsAddWhenBothAreCountsAndOtherwiseKeepThisDataSets)
{
    struct Case
    {
        std::string mine;
        std::string theirs;
        std::string merged;
    };
    const std::vector<Case> cases{
        {"", "", ""},
        {"10", "", "10"},
        {"", "5", "5"},
        {"10", "5", "15"},
        {"007", "3", "10"},
        {"10", "x", "10"},
        {"x", "5", "x"},
        {" 1", "2", " 1"},
        {"-1", "2", "-1"},
        {"18446744073709551615", "0", "18446744073709551615"},
        {"18446744073709551615", "1", "18446744073709551615"},
        {"18446744073709551616", "1", "18446744073709551616"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mine + " + " + c.theirs);
        auto mine = WithTotals(c.mine, c.mine);
        *mine += *WithTotals(c.theirs, c.theirs);
        EXPECT_EQ(mine->Metadata().TotalLength(), c.merged);
        EXPECT_EQ(mine->Metadata().NumRecords(), c.merged);
    }
    // A dataset without metadata takes the other's totals as they are.
    SubreadSet bare;
    bare += *WithTotals("4", "2");
    EXPECT_EQ(bare.Metadata().TotalLength(), "4");
    EXPECT_EQ(bare.Metadata().NumRecords(), "2");
}

// Merging adds ExternalResources, DataSetMetadata, Filters and DataSets in that order. Resources
// are compared by file, so the second's a.bam is dropped and /w/a.bam, another file, is kept. Each
// merged dataset becomes one DataSets entry of plain DataSetBase type with its UniqueId, and the
// test expects its children shared with the original.
TEST_F(MergeTest, ChildrenAreAppendedInStepOrderAndResourcesOnce)
{
    const auto make = [](const std::vector<std::string>& files) {
        auto dataset = std::make_unique<SubreadSet>();
        for (const auto& file : files) {
            dataset->ExternalResources().Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", file});
        }
        return dataset;
    };
    auto first = make({"a.bam"});
    const auto second = make({"b.bam", "a.bam"});
    const auto third = make({"c.bam", "/w/a.bam"});
    *first += *second;
    *first += *third;
    EXPECT_EQ(Labels(*first),
              (std::vector<std::string>{"ExternalResources", "DataSetMetadata", "Filters", "DataSets"}));
    EXPECT_EQ(ResourceIds(first->ExternalResources()),
              (std::vector<std::string>{"a.bam", "b.bam", "c.bam", "/w/a.bam"}));
    const auto& subsets = first->Child<SubDataSets>(3);
    ASSERT_EQ(subsets.NumChildren(), 2U);
    EXPECT_EQ(subsets.Child<DataSetBase>(0).Attribute("UniqueId"), second->Attribute("UniqueId"));
    EXPECT_EQ(subsets.Child<DataSetBase>(1).Attribute("UniqueId"), third->Attribute("UniqueId"));
    EXPECT_EQ(TypeOf(subsets.Child<DataSetBase>(1)), typeid(DataSetBase));
    EXPECT_EQ(subsets.Child<DataSetBase>(1).Children(), third->Children()) << "children are shared";

    const std::string written = ToText(*first);
    ExpectGoodXmlText(written, Path("merged.xml"));
}

// A generic DataSet merges into any kind, and a prefixed ReferenceSet root counts as a
// ReferenceSet. Merging into a generic DataSet, or a SubreadSet with an AlignmentSet even under
// one unknown prefix, is refused.
TEST_F(MergeTest, KindsMustMatchUnlessTheOtherIsGeneric)
{
    const auto generic = FromText(
        "<DataSet><ExternalResources><ExternalResource ResourceId=\"g.fa\" "
        "MetaType=\"Veskor.ReferenceFile.ReferenceFastaFile\"/>"
        "</ExternalResources></DataSet>");
    ReferenceSet reference;
    reference += *generic;
    EXPECT_EQ(ResourceIds(reference.ExternalResources()), std::vector<std::string>{"g.fa"});

    auto prefixed = FromText("<vkds:ReferenceSet xmlns:vkds=\"urn:x\"/>");
    *prefixed += reference;
    // The empty root gains its standard children, with the sub-dataset list at index 3 holding one
    // entry.
    EXPECT_EQ(prefixed->Child<SubDataSets>(3).NumChildren(), 1U);

    const std::vector<std::pair<std::unique_ptr<DataSetBase>, std::unique_ptr<DataSetBase>>> refused = [] {
        std::vector<std::pair<std::unique_ptr<DataSetBase>, std::unique_ptr<DataSetBase>>> pairs;
        pairs.emplace_back(FromText("<DataSet/>"), std::make_unique<ReferenceSet>());
        pairs.emplace_back(std::make_unique<SubreadSet>(), std::make_unique<AlignmentSet>());
        pairs.emplace_back(FromText("<a:SubreadSet/>"), FromText("<a:AlignmentSet/>"));
        return pairs;
    }();
    for (const auto& [mine, theirs] : refused) {
        TestSupport::ExpectError([&mine = mine, &theirs = theirs] { *mine += *theirs; },
                                 "[vkbam] dataset ERROR: cannot merge different dataset types");
        // The kind check comes before anything is added, so a refused target keeps no children.
        EXPECT_EQ(mine->NumChildren(), 0U) << "nothing changes";
    }
}

// Filters are appended without comparison, so two equal filters become two, while
// SupplementalResources drop names already listed. A dataset without SupplementalResources gains
// it as its last child, and merging two datasets without it adds none.
TEST_F(MergeTest, FiltersAreCopiedAsTheyAreAndSupplementalResourcesMerged)
{
    const std::string filtered =
        "<SubreadSet><Filters><Filter><Properties><Property Name=\"rq\" Value=\"0.9\" "
        "Operator=\"&gt;\"/></Properties></Filter></Filters>"
        "<SupplementalResources><ExternalResource ResourceId=\"report.json\"/>"
        "<ExternalResource ResourceId=\"report.csv\"/></SupplementalResources></SubreadSet>";
    auto mine = FromText(filtered);
    *mine += *FromText(filtered);
    EXPECT_EQ(mine->Child<Filters>(0).NumChildren(), 2U) << "equal filters are added again";
    EXPECT_EQ(ResourceIds(mine->SupplementalResources()), (std::vector<std::string>{"report.json", "report.csv"}));

    SubreadSet without;
    without += *FromText(filtered);
    EXPECT_EQ(ResourceIds(without.SupplementalResources()), (std::vector<std::string>{"report.json", "report.csv"}));
    EXPECT_EQ(Labels(without).back(), "SupplementalResources");

    auto keeps = FromText(filtered);
    *keeps += SubreadSet{};
    EXPECT_EQ(ResourceIds(keeps->SupplementalResources()), (std::vector<std::string>{"report.json", "report.csv"}));
    SubreadSet neither;
    neither += SubreadSet{};
    EXPECT_EQ(neither.IndexOf("SupplementalResources"), -1);

    auto broken = FromText("<SubreadSet><Filters><Filter/><NotAFilter/></Filters></SubreadSet>");
    SubreadSet target;
    // A Filters child that is not a Filter makes the merge throw std::bad_cast; once that child is
    // null, the access fails with a message naming index 1 and Filters.
    EXPECT_THROW(target += *broken, std::bad_cast);
    broken->Child<Filters>(0).Children()[1] = nullptr;
    SubreadSet other;
    TestSupport::ExpectError([&] { other += *broken; },
                             "[vkbam] dataset element ERROR: cannot access null child at index 1 "
                             "in element: Filters");
}

// A resource is known by the file it names, each name taken from its own dataset's folder:
// another spelling of a listed file is not added, a web address only as the same text.
TEST_F(MergeTest, AResourceIsAddedOnceUnderAnyNameOfItsFile)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    fs::create_directory_symlink(dir_ / "out", dir_ / "link");
    TestSupport::WriteFile(Path("out/run.summary.json"), "{}");
    const WorkingDirectory cwd{dir_};
    const std::string here = fs::current_path().string();
    const std::string summary = here + "/out/run.summary.json";
    struct Case
    {
        std::string listed;  // from in/
        std::string added;
        bool sameFile;
    };
    const std::vector<Case> cases{
        {"../out/run.summary.json", summary, true},
        {"./../out/./run.summary.json", summary, true},
        {"file://" + summary, summary, true},
        {summary, here + "/out/../out/run.summary.json", true},
        {"../link/run.summary.json", summary, true},
        {"../out/later.json", here + "/in/../out/later.json", true},
        {"https://example.org/r.json", "https://example.org/r.json", true},
        {"run.summary.json", summary, false},
        {"https://example.org/r.json", "https://example.org/R.json", false},
        {"https://example.org/r.json", "https:/example.org/r.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed + " + " + c.added);
        auto listing = FromText("<SubreadSet><SupplementalResources><ExternalResource ResourceId=\"" + c.listed +
                                "\"/></SupplementalResources></SubreadSet>");
        listing->Directory("in");
        const std::size_t expected = c.sameFile ? 1 : 2;
        // Add takes the folder the new name is relative to; every added name here is absolute or a
        // web address.
        listing->SupplementalResources().Add(ExternalResource{"Veskor.FileTypes.json", c.added}, "in");
        EXPECT_EQ(listing->SupplementalResources().NumChildren(), expected);

        // Merged, the other dataset's names are taken from its own folder.
        auto mine = FromText("<SubreadSet><ExternalResources><ExternalResource ResourceId=\"" + c.listed +
                             "\"/></ExternalResources><SupplementalResources><ExternalResource ResourceId=\"" +
                             c.listed + "\"/></SupplementalResources></SubreadSet>");
        mine->Directory("in");
        auto theirs = FromText("<SubreadSet><ExternalResources><ExternalResource ResourceId=\"" + c.added +
                               "\"/></ExternalResources><SupplementalResources><ExternalResource ResourceId=\"" +
                               c.added + "\"/></SupplementalResources></SubreadSet>");
        // The other dataset's folder is the working directory, and both its ExternalResources and
        // SupplementalResources are checked against this one's.
        theirs->Directory(here);
        *mine += *theirs;
        EXPECT_EQ(mine->ExternalResources().NumChildren(), expected);
        EXPECT_EQ(mine->SupplementalResources().NumChildren(), expected);
    }

    // Each name resolves from its own dataset's folder: run.summary.json from out/ is this
    // dataset's ../out/run.summary.json and is dropped, while ../in/run.summary.json from out/ is
    // a new file, added with its text unchanged.
    auto mine = FromText(
        "<SubreadSet><SupplementalResources><ExternalResource ResourceId=\"../out/run.summary.json\"/>"
        "</SupplementalResources></SubreadSet>");
    mine->Directory("in");
    auto theirs = FromText(
        "<SubreadSet><SupplementalResources><ExternalResource ResourceId=\"run.summary.json\"/>"
        "<ExternalResource ResourceId=\"../in/run.summary.json\"/></SupplementalResources></SubreadSet>");
    theirs->Directory("out");
    *mine += *theirs;
    EXPECT_EQ(ResourceIds(mine->SupplementalResources()),
              (std::vector<std::string>{"../out/run.summary.json", "../in/run.summary.json"}));
}

}  // namespace
}  // namespace Veskor::BAM::test
