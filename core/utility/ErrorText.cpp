#include "core/utility/ErrorText.h"

#include <cerrno>
#include <cstring>

#include "core/utility/StringUtils.h"

namespace Veskor::Utility {

ErrorText::ErrorText(ErrorHead head, std::string_view what) : text_{Head(head)} { text_ += what; }

std::string ErrorText::Head(ErrorHead head)
{
    std::string text;
    text.reserve(head.library.size() + head.area.size() + 11);
    text.append("[").append(head.library).append("] ").append(head.area).append(" ERROR: ");
    return text;
}

ErrorText ErrorText::Headless(std::string_view what)
{
    ErrorText text;
    text.text_ = what;
    return text;
}

ErrorText& ErrorText::Reason(int error)
{
    if (error == 0) return *this;
    char buffer[256];
    // The GNU variant may return a static text instead of filling the buffer; strerror is not
    // safe on the threads that raise these.
    return Line("reason", strerror_r(error, buffer, sizeof(buffer)));
}

ErrorText& ErrorText::ErrnoReason()
{
    const int error = errno;
    Reason(error);
    errno = error;
    return *this;
}

ErrorText& ErrorText::Line(std::string_view key, std::string_view value)
{
    text_.append("\n  ").append(key).append(": ").append(value);
    return *this;
}

ErrorText& ErrorText::Name(std::string_view key, std::string_view name) { return Line(key, EscapedText(name)); }

}  // namespace Veskor::Utility
