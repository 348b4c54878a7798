#pragma once

#include "core/utility/ErrorText.h"

// The heads of the BAM library's error messages, each written once. They live with the
// library's lowest part, which every other part and every user of the library reaches.
namespace Veskor::BAM::BamErrors {

using Utility::ErrorHead;

inline constexpr ErrorHead BamFile{"vkbam", "BAM file"};
inline constexpr ErrorHead BamHeader{"vkbam", "BAM header"};
inline constexpr ErrorHead BamHeaderMerging{"vkbam", "BAM header merging"};
inline constexpr ErrorHead BamReader{"vkbam", "BAM reader"};
inline constexpr ErrorHead BamRecord{"vkbam", "BAM record"};
inline constexpr ErrorHead BamTagFormat{"vkbam", "BAM tag format"};
inline constexpr ErrorHead BgzfWriter{"vkbam", "BGZF writer"};
inline constexpr ErrorHead Compare{"vkbam", "compare"};
inline constexpr ErrorHead CompositeBamReader{"vkbam", "composite BAM reader"};
inline constexpr ErrorHead Config{"vkbam", "config"};
inline constexpr ErrorHead DataSet{"vkbam", "dataset"};
inline constexpr ErrorHead DataSetElement{"vkbam", "dataset element"};
inline constexpr ErrorHead DataSetIo{"vkbam", "dataset I/O"};
inline constexpr ErrorHead FastaReader{"vkbam", "FASTA reader"};
inline constexpr ErrorHead FastxReader{"vkbam", "kseq FASTX reader"};
inline constexpr ErrorHead FileUtilities{"vkbam", "file utilities"};
inline constexpr ErrorHead IndexedBamReader{"vkbam", "indexed BAM reader"};
inline constexpr ErrorHead IndexedBamWriter{"vkbam", "indexed BAM writer"};
inline constexpr ErrorHead Md5Hash{"vkbam", "MD5 hash"};
inline constexpr ErrorHead ReadGroup{"vkbam", "read group"};
inline constexpr ErrorHead Tag{"vkbam", "tag"};
inline constexpr ErrorHead VersionString{"vkbam", "version string"};
inline constexpr ErrorHead VersionStringParsing{"vkbam", "version string parsing"};
// The builder's scratch-file count error has always said "VKI builder"; its other errors
// say "VKI index builder".
inline constexpr ErrorHead VkiBuilder{"vkbam", "VKI builder"};
inline constexpr ErrorHead VkiFilter{"vkbam", "VKI filter"};
inline constexpr ErrorHead VkiIndexBuilder{"vkbam", "VKI index builder"};
inline constexpr ErrorHead VkiIndexIo{"vkbam", "VKI index I/O"};
inline constexpr ErrorHead XmlReader{"vkbam", "XML reader"};
inline constexpr ErrorHead XmlWriter{"vkbam", "XML writer"};
inline constexpr ErrorHead ZmwRecordStitching{"vkbam", "ZMW record stitching"};

}  // namespace Veskor::BAM::BamErrors
