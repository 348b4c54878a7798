#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What one run of the tarno executable printed and returned.
struct ProgramRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built tarno with `arguments`, standard output and error captured to files (so help
// is laid out for a width of 79).
ProgramRun RunTarno(const std::vector<std::string>& arguments);

std::string ReadFile(const std::filesystem::path& path);

// A fresh, empty directory for one test.
std::filesystem::path TestDirectory();
