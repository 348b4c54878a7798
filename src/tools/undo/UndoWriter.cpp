#include "src/tools/undo/UndoWriter.h"

namespace Veskor::Deconcat {

UndoRecordWriter::UndoRecordWriter(BAM::IndexedBamWriter& writer, BAM::BamHeader outputHeader)
    : writer_{writer}
    , outputHeader_{std::move(outputHeader)}
{}

const std::string& UndoRecordWriter::RevertedId(const BAM::BamRecord& record)
{
    const auto text = record.Raw().TagText("RG");
    return revertedIds_.Of(text ? *text : std::string_view{}, [&record] {
        BAM::ReadGroupRecord readGroup = record.ReadGroup();
        readGroup.RevertFromSegment();
        return readGroup.Id();
    });
}

void UndoRecordWriter::Write(BAM::BamRecord& record)
{
    const std::string& id = RevertedId(record);
    record.SetHeader(outputHeader_);
    record.SetReadGroupId(id);
    writer_.Write(record);
}

WrittenCount UndoRecordWriter::Write(UndoResult& result)
{
    WrittenCount written;
    for (std::unique_ptr<BAM::BamRecord>& record : result) {
        written.bases += record->Raw().SequenceLength();
        Write(*record);
        record.reset();
        ++written.reads;
    }
    return written;
}

RunShape UndoRunShape(const UndoSettings& settings)
{
    return RunShape{settings.serial, settings.numThreads, RunLogTexts{16, "UndoWorkerThread"}};
}

}  // namespace Veskor::Deconcat
