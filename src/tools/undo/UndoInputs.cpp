#include "src/tools/undo/UndoInputs.h"

namespace Veskor::Deconcat {

std::string NonPassingName(const std::string& input)
{
    const auto slash = input.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string component = input.substr(componentStart);
    std::string stem = input;
    if (component != "." && component != "..") {
        const auto dot = component.rfind('.');
        if (dot != std::string::npos && dot != 0) stem = input.substr(0, componentStart + dot);
    }
    return stem + ".non_passing.bam";
}

}  // namespace Veskor::Deconcat
