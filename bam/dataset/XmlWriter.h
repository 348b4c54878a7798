#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include <pugixml.hpp>

#include "bam/dataset/DataSetBase.h"
#include "core/runfiles/OutputFile.h"

namespace Veskor::BAM {

// How "ResourceId" values below the root are written.
enum class ResourcePathMode : uint32_t
{
    // To a stream: resolved against the dataset directory, unless the dataset was read from
    // XML. To a file: the same file named from the written file's own directory. Non-file URIs
    // as stored, in both.
    RESOLVE = 0,
    // As stored.
    AS_STORED = 1,
};

// Writes a dataset root and its tree as dataset XML. What it writes is well-formed and
// namespace-correct: every prefix used is declared, no attribute appears twice, and names or
// texts that XML cannot carry (control characters, invalid UTF-8) are refused.
class XmlWriter
{
public:
    using UsedPrefixes = std::map<XsdType, std::string>;

    // The whole document. Throws std::runtime_error when the root's name is empty, a name or
    // text cannot be written as XML, or a prefix has no namespace to declare; std::out_of_range
    // when a schema needed has no namespace-table entry. Nothing is written to `out` then. The
    // stream's state is the caller's to check.
    static void ToStream(const DataSetBase& dataset, std::ostream& out, ResourcePathMode mode);

    // The document that will be stored as `storedAs`: every "ResourceId" below the root, taken
    // relative to the dataset directory (as every ResourceId in a tree is, whatever the
    // read-from-XML mark says), is written relative to the directory of `storedAs`, or absolute
    // when no relative form exists, so the stored file names the same files from where it lies.
    // Resources added in code to a dataset whose directory is not the working directory need
    // absolute names. A web address or other non-file URI (IsNonFileUri) is written as it
    // stands. Throws as the other ToStream.
    static void ToStream(const DataSetBase& dataset, std::ostream& out, const std::string& storedAs);

    // The whole document into `fileName`, written under a temporary name beside it and renamed
    // into place, so a failure leaves no file, and no cut-off one, under that name. With
    // RESOLVE the resource names are written as by ToStream with `storedAs` = `fileName`.
    // Throws DataSetFileException naming the file when it cannot be opened, written or moved
    // into place; the errors of ToStream otherwise.
    static void ToFile(const DataSetBase& dataset, const std::string& fileName,
                       ResourcePathMode mode = ResourcePathMode::RESOLVE);

    // ToFile up to the rename: the document is written under the temporary name of the returned
    // output, which the caller commits (with the outputs it belongs with) or abandons. Throws as
    // ToFile, naming `fileName`.
    static Utility::PendingOutput ToPendingFile(const DataSetBase& dataset, const std::string& fileName,
                                                ResourcePathMode mode = ResourcePathMode::RESOLVE);

    // The name an element is written under: a verbatim label as it is; "Collections" bare; a
    // prefixed label as it is; otherwise the namespace-table prefix of its schema (found by
    // local name when it has none) and the local name, or the local name alone when that prefix
    // is empty. Throws std::out_of_range when the table lacks the schema.
    static std::string QualifiedName(const internal::DataSetElement& element, const XmlNamespaceTable& table);
};

}  // namespace Veskor::BAM
