#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace Veskor::Fuzz {

// The fuzzer's bytes as a file with the given ending, for loaders that take a file name. One
// file per process, rewritten for every input.
inline std::string AsFile(const uint8_t* data, std::size_t size, std::string_view ending)
{
    static const std::string name =
        (std::filesystem::temp_directory_path() / ("tarno-fuzz-" + std::to_string(::getpid()) + std::string{ending}))
            .string();
    std::ofstream out{name, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return name;
}

inline std::string_view AsText(const uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace Veskor::Fuzz
