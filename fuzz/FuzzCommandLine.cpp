// The command-line parser of both tools: the input's zero-separated words after the tool name.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/cli/CommandLineParser.h"
#include "core/cli/MultiToolInterface.h"
#include "core/cli/OptionValueConversion.h"
#include "fuzz/FuzzInput.h"
#include "src/tools/TarnoInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Built once per process and reused for every input.
    static const auto program = Veskor::Deconcat::MakeMultiToolInterface();
    const std::string input{Veskor::Fuzz::AsText(data, size)};
    std::vector<std::string> words;
    // `<=` makes an input that ends in a zero byte, or an empty input, yield a final empty word:
    // "a\0" gives {"a", ""} and "" gives {""}, so words is never empty.
    for (std::size_t start = 0; start <= input.size();) {
        const auto end = std::min(input.find('\0', start), input.size());
        words.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    // The first word picks the tool.
    const auto* tool = program.FindTool(!words.empty() && !words[0].empty() && words[0][0] % 2 ? "undo" : "split");
    if (tool == nullptr) return 0;
    // The first byte's parity chose the tool (odd, e.g. 'a' at 97, picks undo); that word is then
    // replaced by the tool's real name.
    words[0] = tool->name;
    try {
        const auto results = Veskor::CLI_v2::internal::CommandLineParser{tool->interface}.Parse(words);
        // Converts a few parsed options back to text to exercise the value conversion as well; any
        // thrown error counts as an expected rejection.
        for (const auto* name : {"num-threads", "log-level", "chunk-size", "min-rq", "algorithm"}) {
            if (const auto* result = results.Find(name)) (void)Veskor::CLI_v2::OptionValueToString(*result);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
