#pragma once

#include <string>
#include <utility>

namespace Veskor::CLI_v2 {

// A static option or positional-argument definition, held as its JSON text.
// Nothing is parsed when it is built: interfaces parse it when it is added to them.
class Option
{
public:
    explicit Option(std::string jsonText) : text_(std::move(jsonText)) {}

    // The definition's JSON text, unchanged.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace Veskor::CLI_v2
