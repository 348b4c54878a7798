#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSetBase.h"
#include "bam/dataset/XmlReader.h"
#include "bam/dataset/XmlWriter.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"

namespace Veskor::BAM::test {

// Changes the working directory for one scope.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::filesystem::path& directory)
        : previous_{std::filesystem::current_path()}
    {
        std::filesystem::current_path(directory);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

inline std::string Fixture(const std::string& name)
{
    return std::string{TARNO_TEST_DATA_DIR} + "/" + name;
}

struct ToolRun
{
    int exitCode = -1;
    std::string err;
};

// Runs a shell command line with its standard output discarded and its standard error kept.
inline ToolRun RunTool(const std::string& command)
{
    static int counter = 0;
    const std::string errFile = std::filesystem::temp_directory_path() /
                                ("tarno-dataset-tool-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + ".err");
    const int status = std::system((command + " >/dev/null 2>'" + errFile + "'").c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadBytes(errFile);
    std::filesystem::remove(errFile);
    return run;
}

// xmllint finds the file well-formed and namespace-correct (namespace errors appear only on
// standard error) and, unless `schema` is false, valid against tarno's dataset schema.
inline void ExpectGoodXml(const std::string& path, bool schema = true)
{
    const ToolRun plain = RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(plain.exitCode, 0) << path << "\n" << plain.err;
    EXPECT_EQ(plain.err, "") << path;
    if (!schema) return;
    const ToolRun valid =
        RunTool("xmllint --noout --relaxng '" TARNO_DATASET_SCHEMA "' '" + path + "'");
    EXPECT_EQ(valid.exitCode, 0) << path << "\n" << valid.err << "\n" << ReadBytes(path);
}

// The same for a document held as text.
inline void ExpectGoodXmlText(const std::string& text, const std::string& path, bool schema = true)
{
    WriteText(path, text);
    ExpectGoodXml(path, schema);
}

inline std::string ToTextUnchecked(const DataSetBase& dataset,
                                   ResourcePathMode mode = ResourcePathMode::AS_STORED)
{
    std::ostringstream out;
    XmlWriter::ToStream(dataset, out, mode);
    return out.str();
}

// The dataset as XML text, which xmllint must find well-formed and namespace-correct.
inline std::string ToText(const DataSetBase& dataset,
                          ResourcePathMode mode = ResourcePathMode::AS_STORED)
{
    std::string text = ToTextUnchecked(dataset, mode);
    static int counter = 0;
    const std::string path = std::filesystem::temp_directory_path() /
                             ("tarno-dataset-text-" + std::to_string(::getpid()) + "-" +
                              std::to_string(counter++) + ".xml");
    ExpectGoodXmlText(text, path, false);
    std::filesystem::remove(path);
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
inline void ExpectSameTree(const internal::DataSetElement& expected,
                           const internal::DataSetElement& actual)
{
    auto rootAttributes = actual.Attributes();
    std::erase_if(rootAttributes, [&expected](const auto& attribute) {
        const std::string& name = attribute.first;
        const bool declaration = name == "xmlns" || name.starts_with("xmlns:") ||
                                 name == "xsi:schemaLocation";
        return declaration && expected.Attributes().count(name) == 0;
    });
    EXPECT_EQ(expected.Attributes(), rootAttributes);
    std::vector<std::pair<const internal::DataSetElement*, const internal::DataSetElement*>>
        pending{{&expected, &actual}};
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
    header.replace(header.find(unsortedTag), unsortedTag.size(),
                   sortOrder.empty() ? "" : "\tSO:" + sortOrder);
    WriteBam(path, header, {SubreadLine(1, 20, 7), SubreadLine(2, 30, 9)});
}

}  // namespace Veskor::BAM::test
