/*
 * Encodes and decodes MessagePack. MessagePackWriter appends each value in its smallest form to
 * the caller's byte vector. MessagePackReader walks a byte span with a single position and
 * classifies each value's first byte through kForms, a 256-entry table built at compile time that
 * gives the value's kind, its count width and its fixed size. Every read checks the bytes left
 * before it moves the position, and throws MessagePackError naming the byte, counted from 1. Skip
 * keeps a stack of open container counts instead of recursing, and IntegersLow32 reads runs of
 * integers in one pass.
 */
#include "core/data/MessagePack.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace Veskor::Data {

// The type byte comes first, then the low `bytes` bytes of `value`, most significant first:
// Typed(0xcd, 300, 2) gives cd 01 2c.
void MessagePackWriter::Typed(uint8_t type, uint64_t value, int bytes)
{
    out_.push_back(type);
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(value >> shift));
}

void MessagePackWriter::Integer(int64_t value)
{
    // Below 0x80 the byte is the value itself. Larger values take the smallest unsigned form: 255
    // gives cc ff, and 256 gives cd 01 00.
    if (value >= 0) {
        const auto number = static_cast<uint64_t>(value);
        if (number < 0x80) {
            out_.push_back(static_cast<uint8_t>(number));
        } else if (number <= 0xff) {
            Typed(0xcc, number, 1);
        } else if (number <= 0xffff) {
            Typed(0xcd, number, 2);
        } else if (number <= 0xffffffff) {
            Typed(0xce, number, 4);
        } else {
            Typed(0xcf, number, 8);
        }
        return;
    }
    // Negative values are written as the low bytes of their two's complement: -1 is the negative
    // fixint ff, -33 is d0 df and -129 is d1 ff 7f.
    const auto bits = static_cast<uint64_t>(value);
    if (value >= -32) {
        out_.push_back(static_cast<uint8_t>(bits));
    } else if (value >= INT8_MIN) {
        Typed(0xd0, bits, 1);
    } else if (value >= INT16_MIN) {
        Typed(0xd1, bits, 2);
    } else if (value >= INT32_MIN) {
        Typed(0xd2, bits, 4);
    } else {
        Typed(0xd3, bits, 8);
    }
}

void MessagePackWriter::Text(std::string_view text)
{
    const std::size_t size = text.size();
    // A fixstr keeps the length in its low five bits, so 5 bytes give a5. Text of 32 bytes needs
    // str8, which gives d9 20.
    if (size <= 31) {
        out_.push_back(static_cast<uint8_t>(0xa0 | size));
    } else if (size <= 0xff) {
        Typed(0xd9, size, 1);
    } else if (size <= 0xffff) {
        Typed(0xda, size, 2);
    } else {
        Typed(0xdb, size, 4);
    }
    out_.insert(out_.end(), text.begin(), text.end());
}

void MessagePackWriter::ContainerHeader(uint8_t fixType, uint8_t type16, std::size_t size)
{
    // An array of 3 gives 93 and one of 20 gives dc 00 14. type16 + 1 is the 32-bit form, 0xdd for
    // arrays and 0xdf for maps.
    if (size <= 15) {
        out_.push_back(static_cast<uint8_t>(fixType | size));
    } else if (size <= 0xffff) {
        Typed(type16, size, 2);
    } else {
        Typed(static_cast<uint8_t>(type16 + 1), size, 4);
    }
}

void MessagePackWriter::ArrayHeader(std::size_t size) { ContainerHeader(0x90, 0xdc, size); }

void MessagePackWriter::MapHeader(std::size_t size) { ContainerHeader(0x80, 0xde, size); }

std::string_view JsonTypeName(MessagePackKind kind)
{
    switch (kind) {
        case MessagePackKind::NIL: return "null";
        case MessagePackKind::BOOLEAN: return "boolean";
        case MessagePackKind::INTEGER:
        case MessagePackKind::FLOAT: return "number";
        case MessagePackKind::TEXT: return "string";
        case MessagePackKind::BINARY:
        case MessagePackKind::EXTENSION: return "binary";
        case MessagePackKind::ARRAY: return "array";
        case MessagePackKind::MAP: return "object";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

bool MessagePackInteger::FitsInt32() const
{
    // A negative value's bits read as int64 are the value itself, so -2^31 fits and -2^31 - 1 does
    // not. A non-negative value fits up to 2^31 - 1.
    if (negative) return static_cast<int64_t>(bits) >= std::numeric_limits<int32_t>::min();
    return bits <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

namespace {

// How a value of each first byte is laid out after that byte: its kind, the width of the
// big-endian count that follows (0 for none), and what the count or the byte itself says.
struct MessagePackForm
{
    MessagePackKind kind;
    uint8_t countWidth = 0;  // bytes of the length or element count after the type byte
    uint8_t fixed = 0;       // bytes of the value after the type byte (and after the count)
    // False only for 0xc1, which Peek refuses.
    bool valid = true;
};

constexpr MessagePackForm FormOfByte(uint8_t type)
{
    using K = MessagePackKind;
    // Fixints are their own byte. Fixmap and fixarray keep their count in the low nibble, which
    // the readers take from the type byte, so these forms have no count width.
    if (type <= 0x7f || type >= 0xe0) return {K::INTEGER};
    if (type <= 0x8f) return {K::MAP};
    if (type <= 0x9f) return {K::ARRAY};
    // A fixstr's length comes from its low five bits and goes in `fixed`: 0xa5 says five bytes of
    // text follow.
    if (type <= 0xbf) return {K::TEXT, 0, static_cast<uint8_t>(type & 0x1f)};
    switch (type) {
        case 0xc0: return {K::NIL};
        case 0xc2:
        case 0xc3: return {K::BOOLEAN};
        case 0xc4: return {K::BINARY, 1};
        case 0xc5: return {K::BINARY, 2};
        case 0xc6: return {K::BINARY, 4};
        // An extension has a one-byte type after its length, and `fixed` counts that byte. The
        // fixext forms hold that byte plus 1, 2, 4, 8 or 16 data bytes.
        case 0xc7: return {K::EXTENSION, 1, 1};
        case 0xc8: return {K::EXTENSION, 2, 1};
        case 0xc9: return {K::EXTENSION, 4, 1};
        case 0xca: return {K::FLOAT, 0, 4};
        case 0xcb: return {K::FLOAT, 0, 8};
        case 0xcc:
        case 0xd0: return {K::INTEGER, 0, 1};
        case 0xcd:
        case 0xd1: return {K::INTEGER, 0, 2};
        case 0xce:
        case 0xd2: return {K::INTEGER, 0, 4};
        case 0xcf:
        case 0xd3: return {K::INTEGER, 0, 8};
        case 0xd4: return {K::EXTENSION, 0, 2};
        case 0xd5: return {K::EXTENSION, 0, 3};
        case 0xd6: return {K::EXTENSION, 0, 5};
        case 0xd7: return {K::EXTENSION, 0, 9};
        case 0xd8: return {K::EXTENSION, 0, 17};
        case 0xd9: return {K::TEXT, 1};
        case 0xda: return {K::TEXT, 2};
        case 0xdb: return {K::TEXT, 4};
        case 0xdc: return {K::ARRAY, 2};
        case 0xdd: return {K::ARRAY, 4};
        case 0xde: return {K::MAP, 2};
        case 0xdf: return {K::MAP, 4};
        default: return {K::NIL, 0, 0, false};  // 0xc1
    }
}

// Each first byte's form, looked up once per value rather than worked out by a chain of tests.
constexpr std::array<MessagePackForm, 256> kForms = [] {
    std::array<MessagePackForm, 256> forms{};
    for (std::size_t type = 0; type < forms.size(); ++type) forms[type] = FormOfByte(static_cast<uint8_t>(type));
    return forms;
}();

const MessagePackForm& FormOf(uint8_t type) { return kForms[type]; }

// A signed form's value of `width` bytes, widened by its sign bit.
uint64_t WidenedSigned(uint64_t raw, std::size_t width)
{
    // The value's sign bit is moved to bit 63 and shifted back arithmetically, which copies it
    // into every higher bit. With width 1, raw 0xdf becomes -33. With width 8 the shift is 0.
    const unsigned shift = 64 - 8 * static_cast<unsigned>(width);
    return static_cast<uint64_t>(static_cast<int64_t>(raw << shift) >> shift);
}

}  // namespace

void MessagePackReader::Fail(std::string_view problem, std::size_t at) const
{
    // The message counts bytes from 1. An error at the end of input passes bytes_.size(), so it
    // names the byte after the last one.
    throw MessagePackError{std::string{problem} + " at byte " + std::to_string(at + 1)};
}

MessagePackKind MessagePackReader::Peek() const
{
    if (AtEnd()) Fail("unexpected end of input", position_);
    const MessagePackForm form = FormOf(bytes_[position_]);
    if (!form.valid) Fail("unused type byte 0xc1", position_);
    return form.kind;
}

uint8_t MessagePackReader::TypeByte(MessagePackKind expected)
{
    // On a mismatch the type byte stays unread, so the error names its position. Both kinds are
    // given by their JSON type names.
    if (Peek() != expected) {
        Fail("expected a MessagePack " + std::string{JsonTypeName(expected)} + ", found a " +
                 std::string{JsonTypeName(Peek())},
             position_);
    }
    return bytes_[position_++];
}

uint64_t MessagePackReader::BigEndian(std::size_t width)
{
    // position_ never exceeds the size, so this subtraction cannot wrap.
    if (bytes_.size() - position_ < width) Fail("unexpected end of input", bytes_.size());
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes_[position_ + i];
    position_ += width;
    return value;
}

void MessagePackReader::Advance(uint64_t count)
{
    // The 64-bit count is checked against the bytes left before the position moves, so a 32-bit
    // length larger than the input throws.
    if (bytes_.size() - position_ < count) Fail("unexpected end of input", bytes_.size());
    position_ += static_cast<std::size_t>(count);
}

void MessagePackReader::Nil() { TypeByte(MessagePackKind::NIL); }

MessagePackInteger MessagePackReader::Integer()
{
    const uint8_t type = TypeByte(MessagePackKind::INTEGER);
    // A fixint needs no further bytes. A negative fixint is sign-extended through int8_t, so 0xff
    // gives the bits of -1 with `negative` set.
    if (type <= 0x7f) return {type, false};
    if (type >= 0xe0) return {static_cast<uint64_t>(int64_t{static_cast<int8_t>(type)}), true};
    const std::size_t width = FormOf(type).fixed;
    const uint64_t raw = BigEndian(width);
    // The forms 0xcc to 0xcf are unsigned even at 8 bytes. The signed forms are widened, and their
    // sign decides `negative`: d1 ff 80 gives -128.
    if (type <= 0xcf) return {raw, false};
    const uint64_t value = WidenedSigned(raw, width);
    return {value, static_cast<int64_t>(value) < 0};
}

std::size_t MessagePackReader::IntegersLow32(std::size_t count, std::vector<int32_t>& values)
{
    // The arrays of a segment read's payload hold most of its bytes: one pass, no per-value lookup.
    const uint8_t* const data = bytes_.data();
    const std::size_t size = bytes_.size();
    // Every value takes a byte at least: no room is made for more than the bytes could hold.
    const std::size_t first = values.size();
    // With a count of 1000 and 10 bytes left, only 10 slots are added.
    values.resize(first + std::min(count, size - position_));
    int32_t* out = values.data() + first;
    std::size_t at = position_;
    std::size_t read = 0;
    for (; read < count && at < size; ++read) {
        // Most values are small positive integers and 8-bit unsigned ones, mixed at random:
        // those are read without a branch on which of the two each is.
        for (; read < count && size - at > 1; ++read) {
            const uint32_t type = data[at];
            // 1 for 0xcc, else 0, in arithmetic: a comparison would become a branch.
            const uint32_t byte = ((type ^ 0xccU) - 1U) >> 31;
            // `type >> 7 ^ 1` is 1 for a positive fixint. When the byte is neither a positive
            // fixint nor 0xcc, the general path takes the value.
            if ((byte | (type >> 7 ^ 1U)) == 0) break;
            const uint32_t mask = 0U - byte;
            // The mask is all ones for 0xcc, which selects the next byte, and zero otherwise,
            // which selects the type byte itself: 05 gives 5 and takes one byte, while cc c8 gives
            // 200 and takes two.
            out[read] = static_cast<int32_t>((data[at + 1] & mask) | (type & ~mask));
            at += 1 + byte;
        }
        if (read == count || at == size) break;
        const uint8_t type = data[at];
        // A negative fixint is sign-extended through int8_t, so 0xe0 gives -32.
        if (type <= 0x7f || type >= 0xe0) {
            out[read] = static_cast<int8_t>(type);
            ++at;
            continue;
        }
        // Any other type byte ends the run unread, with the position on it, so Peek tells the
        // caller what follows.
        if (type < 0xcc || type > 0xd3) break;
        // 0xcc-0xcf unsigned, 0xd0-0xd3 signed, of 1, 2, 4 and 8 bytes.
        const std::size_t width = std::size_t{1} << ((type - 0xcc) & 3);
        // The values stored so far are kept before this throws.
        if (size - at - 1 < width) {
            values.resize(first + read);
            Fail("unexpected end of input", size);
        }
        uint64_t raw = 0;
        for (std::size_t i = 1; i <= width; ++i) raw = raw << 8 | data[at + i];
        if (type >= 0xd0) raw = WidenedSigned(raw, width);
        // Only the low 32 bits are kept: 0xcf holding 2^32 + 5 stores 5, and an int16 of -2 stores
        // -2.
        out[read] = static_cast<int32_t>(static_cast<uint32_t>(raw));
        at += 1 + width;
    }
    // Drops the reserved slots that no value filled.
    values.resize(first + read);
    position_ = at;
    return read;
}

std::string_view MessagePackReader::Text()
{
    const uint8_t type = TypeByte(MessagePackKind::TEXT);
    const MessagePackForm form = FormOf(type);
    // A fixstr's length is its `fixed`. The str8, str16 and str32 forms read the length from the
    // count.
    const uint64_t size = form.countWidth == 0 ? form.fixed : BigEndian(form.countWidth);
    const std::size_t start = position_;
    Advance(size);
    // The view points into the input, so it is valid only while those bytes live.
    return {reinterpret_cast<const char*>(bytes_.data() + start), static_cast<std::size_t>(size)};
}

std::size_t MessagePackReader::ArrayHeader()
{
    const uint8_t type = TypeByte(MessagePackKind::ARRAY);
    // A fixarray keeps its count in the low nibble, so 0x93 gives 3. 0xdc reads a 16-bit count and
    // 0xdd a 32-bit one.
    if (type <= 0x9f) return type & 0x0fU;
    return static_cast<std::size_t>(BigEndian(FormOf(type).countWidth));
}

std::size_t MessagePackReader::MapHeader()
{
    const uint8_t type = TypeByte(MessagePackKind::MAP);
    // The count is of key-value pairs, read as for arrays.
    if (type <= 0x8f) return type & 0x0fU;
    return static_cast<std::size_t>(BigEndian(FormOf(type).countWidth));
}

void MessagePackReader::Skip(std::size_t levels)
{
    // Each entry is the number of elements its container has not yet started. Clearing the member
    // vector keeps its memory for the next call.
    open_.clear();
    while (true) {
        const MessagePackKind kind = Peek();
        const uint8_t type = bytes_[position_++];
        const MessagePackForm form = FormOf(type);
        if (kind == MessagePackKind::ARRAY || kind == MessagePackKind::MAP) {
            uint64_t items = 0;
            if (form.countWidth != 0) {
                items = BigEndian(form.countWidth);
            } else {
                items = type & 0x0fU;
            }
            // The depth is checked before the push. With `levels` 1, only a container of scalars
            // is allowed. The error names the container's type byte.
            if (open_.size() >= levels) Fail("nested too deep", position_ - 1);
            // Keys and values are counted as separate elements, two for each pair.
            open_.push_back(kind == MessagePackKind::MAP ? 2 * items : items);
        } else {
            // A bin8 of 3 skips its 3 data bytes after the count. An ext8 also skips its type
            // byte. Nil and booleans skip nothing.
            const uint64_t size = form.countWidth == 0 ? 0 : BigEndian(form.countWidth);
            Advance(size + form.fixed);
        }
        while (!open_.empty() && open_.back() == 0) open_.pop_back();
        if (open_.empty()) return;
        // The count drops before each element is read. For [1, 2] the 2 becomes 1 before the first
        // element and 0 before the second, and the array closes after the second. An empty
        // container closes at once, and a scalar at the top level returns after the first pass.
        --open_.back();
    }
}

}  // namespace Veskor::Data
