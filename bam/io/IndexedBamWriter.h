#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "bam/header/BamHeader.h"
#include "bam/io/IRecordWriter.h"

namespace Veskor::BAM {

// Writes one BAM file (BGZF level 1) and builds its ".vki" index in the same pass. Records
// appear in the order of the Write calls, row i of the index describing the i-th record.
// Scratch files "<B>.vki.build" and "<B>.gzi" exist only while the writer works.
class IndexedBamWriter : public IRecordWriter
{
public:
    // Creates the file and writes the header, compressing on `compressionThreads` threads
    // (at least 4). Throws IndexedBamWriterException or VkiBuilderException; nothing is left
    // on disk then.
    IndexedBamWriter(const std::string& fileName, const BamHeader& header,
                     std::size_t compressionThreads = 4);
    // Closes when Close has not run, dropping any error; for the unwinding path.
    ~IndexedBamWriter() override;

    IndexedBamWriter(const IndexedBamWriter&) = delete;
    IndexedBamWriter& operator=(const IndexedBamWriter&) = delete;

    // Appends the record and its index row; the record's bin field is brought up to date.
    // Throws IndexedBamWriterException ("could not write record") or the record getters'
    // errors, in which case neither the record nor its row is added.
    void Write(const BamRecord& record) override;
    // Writes a copy of the raw record, read against this writer's header (its read groups give
    // the index row); the caller's record is unchanged.
    void Write(const RawBamRecord& raw) override;
    // Does nothing: records reach the file when blocks fill and at Close.
    void Flush() override;

    // Completes the BAM file, writes the ".vki" and removes the scratch files. Throws
    // std::runtime_error (or one of the writer's exceptions) when any step fails; the scratch
    // files and an incomplete index are removed then too. Later calls do nothing.
    void Close();

    const std::string& FileName() const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
