#pragma once

#include <string_view>

namespace Veskor::Deconcat::SharedToolOptionTexts {

// The JSON texts of the options split and undo both have.
inline constexpr std::string_view Serial =
    R"({"names": ["serial"], "description": "Do not multithread", "type": "bool", "hidden": true})";
inline constexpr std::string_view ChunkSize =
    R"({"names": ["chunk-size"], "description": "Chunk size", "type": "int", "default": 5, "hidden": true})";
inline constexpr std::string_view StderrJsonLog =
    R"({"names": ["stderr-json-log"], "description": "Log to stderr as json.", "type": "bool", "hidden": true})";

}  // namespace Veskor::Deconcat::SharedToolOptionTexts
