#pragma once

#include <string>
#include <string_view>

namespace Veskor::Utility {

// The head of an error message: the library's tag and the area within it. Each library
// declares its heads once, in one table (CoreErrors.h, BamErrors.h, KmerErrors.h), and every
// message takes its head from there. Made at compile time only, where a blank at either end of
// a word, or two in a row, stops the build: it would double the blank before "ERROR".
struct ErrorHead
{
    consteval ErrorHead(std::string_view library, std::string_view area) : library{library}, area{area}
    {
        if (!IsWord(library) || !IsWord(area)) throw "an error head's library and area have no stray blanks";
    }

    std::string_view library;
    std::string_view area;

private:
    static constexpr bool IsWord(std::string_view text)
    {
        return !text.empty() && text.front() != ' ' && text.back() != ' ' && text.find("  ") == std::string_view::npos;
    }
};

// The text of an error, the one place that shapes it: "[<library>] <area> ERROR: ", what went
// wrong, then detail lines "\n  <key>: <value>" in the order they are added, as in
//   [vkbam] BAM file ERROR: could not open file for reading:
//     file: in.bam
//     reason: No such file or directory
// `what` carries its own closing ":" where detail lines follow; the builder adds no punctuation.
// An error about a read in a file names the read first: a caller that knows the file appends it
// to the error of code that knows only the read.
class ErrorText
{
public:
    explicit ErrorText(ErrorHead head, std::string_view what = {});

    // "[<library>] <area> ERROR: " alone, for code that passes the head on to add its own words.
    static std::string Head(ErrorHead head);
    // `what` without the head, for a message whose head another error or the program's one
    // "ERROR: " line gives.
    static ErrorText Headless(std::string_view what);

    ErrorText& File(std::string_view name) { return Name("file", name); }
    ErrorText& Read(std::string_view name) { return Name("read", name); }
    ErrorText& Reason(std::string_view text) { return Line("reason", text); }
    // The system's text for the error number `error`; no line at all when it is 0.
    ErrorText& Reason(int error);
    // The same for the current errno, which it leaves as it was.
    ErrorText& ErrnoReason();
    ErrorText& Line(std::string_view key, std::string_view value);
    // A detail line whose value is a name (of a file or read), kept on its line by the escapes of
    // EscapedText (StringUtils.h); an ordinary name prints as it is.
    ErrorText& Name(std::string_view key, std::string_view name);
    // An empty line, which some messages have always had after their file line.
    ErrorText& BlankLine()
    {
        text_ += '\n';
        return *this;
    }

    const std::string& Text() const { return text_; }
    operator std::string() const { return text_; }  // NOLINT: thrown as a message where one is taken

private:
    ErrorText() = default;

    std::string text_;
};

}  // namespace Veskor::Utility
