/*
 * Provides file helpers for tests. It reads and writes whole files, and describes a folder tree as
 * a sorted map from relative name to a description of each entry. It splits text into lines and
 * parses FASTA files, and makes device, pipe and socket files. It reads the process's rchar count
 * from /proc/self/io. RawControlByte finds the first byte of text that would act as a terminal
 * control: C0 controls other than newline, DEL, C1 controls written as UTF-8, and stray bytes 0x80
 * to 0x9f.
 */
#include "tests/support/Files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace Veskor::TestSupport {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in{path, std::ios::binary};
    // A file that cannot be opened reads as an empty string, with no error.
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out{path, std::ios::binary};
    out << bytes;
    // Closing before the check makes a failure to flush the last bytes count as an error.
    out.close();
    if (!out) throw std::runtime_error{"cannot write " + path.string()};
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> entries;
    // The iterator does not descend into links to folders, so each link is described once, by its
    // target text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator{folder}) {
        // Lexically: a link is an entry of its own, whatever it leads to.
        const std::string name = entry.path().lexically_relative(folder).string();
        std::ostringstream description;
        // Links are tested first, since is_directory and is_regular_file would follow the link.
        if (entry.is_symlink()) {
            description << "link to " << std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            description << '/';
        } else if (!entry.is_regular_file()) {
            // A pipe or device: reading it could block or never end.
            description << "special file";
        } else {
            const std::string bytes = ReadFile(entry.path());
            // std::hash is implementation-defined, so these descriptions compare only within one
            // build.
            description << bytes.size() << " bytes, hash " << std::hash<std::string>{}(bytes);
        }
        entries.emplace(name, description.str());
    }
    return entries;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in{text};
    // getline drops each newline: "a\nb\n" gives {"a", "b"}, with no empty last line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<FastaEntry> ReadFasta(const std::filesystem::path& path)
{
    std::ifstream in{path};
    if (!in) throw std::runtime_error{"cannot open " + path.string()};
    std::vector<FastaEntry> entries;
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of CRLF files before the line is looked at.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('>')) {
            // A name line with no bases after it gives an entry with empty bases.
            entries.push_back({line.substr(1), ""});
        } else if (!line.empty()) {
            // Bases before any name line throw; blank lines are skipped anywhere.
            if (entries.empty()) throw std::runtime_error{"bases before the first name in " + path.string()};
            entries.back().bases += line;
        }
    }
    return entries;
}

void MakeSpecialFile(const std::filesystem::path& path)
{
    // Making a character device needs privilege, so if mknod fails the function falls back to a
    // named pipe.
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) return;
    if (::mkfifo(path.c_str(), 0666) == 0) return;
    throw std::runtime_error{"could not make a device or pipe at " + path.string() + ": " + std::strerror(errno)};
}

void MakeSocket(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // sun_path must keep room for the terminating NUL, which the zeroed address already holds.
    if (name.size() >= sizeof address.sun_path) throw std::runtime_error{"too long for a socket: " + name};
    name.copy(address.sun_path, name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error{std::string{"no socket: "} + std::strerror(errno)};
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    if (bound != 0) throw std::runtime_error{"could not bind a socket at " + name + ": " + std::strerror(error)};
}

std::uint64_t BytesReadSoFar()
{
    // Reads "key value" pairs until the one named rchar, the count of bytes the process has read.
    std::ifstream io{"/proc/self/io"};
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    throw std::runtime_error{"/proc/self/io tells no rchar"};
}

namespace {

// The length of the valid UTF-8 sequence at `at` (at least two bytes), else 0. Written apart from
// the escaping code it checks.
std::size_t SequenceLength(const std::string& text, std::size_t at)
{
    // Positions past the end read as 0, which fails the continuation-byte test.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    // The length is taken from the lead byte: 0xf0 and up gives 4, 0xe0 and up gives 3, and
    // anything else gives 2 before the range check below.
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    // 0xc0 and 0xc1 could only start overlong forms, and leads above 0xf4 would exceed U+10FFFF.
    if (lead < 0xc2 || lead > 0xf4) return 0;
    // 0x7f >> length keeps the lead's payload bits: 0x1f for two bytes, 0x0f for three and 0x07
    // for four.
    std::uint32_t code = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3f);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values above U+10FFFF and surrogates. For example, e2 82 ac decodes
    // to 0x20ac, which is at least 0x800, so its length 3 is returned.
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string RawControlByte(const std::string& text)
{
    // Builds the report, e.g. "byte 3: 0x1b".
    const auto at = [&](std::size_t i, unsigned char byte) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", byte);
        return "byte " + std::to_string(i) + ": " + hex;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C0 controls other than newline are reported, tab included, and so is DEL.
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return at(i, byte);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            // Invalid bytes from 0x80 to 0x9f are reported as raw C1 controls; other invalid bytes
            // are stepped over one at a time.
            if (byte <= 0x9f) return at(i, byte);
            ++i;
            continue;
        }
        // c2 80 to c2 9f encode U+0080 to U+009F, the C1 controls, so a valid encoding of one is
        // still reported.
        if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return at(i, byte);
        i += length;
    }
    // An empty string means no such byte was found.
    return {};
}

}  // namespace Veskor::TestSupport
