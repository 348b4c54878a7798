/*
 * Keeps a header's @CO texts as (offset, length) places in one malloc'd buffer, shared between
 * copies through a shared_ptr. Reads hand out string_views into that buffer. Every write goes
 * through Own, which first replaces a shared block with a private, compacted copy and then grows
 * the buffer with realloc; Add and Append then append bytes and places. A list without a block
 * reports zero comments and zero bytes.
 */
#include "bam/header/HeaderComments.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Veskor::BAM {

struct HeaderComments::Block
{
    Text text;
    // Can exceed textLength: an adopted htslib text keeps its non-comment lines here.
    std::size_t size = 0;  // bytes in use
    std::size_t capacity = 0;
    std::size_t textLength = 0;  // bytes of the comments themselves
    std::vector<Place> places;
};

void HeaderComments::MallocDeleter::operator()(char* text) const noexcept { std::free(text); }

HeaderComments::HeaderComments(Text text, std::size_t size, std::vector<Place> places)
    : block_{std::make_shared<Block>()}
{
    block_->text = std::move(text);
    block_->size = size;
    // No spare room, so the first Add reallocates.
    block_->capacity = size;
    for (const Place& place : places) block_->textLength += place.length;
    block_->places = std::move(places);
}

std::size_t HeaderComments::Size() const noexcept { return block_ ? block_->places.size() : 0; }

// Needs i < Size(); neither the block nor the index is checked.
std::string_view HeaderComments::operator[](std::size_t i) const noexcept
{
    const Place& place = block_->places[i];
    return {block_->text.get() + place.offset, place.length};
}

std::size_t HeaderComments::TextLength() const noexcept { return block_ ? block_->textLength : 0; }

HeaderComments::Block& HeaderComments::Own(std::size_t extra)
{
    if (!block_) {
        block_ = std::make_shared<Block>();
    } else if (block_.use_count() > 1) {
        // A private copy holds the comments alone, back to back.
        const std::shared_ptr<const Block> shared = block_;
        auto fresh = std::make_shared<Block>();
        // Only the comments are copied: for an adopted 1000-byte text holding comments of 10 and
        // 20 bytes, plus extra 5, 35 bytes are allocated. The minimum of 1 avoids malloc(0), which
        // may return null and would look like a failure.
        fresh->text.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(1, shared->textLength + extra))));
        if (!fresh->text) throw std::bad_alloc{};
        fresh->capacity = shared->textLength + extra;
        fresh->places.reserve(shared->places.size() + 1);
        for (const Place& place : shared->places) {
            std::memcpy(fresh->text.get() + fresh->size, shared->text.get() + place.offset, place.length);
            fresh->places.push_back({fresh->size, place.length});
            fresh->size += place.length;
        }
        fresh->textLength = shared->textLength;
        block_ = std::move(fresh);
    }
    Block& block = *block_;
    if (block.capacity - block.size < extra) {
        // Grows by at least half: capacity 100, size 100, extra 10 gives max(110, 150) = 150.
        const std::size_t capacity = std::max(block.size + extra, block.capacity + block.capacity / 2);
        char* grown = static_cast<char*>(std::realloc(block.text.get(), std::max<std::size_t>(1, capacity)));
        if (grown == nullptr) throw std::bad_alloc{};
        // realloc already freed or kept the old pointer, so it is released rather than freed again
        // by reset.
        static_cast<void>(block.text.release());
        block.text.reset(grown);
        block.capacity = capacity;
    }
    return block;
}

void HeaderComments::Add(std::string_view comment)
{
    // A text read from this list's own buffer would move with it.
    if (block_ && comment.data() >= block_->text.get() && comment.data() < block_->text.get() + block_->capacity) {
        Add(std::string{comment});
        return;
    }
    Block& block = Own(comment.size());
    if (!comment.empty()) std::memcpy(block.text.get() + block.size, comment.data(), comment.size());
    // An empty comment still gets a zero-length place, so it counts in Size().
    block.places.push_back({block.size, comment.size()});
    block.size += comment.size();
    block.textLength += comment.size();
}

void HeaderComments::Append(const HeaderComments& other)
{
    if (other.Empty()) return;
    if (Empty()) {
        // Sharing costs nothing; a later change copies the block in Own.
        block_ = other.block_;
        return;
    }
    // Holding the source makes Own copy it when it is this list's own buffer.
    const std::shared_ptr<const Block> source = other.block_;
    Block& block = Own(source->textLength);
    block.places.reserve(block.places.size() + source->places.size());
    for (const Place& place : source->places) {
        std::memcpy(block.text.get() + block.size, source->text.get() + place.offset, place.length);
        block.places.push_back({block.size, place.length});
        block.size += place.length;
    }
    block.textLength += source->textLength;
}

std::vector<std::string> HeaderComments::ToStrings() const
{
    std::vector<std::string> texts;
    texts.reserve(Size());
    for (std::size_t i = 0; i < Size(); ++i) texts.emplace_back((*this)[i]);
    return texts;
}

bool HeaderComments::SharesTextWith(const HeaderComments& other) const noexcept
{
    // Two empty lists have no block, so they never count as sharing.
    return block_ != nullptr && block_ == other.block_;
}

}  // namespace Veskor::BAM
