#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cli/Option.h"
#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2 {

enum class ResultSource : int32_t
{
    DEFAULT = 0,
    COMMAND_LINE = 1,
};

// One option's value and where it came from.
struct Result
{
    OptionValue value;
    ResultSource source = ResultSource::DEFAULT;
};

// The parsed command line of one tool. All names of an option with a default share one Result.
class Results
{
public:
    explicit Results(std::string inputCommandLine = {});

    // The Result of the first of the definition's visible names that was recorded.
    // Throws std::invalid_argument listing the names when none was.
    const Result& operator[](const Option& option) const;

    // The Result recorded under this exact name, or nullptr.
    const Result* Find(const std::string& name) const;

    // Worker threads: "num-threads", with 0 and values above the processor count meaning the
    // processor count (1 when it is unknown). Throws as operator[] when the option is unknown.
    uint32_t NumThreads() const;

    const std::vector<std::string>& PositionalArguments() const { return positionalArguments_; }
    const std::string& InputCommandLine() const { return inputCommandLine_; }

    // Records a value: a known name updates the Result it shares with the option's other names;
    // an unknown name gets a Result of its own.
    void Add(const std::string& name, OptionValue value, ResultSource source);

    // Enters one shared default Result under every name that has no entry yet.
    void AddDefault(const std::vector<std::string>& names, const OptionValue& value);

    void AddPositionalArgument(std::string argument);

private:
    std::string inputCommandLine_;
    std::unordered_map<std::string, std::shared_ptr<Result>> values_;
    std::vector<std::string> positionalArguments_;
};

}  // namespace Veskor::CLI_v2
