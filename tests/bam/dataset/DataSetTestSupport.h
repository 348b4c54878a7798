#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSetBase.h"
#include "bam/dataset/XmlNamespaces.h"
#include "bam/dataset/XmlReader.h"
#include "bam/dataset/XmlWriter.h"
#include "tests/bam/io/TestBam.h"
#include "tests/support/Command.h"
#include "tests/support/ExpectError.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Veskor::BAM::test {

// Changes the working directory for one scope.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::filesystem::path& directory) : previous_{std::filesystem::current_path()}
    {
        std::filesystem::current_path(directory);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

inline std::string Fixture(const std::string& name) { return std::string{TARNO_TEST_DATA_DIR} + "/" + name; }

// A namespace URI under the schema base, e.g. Uri("/DataSetXml/DataSets").
inline std::string Uri(const char* path) { return std::string{SchemaBaseUri} + path; }

// The dynamic type of `value`; through a reference, so that typeid's operand has no side effect.
template <typename T>
const std::type_info& TypeOf(const T& value)
{
    return typeid(value);
}

// A test with a temporary folder of its own.
class DataSetFileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return temp_.File(name); }

    TestSupport::TempDir temp_;
    const std::filesystem::path& dir_ = temp_.Path();
};

// xmllint finds the file well-formed and namespace-correct (namespace errors appear only on
// standard error) and, unless `schema` is false, valid against tarno's dataset schema.
inline void ExpectGoodXml(const std::string& path, bool schema = true)
{
    const auto plain = TestSupport::RunCommand({"xmllint", "--noout", path});
    EXPECT_EQ(plain.exitCode, 0) << path << "\n" << plain.err;
    EXPECT_EQ(plain.err, "") << path;
    if (!schema) return;
    const auto valid = TestSupport::RunCommand({"xmllint", "--noout", "--relaxng", TARNO_DATASET_SCHEMA, path});
    EXPECT_EQ(valid.exitCode, 0) << path << "\n" << valid.err << "\n" << TestSupport::ReadFile(path);
}

// The same for a document held as text.
inline void ExpectGoodXmlText(const std::string& text, const std::string& path, bool schema = true)
{
    TestSupport::WriteFile(path, text);
    ExpectGoodXml(path, schema);
}

inline std::string ToTextUnchecked(const DataSetBase& dataset, ResourcePathMode mode = ResourcePathMode::AS_STORED)
{
    std::ostringstream out;
    XmlWriter::ToStream(dataset, out, mode);
    return out.str();
}

// The dataset as XML text, which xmllint must find well-formed and namespace-correct.
inline std::string ToText(const DataSetBase& dataset, ResourcePathMode mode = ResourcePathMode::AS_STORED)
{
    std::string text = ToTextUnchecked(dataset, mode);
    const TestSupport::TempDir scratch;
    ExpectGoodXmlText(text, scratch.File("text.xml"), false);
    return text;
}

inline std::unique_ptr<DataSetBase> FromText(const std::string& text)
{
    std::istringstream in{text};
    return XmlReader::FromStream(in);
}

// Label (with its verbatim flag), class, schema, text, attributes and children, compared whole
// and without recursion. A root written and read again has the namespace declarations the
// writer adds among its attributes; those are left out of the comparison of the two roots.
inline void ExpectSameTree(const internal::DataSetElement& expected, const internal::DataSetElement& actual)
{
    auto rootAttributes = actual.Attributes();
    std::erase_if(rootAttributes, [&expected](const auto& attribute) {
        const std::string& name = attribute.first;
        const bool declaration = name == "xmlns" || name.starts_with("xmlns:") || name == "xsi:schemaLocation";
        return declaration && expected.Attributes().count(name) == 0;
    });
    EXPECT_EQ(expected.Attributes(), rootAttributes);
    std::vector<std::pair<const internal::DataSetElement*, const internal::DataSetElement*>> pending{
        {&expected, &actual}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        ASSERT_EQ(a->Label(), b->Label());
        EXPECT_EQ(a->IsVerbatim(), b->IsVerbatim()) << a->Label();
        EXPECT_EQ(a->Xsd(), b->Xsd()) << a->Label();
        EXPECT_EQ(typeid(*a), typeid(*b)) << a->Label();
        EXPECT_EQ(a->Text(), b->Text()) << a->Label();
        if (a != &expected) {
            EXPECT_EQ(a->Attributes(), b->Attributes()) << a->Label();
        }
        ASSERT_EQ(a->NumChildren(), b->NumChildren()) << a->Label();
        for (std::size_t i = 0; i < a->NumChildren(); ++i) {
            pending.emplace_back(a->Children()[i].get(), b->Children()[i].get());
        }
    }
}

// A small BAM file of two subreads with the given sort order ("" for none).
inline void WriteSmallBam(const std::string& path, const std::string& sortOrder)
{
    std::string header = TestHeaderText();
    const std::string unsortedTag = "\tSO:unknown";
    header.replace(header.find(unsortedTag), unsortedTag.size(), sortOrder.empty() ? "" : "\tSO:" + sortOrder);
    WriteBam(path, header, {SubreadLine(1, 20, 7), SubreadLine(2, 30, 9)});
}

}  // namespace Veskor::BAM::test
