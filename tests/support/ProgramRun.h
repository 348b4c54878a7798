#pragma once

#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using ProgramRun = Veskor::TestSupport::CommandResult;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::TempDir;

// Runs the built tarno with `arguments` in the folder `directory` (the test's own when empty),
// standard output and error captured to files (so help is laid out for a width of 79).
inline ProgramRun RunTarnoIn(const std::string& directory, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{Veskor::TestSupport::BinPath("tarno")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Veskor::TestSupport::RunCommandIn(directory, command);
}

inline ProgramRun RunTarno(const std::vector<std::string>& arguments) { return RunTarnoIn({}, arguments); }
