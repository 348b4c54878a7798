/*
 * Tests the dataset element tree. It checks how labels split into prefix and local name, how
 * children are found by name and reached by type, and how copies share child pointers but keep
 * their own text and attributes. It also checks that very deep trees are torn down without
 * recursion. Further tests cover the defaults of code-built dataset kinds, the formats of creation
 * stamps and UUIDs, list and metadata children made on first use, and the rule that keeps one
 * resource per ResourceId.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSetBase.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

using internal::DataSetElement;
using internal::ElementLabel;

TEST(ElementLabelTest, SplitsAtTheFirstColonThatIsNotFirst)
{
    struct Case
    {
        std::string text;
        std::string prefix;
        std::string local;
    };
    // The split is at the first colon unless that colon comes first. "a:b:c" splits at its first
    // colon, ":x" keeps everything as the local name, and a text with no colon has an empty
    // prefix.
    const std::vector<Case> cases{
        {"vkds:SubreadSet", "vkds", "SubreadSet"},
        {"a:b:c", "a", "b:c"},
        {":x", "", ":x"},
        {"x:", "x", ""},
        {"", "", ""},
        {"Plain", "", "Plain"},
    };
    for (const auto& c : cases) {
        // The second argument marks the label as verbatim, which IsVerbatim then reports.
        const ElementLabel label{c.text, true};
        EXPECT_EQ(label.Prefix(), c.prefix) << c.text;
        EXPECT_EQ(label.LocalName(), c.local) << c.text;
        EXPECT_EQ(label.Text(), c.text);
        EXPECT_TRUE(label.IsVerbatim());
    }
}

TEST(DataSetElementTest, IndexOfMatchesLocalNameOrWholeLabel)
{
    DataSetElement parent{"Parent", XsdType::NONE};
    EXPECT_EQ(parent.IndexOf("DataSetMetadata"), -1);
    parent.AddChild(DataSetElement{"vkds:DataSetMetadata", XsdType::DATASETS});
    parent.AddChild(DataSetElement{"DataSetMetadata", XsdType::DATASETS});
    // Both children share the local name, so the first of them, index 0, is returned for the bare
    // name and for the exact prefixed label alike.
    EXPECT_EQ(parent.IndexOf("DataSetMetadata"), 0);
    EXPECT_EQ(parent.IndexOf("vkds:DataSetMetadata"), 0);
    // A different prefix matches neither child, so a prefixed query is not cut down to its local
    // name.
    EXPECT_EQ(parent.IndexOf("other:DataSetMetadata"), -1);

    DataSetElement unprefixed{"Parent", XsdType::NONE};
    unprefixed.AddChild(DataSetElement{"DataSetMetadata", XsdType::DATASETS});
    // Going the other way, a prefixed query does not match a child whose label has no prefix.
    EXPECT_EQ(unprefixed.IndexOf("vkds:DataSetMetadata"), -1);
}

TEST(DataSetElementTest, TypedChildAccessChecksIndexPointerAndClass)
{
    DataSetElement list{"vkbase:ExternalResources", XsdType::BASE_DATA_MODEL};
    list.AddChild(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "a.bam"});
    list.AddChild(FileIndex{"Veskor.Index.VeskorIndex", "a.bam.vki"});
    // The null entry at index 2 is pushed straight into the child list so that the null check can
    // be reached.
    list.Children().push_back(nullptr);

    EXPECT_EQ(list.Child<ExternalResource>(0).ResourceId(), "a.bam");
    EXPECT_EQ(list.Child<DataSetElement>(1).Label(), "FileIndex");
    // Index 1 holds a FileIndex, so asking for it as an ExternalResource throws std::bad_cast,
    // while asking for the base type succeeds.
    EXPECT_THROW(list.Child<ExternalResource>(1), std::bad_cast);
    // Index 3 is past the three children, so the bounds check throws.
    EXPECT_THROW(list.Child<DataSetElement>(3), std::out_of_range);
    TestSupport::ExpectError([&list] { list.Child<DataSetElement>(2); },
                             "[vkbam] dataset element ERROR: cannot access null child at index 2 "
                             "in element: vkbase:ExternalResources");
}

TEST(DataSetElementTest, CopiesShareChildrenButNotTheirOwnFields)
{
    DataSetElement source{"Source", XsdType::NONE};
    source.Text("own text");
    source.Attributes()["ResourceId"] = "first";
    // The second assignment overwrites the first, so ResourceId appears once, holding "second".
    source.Attributes()["ResourceId"] = "second";
    source.Attributes()["xmlns"] = "urn:x";
    source.Attributes()["Version"] = "1";
    source.Attributes()["MetaType"] = "m";
    source.Attributes()["CreatedAt"] = "c";
    source.AddChild(DataSetElement{"Child", XsdType::NONE});

    DataSetElement copy{source};
    // The copy holds the same child pointers as the source, so an edit made through the copy shows
    // in the source. The copy's own text and attributes stay separate.
    copy.Child<DataSetElement>(0).Text("changed through the copy");
    copy.Text("copy text");
    copy.Attributes()["ResourceId"] = "copy";
    EXPECT_EQ(source.Child<DataSetElement>(0).Text(), "changed through the copy");
    EXPECT_EQ(source.Text(), "own text");
    EXPECT_EQ(source.Attribute("ResourceId"), "second");
    std::vector<std::string> names;
    for (const auto& [name, value] : source.Attributes()) names.push_back(name);
    // The names come back in byte-wise sorted order, so capitalised names come before "xmlns".
    EXPECT_EQ(names, (std::vector<std::string>{"CreatedAt", "MetaType", "ResourceId", "Version", "xmlns"}));

    // The weak_ptr watches the shared child without keeping it alive.
    const std::weak_ptr<DataSetElement> oldChild = copy.Children()[0];
    source = DataSetElement{"Replacement", XsdType::DATASETS};
    EXPECT_FALSE(oldChild.expired()) << "the copy still holds it";
    // Assigning over the copy drops the last owner of the old child, which frees it.
    copy = source;
    EXPECT_TRUE(oldChild.expired());
    EXPECT_EQ(copy.Label(), "Replacement");
    EXPECT_EQ(copy.NumChildren(), 0U);
}

// A tree far deeper than any stack could hold in recursive destruction.
TEST(DataSetElementTest, DestroyingAVeryDeepTreeDoesNotRecurse)
{
    // This builds a chain of a million single-child levels, which the destructor must free without
    // using one stack frame per level.
    auto root = std::make_unique<DataSetElement>("Root", XsdType::NONE);
    DataSetElement* tip = root.get();
    for (int i = 0; i < 1'000'000; ++i) {
        tip->Children().push_back(std::make_shared<DataSetElement>("Level", XsdType::NONE));
        tip = tip->Children().back().get();
    }
    // This takes a second owner of the level two below the root before the root is destroyed.
    auto shared = root->Children()[0]->Children()[0];
    root.reset();
    EXPECT_EQ(shared->NumChildren(), 1U) << "a sub-tree held elsewhere stays whole";
}

TEST(DataSetKindsTest, ACodeBuiltSubreadSetHasItsIdentityAndDefaults)
{
    // A default-built SubreadSet gets its label, namespace and attributes from code and has no
    // children.
    const SubreadSet dataset;
    EXPECT_EQ(dataset.Label(), "SubreadSet");
    EXPECT_FALSE(dataset.IsVerbatim());
    EXPECT_EQ(dataset.Xsd(), XsdType::DATASETS);
    std::vector<std::string> names;
    for (const auto& [name, value] : dataset.Attributes()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"CreatedAt", "MetaType", "TimeStampedName", "UniqueId", "Version"}));
    EXPECT_EQ(dataset.MetaType(), "Veskor.DataSet.SubreadSet");
    EXPECT_EQ(dataset.Attribute("Version"), "3.0.1");
    // The stamped name depends on the clock, so only its fixed prefix is checked.
    EXPECT_TRUE(dataset.Attribute("TimeStampedName").starts_with("veskor_dataset_subreadset-"));
    EXPECT_EQ(dataset.NumChildren(), 0U);
    EXPECT_EQ(dataset.DefaultNamespace(), XsdType::DATASETS);
    EXPECT_EQ(dataset.Namespaces().size(), 15U);
    // A set that was not loaded from a file reports the current working directory.
    EXPECT_EQ(dataset.Directory(), std::filesystem::current_path().string());
    EXPECT_FALSE(dataset.LoadedFromXml());
    EXPECT_EQ(AlignmentSet{}.MetaType(), "Veskor.DataSet.AlignmentSet");
    EXPECT_EQ(ReferenceSet{}.Label(), "ReferenceSet");
}

TEST(DataSetKindsTest, TimeStampsAndUuidsHaveTheirForms)
{
    // 2024-03-05 07:08:09 UTC.
    const time_t second = 1709622489;
    struct Case
    {
        long nanoseconds;
        std::string createdAt;
        std::string stampedName;
    };
    // CreatedAt keeps truncated milliseconds: 45'999'999 ns gives .045, and below one millisecond
    // (999'999 ns) the fraction is dropped. The stamped name appends the millisecond count without
    // leading zeros: 4 ms gives "4", 45 ms gives "45", 250 ms gives "250", and 0 ms adds nothing.
    const std::vector<Case> cases{
        {4'000'000, "2024-03-05T07:08:09.004Z", "veskor_dataset_subreadset-240305_0708094"},
        {45'999'999, "2024-03-05T07:08:09.045Z", "veskor_dataset_subreadset-240305_07080945"},
        {250'000'000, "2024-03-05T07:08:09.250Z", "veskor_dataset_subreadset-240305_070809250"},
        {500'000'000, "2024-03-05T07:08:09.500Z", "veskor_dataset_subreadset-240305_070809500"},
        {999'999, "2024-03-05T07:08:09Z", "veskor_dataset_subreadset-240305_070809"},
    };
    for (const auto& c : cases) {
        const timespec time{second, c.nanoseconds};
        EXPECT_EQ(internal::FormatCreatedAt(time), c.createdAt);
        EXPECT_EQ(internal::FormatTimeStampedName("Veskor.DataSet.SubreadSet", time), c.stampedName);
    }

    const std::string uuid = MakeUuid();
    ASSERT_EQ(uuid.size(), 36U);
    // These checks enforce the layout of a random (version 4) UUID: dashes at 8, 13, 18 and 23,
    // the version digit '4' at 14, and the variant digit at 19, which is one of 8, 9, a or b.
    for (const std::size_t dash : {8U, 13U, 18U, 23U}) EXPECT_EQ(uuid[dash], '-');
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string{"89ab"}.find(uuid[19]), std::string::npos) << uuid;
    // A second call must give a different value.
    EXPECT_NE(MakeUuid(), uuid);
}

TEST(DataSetKindsTest, ListAndMetadataChildrenAreMadeOnceAndFoundByLocalName)
{
    SubreadSet dataset;
    auto& resources = dataset.ExternalResources();
    // ExternalResources is made on its first call, and later calls return that same element.
    EXPECT_EQ(&dataset.ExternalResources(), &resources);
    EXPECT_EQ(&dataset.SupplementalResources(), &dataset.SupplementalResources());
    // Each of the two list accessors added one child.
    EXPECT_EQ(dataset.NumChildren(), 2U);

    const SubreadSet& constant = dataset;
    // The const accessor still shows TotalLength and NumRecords, but it adds no child to the set.
    EXPECT_EQ(constant.Metadata().NumChildren(), 2U);
    EXPECT_EQ(dataset.NumChildren(), 2U) << "the const accessor adds nothing";
    auto& metadata = dataset.Metadata();
    ASSERT_EQ(metadata.NumChildren(), 2U);
    EXPECT_EQ(metadata.Children()[0]->Label(), "TotalLength");
    EXPECT_EQ(metadata.Children()[1]->Label(), "NumRecords");
    metadata.NumRecords("42");
    EXPECT_EQ(metadata.Child<DataSetElement>(1).Text(), "42");
    EXPECT_EQ(metadata.TotalLength(), "");
    // A fresh set starts with empty metadata, so the 42 written above stays in its own set.
    EXPECT_EQ(SubreadSet{}.Metadata().NumRecords(), "") << "metadata is not shared between datasets";
    const SubreadSet other;
    // A const set with no metadata child reads a shared empty element, and the 42 written above
    // must not have reached it.
    EXPECT_EQ(other.Metadata().Child<DataSetElement>(1).Text(), "") << "nor with the shared empty one";

    const auto read = FromText(
        "<SubreadSet><vkbase:ExternalResources/><vkds:DataSetMetadata><TotalLength>7</TotalLength>"
        "</vkds:DataSetMetadata></SubreadSet>");
    // On a set read from XML, the accessor returns the existing list child instead of adding a new
    // one.
    EXPECT_EQ(&read->ExternalResources(), &read->Child<ExternalResources>(0));
    read->Metadata().NumRecords("42");
    ASSERT_EQ(read->NumChildren(), 2U);
    const auto& readMetadata = read->Child<DataSetMetadata>(1);
    ASSERT_EQ(readMetadata.NumChildren(), 2U);
    // Setting NumRecords on metadata read with only TotalLength adds the NumRecords child after
    // TotalLength.
    EXPECT_EQ(readMetadata.Children()[1]->Label(), "NumRecords");
    EXPECT_EQ(readMetadata.Children()[1]->Text(), "42");
    EXPECT_EQ(readMetadata.Children()[0]->Text(), "7");
}

TEST(DataSetKindsTest, ResourceListsKeepOneResourcePerResourceId)
{
    ExternalResources list;
    list.Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "movie.bam"});
    ExternalResource again{"Other.Meta", "movie.bam"};
    list.Add(again);
    // The second resource has the same ResourceId, so it is dropped, and the first keeps its
    // MetaType.
    ASSERT_EQ(list.NumChildren(), 1U);
    EXPECT_EQ(list.Child<ExternalResource>(0).MetaType(), "Veskor.SubreadFile.SubreadBamFile");

    ExternalResource unnamed{"Veskor.SubreadFile.SubreadBamFile", ""};
    unnamed.Attributes().erase("ResourceId");
    SupplementalResources supplemental;
    supplemental.Add(unnamed);
    supplemental.Add(ExternalResource{"Veskor.FileTypes.csv", ""});
    // A missing ResourceId and an empty one count as the same id, so only the first resource is
    // kept.
    EXPECT_EQ(supplemental.NumChildren(), 1U);

    list.AddChild(FileIndex{"Veskor.Index.VeskorIndex", "x.vki"});
    // With a FileIndex among its children, Add throws std::bad_cast, and the list keeps its two
    // children.
    EXPECT_THROW(list.Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "new.bam"}), std::bad_cast);
    EXPECT_EQ(list.NumChildren(), 2U);

    ExternalResource resource{"Veskor.SubreadFile.SubreadBamFile", "a.bam"};
    const FileIndex index{"Veskor.Index.VeskorIndex", "a.bam.vki"};
    resource.FileIndices().Add(index);
    resource.FileIndices().Add(index);
    // FileIndices is a single child list of the resource, and it keeps both copies of the same
    // index.
    EXPECT_EQ(resource.NumChildren(), 1U);
    EXPECT_EQ(resource.FileIndices().NumChildren(), 2U);

    resource.UniqueId("fixed");
    EXPECT_EQ(resource.Attribute("UniqueId"), "fixed");
    // A missing attribute reads as an empty string.
    EXPECT_EQ(DataSetElement("Bare", XsdType::NONE).Attribute("MetaType"), "");
}

}  // namespace
}  // namespace Veskor::BAM::test
