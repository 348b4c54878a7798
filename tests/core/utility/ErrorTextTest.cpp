#include "core/utility/ErrorText.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Veskor::Utility::ErrorHead;
using Veskor::Utility::ErrorText;

// Every error of the program is made here: each shape of line, byte for byte.
TEST(ErrorText, MakesEachShapeOfLine)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {ErrorText{ErrorHead{"vkbam", "BAM header"}, "null BAM header"}, "[vkbam] BAM header ERROR: null BAM header"},
        {ErrorText{ErrorHead{"vkcore", "work queue"}}, "[vkcore] work queue ERROR: "},
        {ErrorText::Head(ErrorHead{"vkmer", "parsing"}), "[vkmer] parsing ERROR: "},
        {ErrorText{ErrorHead{"vkbam", "BAM file"}, "could not open file for reading:"}.File("in.bam"),
         "[vkbam] BAM file ERROR: could not open file for reading:\n  file: in.bam"},
        {ErrorText{ErrorHead{"vkbam", "BAM record"}, "malformed flank piece"}.Read("m/7/ccs/fwd/0_10"),
         "[vkbam] BAM record ERROR: malformed flank piece\n  read: m/7/ccs/fwd/0_10"},
        {ErrorText{ErrorHead{"vkbam", "BAM reader"}, "cannot read from corrupted file:"}.File("a.bam").Reason(
             "truncated"),
         "[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: a.bam\n  reason: truncated"},
        {ErrorText{ErrorHead{"vkcore", "output file"}, "could not write file:"}.File("o.csv").Reason(ENOSPC),
         "[vkcore] output file ERROR: could not write file:\n  file: o.csv\n  reason: No space left on device"},
        {ErrorText{ErrorHead{"vkcore", "output file"}, "could not write file:"}.File("o.csv").Reason(0),
         "[vkcore] output file ERROR: could not write file:\n  file: o.csv"},
        {ErrorText::Headless("input dataset lists no BAM file:").File("in.xml"),
         "input dataset lists no BAM file:\n  file: in.xml"},
        // Lines come in the order they are added, and a key may repeat.
        {ErrorText{ErrorHead{"vkbam", "BAM reader"}, "x"}.Read("r").File("a").File("b"),
         "[vkbam] BAM reader ERROR: x\n  read: r\n  file: a\n  file: b"},
        {ErrorText{ErrorHead{"vkbam", "file utilities"}, "malformed URI:"}.Line("uri", "x:/y").Line("run file", "z"),
         "[vkbam] file utilities ERROR: malformed URI:\n  uri: x:/y\n  run file: z"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ErrorText, ErrnoReasonNamesTheCurrentErrorAndLeavesErrnoAlone)
{
    errno = ENOENT;
    EXPECT_EQ((ErrorText{ErrorHead{"vkbam", "BAM file"}, "could not open:"}.File("a").ErrnoReason().Text()),
              "[vkbam] BAM file ERROR: could not open:\n  file: a\n  reason: No such file or directory");
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ((ErrorText{ErrorHead{"vkbam", "BAM file"}, "could not open:"}.File("a").ErrnoReason().Text()),
              "[vkbam] BAM file ERROR: could not open:\n  file: a");
    EXPECT_EQ(errno, 0);
}

TEST(ErrorText, IsTheMessageOfAThrownError)
{
    try {
        throw std::runtime_error{ErrorText{ErrorHead{"vkbam", "tag"}, "bad"}.Read("r")};
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkbam] tag ERROR: bad\n  read: r");
    }
}

// A file or read name may hold any byte: its control characters are escaped so that the name
// stays on its line, and an ordinary name prints as it is.
TEST(ErrorText, NamesStayOnTheirLine)
{
    struct Case
    {
        std::string name;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"out/in.bam", "out/in.bam"},
        {"dir/ä ö.bam 'q' \"x\"", "dir/ä ö.bam 'q' \"x\""},
        {"a\nb.bam", "a\\nb.bam"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string{"\x01\x1b[0m\x7f", 6}, "\\x01\\x1b[0m\\x7f"},
        // A backslash doubles only where it would read as an escape.
        {"a\\b", "a\\b"},
        {"C:\\new\tx", "C:\\\\new\\tx"},
        {"ends in a line break\n", "ends in a line break\\n"},
        // C1 controls as UTF-8 and stray bytes 0x80-0x9F; other characters keep their bytes.
        {"csi\xc2\x9b[2J \x9b[31m", "csi\\xc2\\x9b[2J \\x9b[31m"},
        {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xc2\\x80 \\xc2\\x9f \xc2\xa0"},  // U+0080, U+009F; U+00A0 is none
        {"déjà € 日本", "déjà € 日本"},
    };
    const ErrorHead head{"vkbam", "BAM file"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorText(head, "could not open:").File(c.name).Reason("x").Text(),
                  "[vkbam] BAM file ERROR: could not open:\n  file: " + c.printed + "\n  reason: x");
        EXPECT_EQ(ErrorText::Headless("bad").Read(c.name).Text(), "bad\n  read: " + c.printed);
    }
}

TEST(ErrorText, OnlyNameLinesAreEscaped)
{
    EXPECT_EQ(ErrorText::Headless("same file:").File("a\tb").Name("run file", "c\nd").Text(),
              "same file:\n  file: a\\tb\n  run file: c\\nd");
    // Other lines carry texts that are the message's own, another error's lines included.
    EXPECT_EQ(ErrorText::Headless("x").Reason("one\n  two").Line("key", "a\tb").Text(),
              "x\n  reason: one\n  two\n  key: a\tb");
}
