#pragma once

namespace Veskor::BAM {

class BamRecord;
class RawBamRecord;

// A sink of BAM records, driven by one thread at a time.
class IRecordWriter
{
public:
    virtual ~IRecordWriter() = default;

    // Pushes buffered records towards the file; errors are the writer's own.
    virtual void Flush() = 0;
    // Appends one record; errors are the writer's own.
    virtual void Write(const BamRecord& record) = 0;
    virtual void Write(const RawBamRecord& raw) = 0;
};

}  // namespace Veskor::BAM
