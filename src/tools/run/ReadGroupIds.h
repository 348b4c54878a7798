#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <tsl/robin_map.h>

namespace Veskor::Deconcat {

// The output read-group id of each input read-group id, worked out once: both writers give every
// record the converted id of its read group (split to SEGMENT, undo back from it). Used by one
// thread at a time.
class ReadGroupIds
{
public:
    // The output id of `id`, made by `convert()` the first time `id` comes. Throws what
    // `convert` throws; nothing is kept then.
    template <typename Convert>
    const std::string& Of(std::string_view id, Convert&& convert)
    {
        std::string key{id};
        if (const auto found = ids_.find(key); found != ids_.end()) return found->second;
        std::string converted = std::forward<Convert>(convert)();
        return ids_.emplace(std::move(key), std::move(converted)).first->second;
    }

private:
    tsl::robin_map<std::string, std::string> ids_;
};

}  // namespace Veskor::Deconcat
