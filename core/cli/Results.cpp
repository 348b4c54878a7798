/*
 * Stores one tool's parsed option values by name, together with its positional arguments and the
 * raw command line. Add and AddDefault fill the map. operator[] resolves an Option through the
 * names in its JSON text, and NumThreads reads the thread option through operator[]. Names entered
 * together by AddDefault hold one shared Result, so a later Add under any of them is seen under
 * all of them.
 */
#include "core/cli/Results.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/cli/BuiltinOptions.h"
#include "core/cli/OptionValueConversion.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2 {

namespace {

std::vector<std::string> VisibleNames(const Option& option)
{
    // The option's text must be JSON with a "names" member; nlohmann::json throws when the text
    // does not parse or the member is absent.
    const auto json = nlohmann::json::parse(option.Text());
    const auto& names = json.at("names");
    if (names.is_string()) return {names.get<std::string>()};
    return names.get<std::vector<std::string>>();
}

}  // namespace

Results::Results(std::string inputCommandLine) : inputCommandLine_{std::move(inputCommandLine)} {}

const Result& Results::operator[](const Option& option) const
{
    const auto names = VisibleNames(option);
    for (const auto& name : names) {
        // Names are tried in the order the definition lists them, so the first one that was
        // recorded wins.
        if (const auto* result = Find(name)) return *result;
    }
    std::string message = Utility::ErrorText{CoreErrors::CommandLineResults, "unknown option, with name(s):\n"};
    for (const auto& name : names) message += "  " + name + "\n";
    throw std::invalid_argument{message};
}

const Result* Results::Find(const std::string& name) const
{
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : found->second.get();
}

uint32_t Results::NumThreads() const
{
    // The full 64-bit request is compared, so a huge one means "all processors", not its low bits.
    const auto& value = (*this)[BuiltinOptions().numThreads].value;
    uint64_t requested = 0;
    if (const auto* u = std::get_if<uint64_t>(&value)) {
        requested = *u;
    } else {
        requested = OptionValueToUnsigned(value);
    }
    const int processors = get_nprocs();
    const uint64_t available = processors > 0 ? static_cast<uint64_t>(processors) : 0;
    // With 8 processors, a request of 0 gives 8, 16 gives 8 and 4 gives 4. With the count unknown,
    // 0 gives 1 and larger requests pass through, capped at UINT32_MAX.
    if (requested == 0) return available == 0 ? 1 : static_cast<uint32_t>(available);
    if (available != 0 && requested > available) return static_cast<uint32_t>(available);
    return static_cast<uint32_t>(std::min<uint64_t>(requested, UINT32_MAX));
}

void Results::Add(const std::string& name, OptionValue value, ResultSource source)
{
    auto& slot = values_[name];
    // The map's operator[] inserts an empty pointer for a new name, so one is created here. An
    // existing pointer is kept, so aliases that share it see the update.
    if (!slot) slot = std::make_shared<Result>();
    slot->value = std::move(value);
    slot->source = source;
}

void Results::AddDefault(const std::vector<std::string>& names, const OptionValue& value)
{
    const auto shared = std::make_shared<Result>(Result{value, ResultSource::DEFAULT});
    // try_emplace leaves names that already have an entry alone, so those names keep their own
    // Result and stop sharing with the rest.
    for (const auto& name : names) values_.try_emplace(name, shared);
}

void Results::AddPositionalArgument(std::string argument) { positionalArguments_.push_back(std::move(argument)); }

}  // namespace Veskor::CLI_v2
