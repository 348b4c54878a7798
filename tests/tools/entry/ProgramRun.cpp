/*
 * Runs the built tarno executable through the shell and captures what it printed and returned, for
 * tests that check the program end to end. Each argument is single-quoted, and standard output and
 * error are redirected into files in a "run" folder under a per-test temporary path, which are
 * then read back. The path is built from the process id, the test suite and the test name.
 * TestDirectory removes that path and creates it again, while RunTarno only makes sure its "run"
 * subfolder exists. Each call replaces the capture files of the call before it.
 */
#include "ProgramRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::filesystem::path TestDirectoryPath()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           ("tarno-entry-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
            info->name());
}

}  // namespace

std::filesystem::path TestDirectory()
{
    const auto directory = TestDirectoryPath();
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

namespace {

std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            // Closes the quote, adds an escaped quote and opens a new one, so "it's" becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace

ProgramRun RunTarno(const std::vector<std::string>& arguments)
{
    const auto directory = TestDirectoryPath() / "run";
    std::filesystem::create_directories(directory);
    std::string command = Quoted(std::string{TARNO_BIN_DIR} + "/tarno");
    for (const auto& argument : arguments) {
        command += ' ';
        command += Quoted(argument);
    }
    command += " >";
    command += Quoted((directory / "out").string());
    command += " 2>";
    command += Quoted((directory / "err").string());

    ProgramRun run;
    const int status = std::system(command.c_str());
    // A run ended by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(directory / "out");
    run.err = ReadFile(directory / "err");
    return run;
}
