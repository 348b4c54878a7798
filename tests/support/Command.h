#pragma once

#include <string>
#include <vector>

#include "tests/support/BuildPaths.h"

namespace Veskor::TestSupport {

// What one run of a program printed and returned.
struct CommandResult
{
    int exitCode = -1;  // -1 when the program could not start or was killed by a signal
    std::string out;
    std::string err;
};

// Runs `arguments[0]` (looked up on PATH unless it holds a '/') with the other arguments, no
// shell in between, standard input empty and standard output and error captured to files (so
// the program sees no terminal).
CommandResult RunCommand(const std::vector<std::string>& arguments);

// RunCommand in the folder `directory`: whatever the program writes under a relative name stays
// in there.
CommandResult RunCommandIn(const std::string& directory, const std::vector<std::string>& arguments);

// Runs a command line through /bin/sh, for the few checks that need a pipe or a redirection.
CommandResult RunShell(const std::string& commandLine);

// `text` as one word of a command line for sh, whatever bytes it holds.
std::string ShellQuoted(const std::string& text);

}  // namespace Veskor::TestSupport
