#pragma once

#include "core/utility/ErrorText.h"

// The heads of the BAM library's error messages, each written once. They live with the
// library's lowest part, which every other part and every user of the library reaches.
namespace Veskor::BAM::BamErrors {

inline constexpr Utility::ErrorHead BamFile{"vkbam", "BAM file"};
inline constexpr Utility::ErrorHead BamHeader{"vkbam", "BAM header"};
inline constexpr Utility::ErrorHead BamHeaderMerging{"vkbam", "BAM header merging"};
inline constexpr Utility::ErrorHead BamReader{"vkbam", "BAM reader"};
inline constexpr Utility::ErrorHead BamRecord{"vkbam", "BAM record"};
inline constexpr Utility::ErrorHead BamTagFormat{"vkbam", "BAM tag format"};
inline constexpr Utility::ErrorHead BgzfWriter{"vkbam", "BGZF writer"};
inline constexpr Utility::ErrorHead Compare{"vkbam", "compare"};
inline constexpr Utility::ErrorHead CompositeBamReader{"vkbam", "composite BAM reader"};
inline constexpr Utility::ErrorHead Config{"vkbam", "config"};
inline constexpr Utility::ErrorHead DataSet{"vkbam", "dataset"};
inline constexpr Utility::ErrorHead DataSetElement{"vkbam", "dataset element"};
inline constexpr Utility::ErrorHead DataSetIo{"vkbam", "dataset I/O"};
inline constexpr Utility::ErrorHead FastaReader{"vkbam", "FASTA reader"};
inline constexpr Utility::ErrorHead FastxReader{"vkbam", "kseq FASTX reader"};
inline constexpr Utility::ErrorHead FileUtilities{"vkbam", "file utilities"};
inline constexpr Utility::ErrorHead IndexedBamReader{"vkbam", "indexed BAM reader"};
inline constexpr Utility::ErrorHead IndexedBamWriter{"vkbam", "indexed BAM writer"};
inline constexpr Utility::ErrorHead Md5Hash{"vkbam", "MD5 hash"};
inline constexpr Utility::ErrorHead ReadGroup{"vkbam", "read group"};
inline constexpr Utility::ErrorHead Tag{"vkbam", "tag"};
inline constexpr Utility::ErrorHead VersionString{"vkbam", "version string"};
inline constexpr Utility::ErrorHead VersionStringParsing{"vkbam", "version string parsing"};
// The builder's scratch-file count error has always said "VKI builder"; its other errors
// say "VKI index builder".
inline constexpr Utility::ErrorHead VkiBuilder{"vkbam", "VKI builder"};
inline constexpr Utility::ErrorHead VkiFilter{"vkbam", "VKI filter"};
inline constexpr Utility::ErrorHead VkiIndexBuilder{"vkbam", "VKI index builder"};
inline constexpr Utility::ErrorHead VkiIndexIo{"vkbam", "VKI index I/O"};
inline constexpr Utility::ErrorHead XmlReader{"vkbam", "XML reader"};
inline constexpr Utility::ErrorHead XmlWriter{"vkbam", "XML writer"};
inline constexpr Utility::ErrorHead ZmwRecordStitching{"vkbam", "ZMW record stitching"};

}  // namespace Veskor::BAM::BamErrors
