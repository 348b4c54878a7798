/*
 * Builds split's command-line option definitions once and hands them out by const reference. Each
 * hidden option's default text comes from a default-constructed SplitSettings, so the option texts
 * and the settings cannot disagree on a default. The shared options (serial, chunk size, JSON log)
 * come from the base definitions, and ToolOptions mixes them with split's own.
 */
#include "src/tools/split/SplitOptions.h"

#include "src/tools/split/SplitSettings.h"

namespace Veskor::Deconcat {
namespace {

// The settings' defaults are the options' defaults, so they are written in one place.
const SplitSettings& Defaults()
{
    // A function-local static is initialized once, even when first used from several threads, and
    // lives until exit, so the returned reference never dangles.
    static const SplitSettings defaults;
    return defaults;
}

}  // namespace

// The positional arguments and the algorithm option are raw JSON texts. The algorithm default is
// spliced into the middle of its text, and only "chunk", "align" and "kmer" are offered as
// choices.
SplitOptionDefinitions::SplitOptionDefinitions()
    : positionalArguments{
          R"({"name": "Input dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
          R"({"name": "ADAPTERS.fasta", "description": "Adapters FASTA or AdapterSet XML", "type": "file", "required": true})",
          R"({"name": "Output dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
      }
    , algorithm{R"({"names": ["algorithm"], "description": "Algorithm to use", "type": "string", "default": ")" +
                Defaults().algorithm + R"(", "choices": ["chunk", "align", "kmer"], "hidden": true})"}
    , polyADetection{HiddenOptionText("poly-a-detection", "Enable polyA detection.", Defaults().finder.polyADetection)}
    , maxPolyADistance{
          HiddenOptionText("max-poly-a-distance", "Max polyA distance.", Defaults().finder.maxPolyADistance)}
    , minPolyALength{HiddenOptionText("min-poly-a-len", "Min polyA length.", Defaults().finder.minPolyALength)}
    , maxEditDistance{HiddenOptionText("max-edit-distance", "Max edit distance.", Defaults().finder.maxEditDistance)}
    , keepSingleAlignment{
          HiddenOptionText("keep-single-alignment", "Keep single best alignment.", Defaults().finder.keepSingleAlignment)}
    , disablePostFilter{
          HiddenOptionText("disable-post-filter", "Disable post filter.", Defaults().finder.disablePostFilter)}
    , minReadQuality{HiddenOptionText("min-rq", "Minimum RQ, read quality", Defaults().minReadQuality)}
{}

std::vector<CLI_v2::Option> SplitOptionDefinitions::ToolOptions() const
{
    // The three positional arguments are not options and are not listed here.
    return {serial,         algorithm,       chunkSize,           stderrJsonLog,     polyADetection, maxPolyADistance,
            minPolyALength, maxEditDistance, keepSingleAlignment, disablePostFilter, minReadQuality};
}

const SplitOptionDefinitions& SplitOptions()
{
    // Same once-only static as Defaults, so every caller, SplitSettings included, looks results up
    // with the same Option objects.
    static const SplitOptionDefinitions definitions;
    return definitions;
}

}  // namespace Veskor::Deconcat
