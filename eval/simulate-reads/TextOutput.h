#pragma once

#include <ostream>
#include <string>

#include "core/runfiles/DescriptorBuffer.h"
#include "core/runfiles/OutputFile.h"

namespace Veskor::Simulator {

// One text output, written through a stream under a temporary name (Utility::PendingOutput) and
// moved into place with the run's other outputs.
class TextOutput
{
public:
    // Throws std::runtime_error naming the target when its temporary file cannot be created.
    explicit TextOutput(const std::string& target);
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    std::ostream& Stream() { return stream_; }
    // Throws std::runtime_error naming the target and the system's reason when a write failed.
    void Check() const;
    // Writes what is buffered and closes the file, throwing as Check does.
    void Finish();

    Utility::PendingOutput& Output() { return output_; }

private:
    Utility::PendingOutput output_;
    Utility::DescriptorBuffer buffer_;
    std::ostream stream_;
};

}  // namespace Veskor::Simulator
