/*
 * One compile-time table of the core library's error heads, each pairing the tag "vkcore" with an
 * area, so that an ErrorText built from one starts "[vkcore] <area> ERROR: ".
 */
#pragma once

#include "core/utility/ErrorText.h"

// The heads of the core library's error messages, each written once.
namespace Veskor::CoreErrors {

// Each head is checked while compiling, so an area with a blank at either end or two blanks in a
// row stops the build rather than printing a doubled blank.
inline constexpr Utility::ErrorHead CigarOperation{"vkcore", "CIGAR operation"};
inline constexpr Utility::ErrorHead CommandLine{"vkcore", "command line"};
inline constexpr Utility::ErrorHead CommandLineArgument{"vkcore", "command line argument"};
inline constexpr Utility::ErrorHead CommandLineInterface{"vkcore", "command line interface"};
inline constexpr Utility::ErrorHead CommandLineOption{"vkcore", "command line option"};
inline constexpr Utility::ErrorHead CommandLineParser{"vkcore", "command line parser"};
inline constexpr Utility::ErrorHead CommandLineResults{"vkcore", "command line results"};
// This area reads as a complaint in itself, giving "[vkcore] invalid frame encoding ERROR: "
// before the message's own words.
inline constexpr Utility::ErrorHead FrameEncoding{"vkcore", "invalid frame encoding"};
inline constexpr Utility::ErrorHead InputFile{"vkcore", "input file"};
inline constexpr Utility::ErrorHead LogFile{"vkcore", "log file"};
inline constexpr Utility::ErrorHead Logging{"vkcore", "logging"};
inline constexpr Utility::ErrorHead OutputFile{"vkcore", "output file"};
inline constexpr Utility::ErrorHead Reports{"vkcore", "reports"};
inline constexpr Utility::ErrorHead StringUtility{"vkcore", "string utility"};
inline constexpr Utility::ErrorHead WorkQueue{"vkcore", "work queue"};

}  // namespace Veskor::CoreErrors
