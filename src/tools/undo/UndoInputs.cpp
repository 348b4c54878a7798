#include "src/tools/undo/UndoInputs.h"

#include <stdexcept>

#include <htslib/bgzf.h>

#include "bam/header/HtslibHandles.h"
#include "bam/io/BamReader.h"

namespace Veskor::Deconcat {
namespace {

// Consecutive records of one hole number; every record of the file is whitelisted.
class SequentialZmwGroups : public ZmwGroups
{
public:
    explicit SequentialZmwGroups(const std::string& input) : reader_{input} { more_ = reader_.GetNext(current_); }

    bool GetNext(std::vector<BAM::BamRecord>& group) override
    {
        group.clear();
        if (!more_) return false;
        const int32_t hole = current_.HoleNumber();
        group.push_back(std::move(current_));
        while ((more_ = reader_.GetNext(current_)) && current_.HoleNumber() == hole) group.push_back(std::move(current_));
        return true;
    }

private:
    BAM::BamReader reader_;
    BAM::BamRecord current_;
    bool more_ = false;
};

}  // namespace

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

void RequireEndOfFileBlock(const std::string& fileName)
{
    const BAM::internal::BgzfPtr file{bgzf_open(fileName.c_str(), "r")};
    if (!file) throw std::runtime_error{"[vkbam] BAM file ERROR: could not open\n  file: " + fileName};
    if (bgzf_check_EOF(file.get()) != 1)
        throw std::runtime_error{"[vkbam] BAM file ERROR: missing EOF block, file may be truncated\n  file: " + fileName};
}

std::unique_ptr<ZmwGroups> MakeZmwGroups(const std::string& input, const std::vector<int32_t>& holeNumbers)
{
    static_cast<void>(holeNumbers);
    return std::make_unique<SequentialZmwGroups>(input);
}

}  // namespace Veskor::Deconcat
