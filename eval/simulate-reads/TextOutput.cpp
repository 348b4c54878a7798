/*
 * Wraps one PendingOutput in a stream whose buffer writes to its descriptor, and reports failures
 * with the target's name.
 */
#include "eval/simulate-reads/TextOutput.h"

#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Simulator {

TextOutput::TextOutput(const std::string& target)
    : output_{Utility::PendingOutput::Create(target)}
    , buffer_{output_.Descriptor()}
    , stream_{&buffer_}
{}

void TextOutput::Check() const
{
    if (stream_) return;
    throw std::runtime_error{Utility::ErrorText{CoreErrors::OutputFile, "could not write file:"}
                                 .File(output_.Target())
                                 .Reason(buffer_.Error())};
}

void TextOutput::Finish()
{
    // Flushing first lets a failed buffered write show in the stream state before Check, so a
    // failed file is never finished.
    stream_.flush();
    Check();
    output_.Finish();
}

}  // namespace Veskor::Simulator
