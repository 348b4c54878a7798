#include "src/tools/split/SplitOptions.h"

namespace Veskor::Deconcat {

SplitOptionDefinitions::SplitOptionDefinitions()
    : positionalArguments{
          R"({"name": "Input dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
          R"({"name": "ADAPTERS.fasta", "description": "Adapters FASTA or AdapterSet XML", "type": "file", "required": true})",
          R"({"name": "Output dataset", "description": "BAM/ConsensusReadSet XML", "type": "file", "required": true})",
      }
    , algorithm{R"({"names": ["algorithm"], "description": "Algorithm to use", "type": "string", "default": "kmer", "choices": ["chunk", "align", "kmer"], "hidden": true})"}
    , polyADetection{R"({"names": ["poly-a-detection"], "description": "Enable polyA detection.", "type": "bool", "default": false, "hidden": true})"}
    , maxPolyADistance{R"({"names": ["max-poly-a-distance"], "description": "Max polyA distance.", "type": "int", "default": 80, "hidden": true})"}
    , minPolyALength{R"({"names": ["min-poly-a-len"], "description": "Min polyA length.", "type": "int", "default": 10, "hidden": true})"}
    , maxEditDistance{R"({"names": ["max-edit-distance"], "description": "Max edit distance.", "type": "int", "default": 2, "hidden": true})"}
    , keepSingleAlignment{R"({"names": ["keep-single-alignment"], "description": "Keep single best alignment.", "type": "bool", "default": false, "hidden": true})"}
    , disablePostFilter{R"({"names": ["disable-post-filter"], "description": "Disable post filter.", "type": "bool", "default": true, "hidden": true})"}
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
