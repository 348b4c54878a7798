#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bam/dataset/DataSetBase.h"
#include "bam/dataset/DataSetFileException.h"
#include "bam/dataset/XmlWriter.h"
#include "bam/header/BamFile.h"

namespace Veskor::BAM {

// A dataset made from one file name, owning its root. By the name's ending (any letter case):
// ".xml" reads the dataset XML; ".bam" lists the BAM file in an AlignmentSet (sorted by
// coordinate) or a SubreadSet; ".fasta", ".fsa", ".fa" list the FASTA file in a ReferenceSet;
// ".fofn" merges the datasets of the names it lists, one a line, relative to its directory
// (a CR before the line end is dropped; a blank line is an error naming its line number).
class DataSet
{
public:
    // Throws std::runtime_error for an unsupported ending or an empty name list,
    // DataSetFileException for an XML or FOFN file that cannot be opened or read, a FOFN that
    // lists itself (directly or through others), FOFNs nested more than 256 deep or a blank
    // FOFN line, and the errors of the BAM file, the XML reader and the merge.
    explicit DataSet(const std::string& fileName);
    // Takes over a root built elsewhere. Throws std::invalid_argument for none.
    explicit DataSet(std::unique_ptr<DataSetBase> root);

    DataSetBase& Root() { return *root_; }
    const DataSetBase& Root() const { return *root_; }

    // The names of the top-level resources whose MetaType contains "bam" (any letter case),
    // resolved against the dataset directory, in stored order; empty when there are none.
    // Throws std::bad_cast for a resource list child that is not an ExternalResource.
    std::vector<std::string> BamFilenames() const;
    // One opened and checked BamFile per name of BamFilenames, in order.
    std::vector<BamFile> BamFiles() const;
    // The same for any MetaType part, compared without regard to letter case ("fasta" lists
    // the FASTA files of an adapter set).
    std::vector<std::string> ResourceFilenames(std::string_view metaTypePart) const;

private:
    std::unique_ptr<DataSetBase> root_;
};

class DataSetIO
{
public:
    // One dataset from one name, by its ending. A dataset XML is given its own directory as
    // dataset directory and marked as read from XML.
    static std::unique_ptr<DataSetBase> FromUri(const std::string& name);
    // The datasets of all names merged into the first; when there are several, resources read
    // from XML are renamed from the working directory first, as FOFN entries are. Throws
    // std::runtime_error for an empty list.
    static std::unique_ptr<DataSetBase> FromUris(const std::vector<std::string>& names);
    // An independent copy of a dataset through its XML text (resources as stored), with its
    // dataset directory and read-from-XML mark.
    static std::unique_ptr<DataSetBase> Copy(const DataSetBase& dataset);
};

}  // namespace Veskor::BAM
