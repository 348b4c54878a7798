#include "src/tools/split/SplitOptions.h"

#include "finder/FinderSettings.h"
#include "finder/MakeFinder.h"

namespace Veskor::Deconcat {
namespace {

// The finder's own defaults are the options' defaults, so they are written in one place.
constexpr FinderSettings kFinderDefaults{};

std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(int32_t value) { return std::to_string(value); }

template <typename T>
std::string HiddenOption(const std::string& name, const std::string& description, const std::string& type,
                         T defaultValue)
{
    return R"({"names": [")" + name + R"("], "description": ")" + description + R"(", "type": ")" + type +
           R"(", "default": )" + Text(defaultValue) + R"(, "hidden": true})";
}

}  // namespace

SplitOptionDefinitions::SplitOptionDefinitions()
    : positionalArguments{
          R"({"name": "Input dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
          R"({"name": "ADAPTERS.fasta", "description": "Adapters FASTA or AdapterSet XML", "type": "file", "required": true})",
          R"({"name": "Output dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
      }
    , algorithm{R"({"names": ["algorithm"], "description": "Algorithm to use", "type": "string", "default": ")" +
                std::string{kDefaultFinderName} + R"(", "choices": ["chunk", "align", "kmer"], "hidden": true})"}
    , polyADetection{HiddenOption("poly-a-detection", "Enable polyA detection.", "bool", kFinderDefaults.polyADetection)}
    , maxPolyADistance{
          HiddenOption("max-poly-a-distance", "Max polyA distance.", "int", kFinderDefaults.maxPolyADistance)}
    , minPolyALength{HiddenOption("min-poly-a-len", "Min polyA length.", "int", kFinderDefaults.minPolyALength)}
    , maxEditDistance{HiddenOption("max-edit-distance", "Max edit distance.", "int", kFinderDefaults.maxEditDistance)}
    , keepSingleAlignment{HiddenOption("keep-single-alignment", "Keep single best alignment.", "bool",
                                       kFinderDefaults.keepSingleAlignment)}
    , disablePostFilter{
          HiddenOption("disable-post-filter", "Disable post filter.", "bool", kFinderDefaults.disablePostFilter)}
    , minReadQuality{R"({"names": ["min-rq"], "description": "Minimum RQ, read quality", "type": "float", "default": 0.99, "hidden": true})"}
{}

std::vector<CLI_v2::Option> SplitOptionDefinitions::ToolOptions() const
{
    return {serial,         algorithm,       chunkSize,           stderrJsonLog,     polyADetection, maxPolyADistance,
            minPolyALength, maxEditDistance, keepSingleAlignment, disablePostFilter, minReadQuality};
}

const SplitOptionDefinitions& SplitOptions()
{
    static const SplitOptionDefinitions definitions;
    return definitions;
}

}  // namespace Veskor::Deconcat
