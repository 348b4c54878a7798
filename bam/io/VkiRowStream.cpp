/*
 * Streams the rows of a .vki index one value per kept basic column at a time. The constructor
 * first checks the whole file through VkiRawData. It then opens one Cursor per requested basic
 * column, each on its own BGZF handle placed at that column's first value. The basic columns lie
 * one after another behind the header, each numReads values wide. Next asks every cursor in turn
 * to copy one value into the Row through a StoreFunction chosen at compile time. A cursor refills
 * its 32 KiB piece whenever it has used it up.
 */
#include "bam/io/VkiRowStream.h"

#include <htslib/bgzf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/header/HtslibHandles.h"
#include "bam/header/HtslibOpen.h"
#include "bam/io/VkiColumns.h"
#include "core/utility/ErrorText.h"
#include "core/utility/ResourceLimits.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {

// One basic column read on its own handle, a piece at a time.
class VkiRowStream::Cursor
{
public:
    // Reaches `start` by reading and discarding pieces of at most kPieceBytes. Afterwards piece_
    // is emptied so that next_ == size() and the first Take refills it from the column's start.
    Cursor(const std::string& fileName, const Utility::PinnedInput* pin, std::uint64_t start, std::size_t valueBytes,
           std::uint64_t values, CursorStore store)
        : fileName_{fileName}
        , valueBytes_{valueBytes}
        , left_{values}
        , store_{store}
    {
        // errno is cleared so that ErrnoReason reports only what the open itself set.
        errno = 0;
        file_.reset(internal::OpenBgzfFile(fileName, pin));
        if (!file_) {
            throw std::runtime_error{Utility::ErrorText{BamErrors::VkiIndexIo, "could not open file for reading:"}
                                         .File(fileName)
                                         .ErrnoReason()};
        }
        // Without a block index only reading reaches a place in the inflated stream.
        piece_.resize(kPieceBytes);
        for (std::uint64_t skipped = 0; skipped < start;) {
            const std::uint64_t size = std::min<std::uint64_t>(kPieceBytes, start - skipped);
            ReadInto(piece_.data(), size);
            skipped += size;
        }
        piece_.clear();
    }

    // A refill reads as many whole values as fit in a piece, but never more than are left. For
    // example, with 4-byte values and 10000 left it reads 8192 values (32768 bytes), leaving 1808
    // for the next refill. Next stops at numReads, so a refill is never asked for values past the
    // column's end.
    void Take(Row& row)
    {
        if (next_ == piece_.size()) {
            const std::uint64_t size = std::min<std::uint64_t>(kPieceBytes / valueBytes_, left_) * valueBytes_;
            piece_.resize(size);
            ReadInto(piece_.data(), size);
            left_ -= size / valueBytes_;
            next_ = 0;
        }
        store_(piece_.data() + next_, row);
        next_ += valueBytes_;
    }

private:
    // 32768 bytes, a whole number of values for every column width from 1 to 8 bytes.
    static constexpr std::uint64_t kPieceBytes = 1 << 15;

    // A short read always throws: first as memory exhaustion when errno shows it, otherwise as a
    // truncated or corrupt file naming the byte count.
    void ReadInto(std::uint8_t* destination, std::uint64_t size)
    {
        errno = 0;
        if (bgzf_read(file_.get(), destination, size) != static_cast<ssize_t>(size)) {
            Utility::ThrowIfMemoryExhausted(errno);
            throw std::runtime_error{
                Utility::ErrorText{BamErrors::VkiIndexIo, "truncated or corrupt file:"}.File(fileName_).Reason(
                    "could not read " + Utility::Counted(size, "byte"))};
        }
    }

    std::string fileName_;
    internal::BgzfPtr file_;
    std::size_t valueBytes_;
    std::uint64_t left_;
    CursorStore store_;
    std::vector<std::uint8_t> piece_;
    std::size_t next_ = 0;
};

namespace {

using StoreFunction = void (*)(const std::uint8_t* value, VkiRowStream::Row& row);

// memcpy copies the member's size in bytes, so a value sitting unaligned in the piece is never
// loaded in place.
template <auto Member>
void StoreInto(const std::uint8_t* value, VkiRowStream::Row& row)
{
    std::memcpy(&(row.*Member), value, sizeof(row.*Member));
}

// Where each streamable column goes in a row; nothing for the others.
template <typename Column>
StoreFunction StoreOf()
{
    // Columns are matched by their exact type. Any basic column not listed yields nullptr, which
    // the constructor turns into std::invalid_argument before any cursor for it is opened.
    if constexpr (std::is_same_v<Column, internal::BasicColumn<&VkiRow::rgId, &BasicData::rgId>>) {
        return &StoreInto<&VkiRowStream::Row::rgId>;
    } else if constexpr (std::is_same_v<Column, internal::BasicColumn<&VkiRow::qStart, &BasicData::qStart>>) {
        return &StoreInto<&VkiRowStream::Row::qStart>;
    } else if constexpr (std::is_same_v<Column, internal::BasicColumn<&VkiRow::qEnd, &BasicData::qEnd>>) {
        return &StoreInto<&VkiRowStream::Row::qEnd>;
    } else if constexpr (std::is_same_v<Column, internal::BasicColumn<&VkiRow::holeNumber, &BasicData::holeNumber>>) {
        return &StoreInto<&VkiRowStream::Row::holeNumber>;
    } else if constexpr (std::is_same_v<Column, internal::FileOffsetColumn>) {
        return &StoreInto<&VkiRowStream::Row::fileOffset>;
    } else {
        return nullptr;
    }
}

}  // namespace

VkiRowStream::VkiRowStream(std::string vkiFileName, std::uint8_t basicColumns)
    : VkiRowStream{std::move(vkiFileName), nullptr, basicColumns}
{}

VkiRowStream::VkiRowStream(const Utility::PinnedInput& pin, std::uint8_t basicColumns)
    : VkiRowStream{pin.FileName(), &pin, basicColumns}
{}

VkiRowStream::VkiRowStream(std::string vkiFileName, const Utility::PinnedInput* pin, std::uint8_t basicColumns)
    : fileName_{std::move(vkiFileName)}
{
    // Loading no column reads the file through and checks it.
    numReads_ = (pin != nullptr ? VkiRawData{*pin, 0} : VkiRawData{fileName_, 0}).numReads;
    std::uint64_t start = kVkiHeaderSize;
    // place() is the column's bit in basicColumns. start grows over every basic column, kept or
    // not, so each cursor opens at its own column. For example, with 1000 rows and a 4-byte first
    // column, the second column starts 4000 bytes after kVkiHeaderSize.
    internal::ForEachVkiColumn([&]<typename Column>(Column, auto place) {
        if (Column::section != BASIC) return;
        using Value = typename Column::Type;
        if (((basicColumns >> place()) & 1U) != 0) {
            const StoreFunction store = StoreOf<Column>();
            if (store == nullptr) throw std::invalid_argument{"VkiRowStream: column not streamed"};
            columns_.push_back(std::make_unique<Cursor>(fileName_, pin, start, sizeof(Value), numReads_, store));
        }
        // numReads_ is widened to 64 bits before the multiply, so large indexes do not overflow 32
        // bits.
        start += std::uint64_t{numReads_} * sizeof(Value);
    });
}

VkiRowStream::~VkiRowStream() = default;
VkiRowStream::VkiRowStream(VkiRowStream&&) noexcept = default;
VkiRowStream& VkiRowStream::operator=(VkiRowStream&&) noexcept = default;

// row_ counts the rows handed out. Once it equals numReads_, no cursor is touched again. With no
// column kept, Next still returns true numReads times and leaves `row` as it was.
bool VkiRowStream::Next(Row& row)
{
    if (row_ == numReads_) return false;
    for (const std::unique_ptr<Cursor>& column : columns_) column->Take(row);
    ++row_;
    return true;
}

}  // namespace Veskor::BAM
