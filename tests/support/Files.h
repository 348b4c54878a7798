#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Veskor::TestSupport {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file. Throws std::runtime_error when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Every entry below `folder`, by its name relative to it: "/" for a folder, "link to <target>" for
// a symbolic link (never followed), "special file" for a pipe or device (never opened), else the
// file's size and a hash of its bytes (short enough to print when two listings differ). Tests
// compare listings taken before and after a run to see that it left nothing and deleted nothing.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

// Makes a file at `path` that is neither a regular file nor a folder: the null device's node
// where the user may make device nodes (root), else a pipe. Throws std::runtime_error when
// neither can be made.
void MakeSpecialFile(const std::filesystem::path& path);

// Binds a socket at `path` and closes it again: what stays is the socket file, which no program
// listens on. Throws std::runtime_error when it cannot be made.
void MakeSocket(const std::filesystem::path& path);

// The lines of a text, without their line ends; a last line without one counts.
std::vector<std::string> Lines(const std::string& text);

// One record of a FASTA file: the name line without '>' and the bases of all its lines.
struct FastaEntry
{
    std::string name;
    std::string bases;
    friend bool operator==(const FastaEntry&, const FastaEntry&) = default;
};

// Where `text` holds a byte that could drive a terminal, as "byte N: 0xHH", or empty when it holds
// none: a byte below 0x20 other than a newline, 0x7f, a C1 control U+0080-U+009F written as
// UTF-8, or a byte 0x80-0x9F outside a valid UTF-8 sequence. Checks messages and log files that
// quote outside text.
std::string RawControlByte(const std::string& text);

// The records of a FASTA file, in file order, read without the project's own reader (so tests
// of that reader and of programs that write FASTA have an independent view). Throws
// std::runtime_error when the file cannot be opened or has bases before any name.
std::vector<FastaEntry> ReadFasta(const std::filesystem::path& path);

// The bytes this process has read so far by its read calls, from any file and on every thread
// ("rchar" of /proc/self/io): how much of a file a reader reads, seeks and reading ahead counted.
// Throws std::runtime_error when the system does not tell.
std::uint64_t BytesReadSoFar();

}  // namespace Veskor::TestSupport
