#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "bam/header/BamHeader.h"
#include "bam/io/IRecordWriter.h"
#include "core/runfiles/OutputFile.h"
#include "core/runfiles/OutputNameRefusals.h"

namespace Veskor::BAM {

// The threads of one indexed writer: those compressing its BAM file, and those compressing its
// index at the end. The caller decides both; the writer adds none of its own.
struct WriterThreads
{
    std::size_t compression;
    std::size_t index;
};

// Writes one BAM file (BGZF level 1) and builds its ".vki" index in the same pass. Records
// appear in the order of the Write calls, row i of the index describing the i-th record.
// Both files are written under temporary names beside their targets and renamed into place only
// when complete, so a failed or interrupted run leaves no complete-looking output and never
// removes what stood there before; scratch files exist only while the writer works.
class IndexedBamWriter : public IRecordWriter
{
public:
    // Creates the temporary files (exclusively, never through a link planted at their names) and
    // writes the header; compresses on `threads` (0 counts as 1). A symbolic link as `fileName`
    // (or its index's name) is replaced by the file, never written through. Throws
    // IndexedBamWriterException (also when `fileName` exists and is not a regular file) or
    // VkiBuilderException; nothing is left on disk then.
    IndexedBamWriter(const std::string& fileName, const BamHeader& header, WriterThreads threads);
    // Without Close (the unwinding path): removes what the writer created and leaves the
    // targets as they were.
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

    // Finish, then Commit.
    void Close();
    // Completes the BAM file and its ".vki" under their temporary names and removes the scratch
    // files. Throws std::runtime_error (or one of the writer's exceptions) when any step fails;
    // everything the writer created is removed then. Later calls do nothing.
    void Finish();
    // Renames the finished index, then the BAM file, onto their targets, as the one output set
    // of a run (Utility::OutputSet). Throws std::runtime_error when Finish has not succeeded or a
    // rename fails. Later calls do nothing.
    void Commit();
    // Adds the finished index, then the BAM file, to a run's output set instead. Throws as Commit
    // when Finish has not succeeded.
    void AddOutputs(Utility::OutputSet& outputs);

    const std::string& FileName() const;

    // Throws std::runtime_error naming `fileName` when the name is too long for the temporary
    // and scratch files a writer of it creates (Utility::RefuseTooLongOutputName).
    static void RefuseTooLongFileName(const std::string& fileName);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
