#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM {

// The @CO texts of a header, held in one text buffer with the place of each text in it. A header
// may carry hundreds of megabytes of comments: copies of a list share its buffer, and a list that
// changes while shared copies it first, so copying headers costs nothing for their comments.
class HeaderComments
{
public:
    // A buffer allocated with malloc, owned: htslib's header text is adopted as it stands.
    struct MallocDeleter
    {
        void operator()(char* text) const noexcept;
    };
    using Text = std::unique_ptr<char, MallocDeleter>;

    // A place in the buffer: offset and length of one comment.
    struct Place
    {
        std::size_t offset;
        std::size_t length;
    };

    // No comments.
    HeaderComments() = default;

    // Takes over `text` (size bytes) and holds the comments found at `places` in it, in order;
    // the rest of the buffer is carried along unread. Places must lie inside the buffer.
    HeaderComments(Text text, std::size_t size, std::vector<Place> places);

    std::size_t Size() const noexcept;
    bool Empty() const noexcept { return Size() == 0; }
    // The i-th comment, valid while this list is neither changed nor destroyed.
    std::string_view operator[](std::size_t i) const noexcept;
    // The comments' texts together, in bytes.
    std::size_t TextLength() const noexcept;

    // Appends a comment; a shared buffer is copied first. Throws std::bad_alloc.
    void Add(std::string_view comment);
    // Appends the other list's comments (which may be this list). Throws std::bad_alloc.
    void Append(const HeaderComments& other);

    // Copies of the texts, in order.
    std::vector<std::string> ToStrings() const;

    // Whether the two lists read one buffer.
    bool SharesTextWith(const HeaderComments& other) const noexcept;

private:
    struct Block;

    // The buffer, unshared, with room for `extra` more bytes of text.
    Block& Own(std::size_t extra);

    std::shared_ptr<Block> block_;
};

}  // namespace Veskor::BAM
