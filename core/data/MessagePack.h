#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Veskor::Data {

// Appends MessagePack values in the forms nlohmann::json::to_msgpack chooses for the same JSON
// values: every integer in its smallest form (non-negative ones unsigned), texts as fixstr, str8,
// str16 or str32, arrays and maps as fix-, 16- or 32-bit forms. Payloads written with it have the
// bytes of their JSON tree encoded, without building the tree.
class MessagePackWriter
{
public:
    explicit MessagePackWriter(std::vector<uint8_t>& out) : out_{out} {}

    void Nil() { out_.push_back(0xc0); }
    void Integer(int64_t value);
    void Text(std::string_view text);
    void ArrayHeader(std::size_t size);
    void MapHeader(std::size_t size);

private:
    void Typed(uint8_t type, uint64_t value, int bytes);
    // The fix form up to 15 entries, then the 16-bit form, then the 32-bit one after it.
    void ContainerHeader(uint8_t fixType, uint8_t type16, std::size_t size);

    std::vector<uint8_t>& out_;
};

// Bytes that are no MessagePack value of the expected form; the message says what and at which
// byte (counted from 1).
class MessagePackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a MessagePack value is. Extension values decode to JSON as binary ones.
enum class MessagePackKind
{
    NIL,
    BOOLEAN,
    INTEGER,
    FLOAT,
    TEXT,
    BINARY,
    EXTENSION,
    ARRAY,
    MAP,
};

// The name of the JSON type a value of the kind decodes to: "null", "boolean", "number",
// "string", "binary", "array" or "object".
std::string_view JsonTypeName(MessagePackKind kind);

// A MessagePack integer, any of -2^63 to 2^64 - 1: `bits` is the value itself when not negative,
// its two's complement when negative.
struct MessagePackInteger
{
    uint64_t bits = 0;
    bool negative = false;

    // Whether the value lies in the signed 32-bit range.
    bool FitsInt32() const;
    // The low-order 32 bits as a signed number, the value itself when it fits.
    int32_t LowBits32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
};

// Reads MessagePack values one after the other from bytes it does not own. Every length is checked
// against the bytes left; nothing recurses, so no input can exhaust the stack. Each read throws
// MessagePackError when the bytes end inside the value or the value is of another kind.
class MessagePackReader
{
public:
    explicit MessagePackReader(std::span<const uint8_t> bytes) : bytes_{bytes} {}
    // The bytes must outlive the reader.
    explicit MessagePackReader(std::vector<uint8_t>&&) = delete;

    bool AtEnd() const { return position_ == bytes_.size(); }
    // Bytes read so far.
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return bytes_.size() - position_; }

    // The kind of the next value, which stays unread. Throws at the end of the bytes and for the
    // byte 0xc1, which MessagePack never uses.
    MessagePackKind Peek() const;

    void Nil();
    MessagePackInteger Integer();
    // A view into the bytes.
    std::string_view Text();
    // Appends the low-order 32 bits of up to `count` integers to `values`, one per value read.
    // Stops before the first value that is no integer and at the end of the bytes, leaving Peek to
    // tell which; returns the integers read. Throws for an integer cut short.
    std::size_t IntegersLow32(std::size_t count, std::vector<int32_t>& values);
    // The number of elements, or of key-value pairs, that follow.
    std::size_t ArrayHeader();
    std::size_t MapHeader();

    // Skips the next value with everything in it. Throws "nested too deep" when it holds containers
    // more than `levels` deep (a container counts one level, its containers two, ...).
    void Skip(std::size_t levels);

private:
    uint8_t TypeByte(MessagePackKind expected);
    // The big-endian number of `width` bytes that follows.
    uint64_t BigEndian(std::size_t width);
    void Advance(uint64_t count);
    [[noreturn]] void Fail(std::string_view problem, std::size_t at) const;

    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
    std::vector<uint64_t> open_;  // values still to come in each container Skip is in
};

}  // namespace Veskor::Data
