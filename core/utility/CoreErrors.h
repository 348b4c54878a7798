#pragma once

#include "core/utility/ErrorText.h"

// The heads of the core library's error messages, each written once.
namespace Veskor::CoreErrors {

using Utility::ErrorHead;

inline constexpr ErrorHead CigarOperation{"vkcore", "CIGAR operation"};
inline constexpr ErrorHead CommandLine{"vkcore", "command line"};
inline constexpr ErrorHead CommandLineArgument{"vkcore", "command line argument"};
inline constexpr ErrorHead CommandLineInterface{"vkcore", "command line interface"};
inline constexpr ErrorHead CommandLineOption{"vkcore", "command line option"};
inline constexpr ErrorHead CommandLineParser{"vkcore", "command line parser"};
inline constexpr ErrorHead CommandLineResults{"vkcore", "command line results"};
inline constexpr ErrorHead FrameEncoding{"vkcore", "invalid frame encoding"};
inline constexpr ErrorHead InputFile{"vkcore", "input file"};
inline constexpr ErrorHead LogFile{"vkcore", "log file"};
inline constexpr ErrorHead Logging{"vkcore", "logging"};
inline constexpr ErrorHead OutputFile{"vkcore", "output file"};
inline constexpr ErrorHead Reports{"vkcore", "reports"};
inline constexpr ErrorHead StringUtility{"vkcore", "string utility"};
inline constexpr ErrorHead WorkQueue{"vkcore", "work queue"};

}  // namespace Veskor::CoreErrors
