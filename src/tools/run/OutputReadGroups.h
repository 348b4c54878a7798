#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <tsl/robin_map.h>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// Finishes records for an output file: each gets the output header and the output id of its read
// group, worked out once per input id (split converts to SEGMENT, undo reverts from it). Used by
// one thread at a time.
class OutputReadGroups
{
public:
    explicit OutputReadGroups(BAM::BamHeader outputHeader) : outputHeader_{std::move(outputHeader)} {}

    // The output id of the input read-group id `inputId`, made by `convert()` the first time it
    // comes. Throws what `convert` throws; nothing is kept then.
    template <typename Convert>
    const std::string& Id(std::string_view inputId, Convert&& convert)
    {
        std::string key{inputId};
        if (const auto found = ids_.find(key); found != ids_.end()) return found->second;
        std::string converted = std::forward<Convert>(convert)();
        return ids_.emplace(std::move(key), std::move(converted)).first->second;
    }

    // Gives `record`, whose read group is `inputId`, the output header and its read group's output
    // id (Id), which rebuilds its name. Throws what `convert` throws.
    template <typename Convert>
    void Finish(BAM::BamRecord& record, std::string_view inputId, Convert&& convert)
    {
        const std::string& id = Id(inputId, std::forward<Convert>(convert));
        record.SetHeader(outputHeader_);
        record.SetReadGroupId(id);
    }

private:
    BAM::BamHeader outputHeader_;
    tsl::robin_map<std::string, std::string> ids_;
};

}  // namespace Veskor::Deconcat
