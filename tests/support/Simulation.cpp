#include "tests/support/Simulation.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/Command.h"

namespace Veskor::TestSupport {

SimulatedReads::SimulatedReads(const std::string& options) : prefix_{folder_.File("sim")}
{
    std::vector<std::string> arguments{BinPath("simulate-reads")};
    std::istringstream words{options};
    for (std::string word; words >> word;) arguments.push_back(word);
    arguments.push_back(prefix_);
    const auto run = RunCommand(arguments);
    if (run.exitCode != 0) throw std::runtime_error{"simulate-reads " + options + " failed: " + run.err};
}

SplitReads::SplitReads(const std::string& simulateOptions) : reads_{simulateOptions}
{
    const auto run = RunCommand({BinPath("tarno"), "split", reads_.Bam(), reads_.AdaptersFasta(), Segments()});
    if (run.exitCode != 0) throw std::runtime_error{"tarno split failed: " + run.err};
}

}  // namespace Veskor::TestSupport
