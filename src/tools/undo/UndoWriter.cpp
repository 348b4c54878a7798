/*
 * Finishes each undo output record and hands it to the indexed BAM writer. OutputReadGroups sets
 * the record's read group, working out the reverted id through a callback that reverts the
 * record's own read group from SEGMENT. The batch overload counts reads and bases and frees each
 * record once it is written.
 */
#include "src/tools/undo/UndoWriter.h"

namespace Veskor::Deconcat {

UndoRecordWriter::UndoRecordWriter(BAM::IndexedBamWriter& writer, BAM::BamHeader outputHeader)
    : writer_{writer}
    , readGroups_{std::move(outputHeader)}
{}

void UndoRecordWriter::Write(BAM::BamRecord& record)
{
    const auto id = record.Raw().TagText("RG");
    // A record without an RG tag is looked up under an empty view rather than skipped.
    readGroups_.Finish(record, id ? *id : std::string_view{}, [&record] {
        BAM::ReadGroupRecord readGroup = record.ReadGroup();
        readGroup.RevertFromSegment();
        return readGroup.Id();
    });
    writer_.Write(record);
}

WrittenCount UndoRecordWriter::Write(UndoResult& result)
{
    WrittenCount written;
    for (std::unique_ptr<BAM::BamRecord>& record : result) {
        // The length is taken before Write changes the record and before reset frees it.
        written.bases += record->Raw().SequenceLength();
        Write(*record);
        // Releasing each record right after writing keeps a large result from holding every record
        // until the loop ends.
        record.reset();
        ++written.reads;
    }
    return written;
}

RunShape UndoRunShape(const UndoSettings& settings)
{
    constexpr RunLogTexts kTexts{
        .labelWidth = 16, .writerContext = "UndoWorkerThread", .progressSuffix = " reads", .serialLabelWidth = 17};
    return RunShape{settings.serial, settings.numThreads, kTexts};
}

}  // namespace Veskor::Deconcat
