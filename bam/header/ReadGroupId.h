#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bam/header/ReadGroupTypes.h"

namespace Veskor::BAM {

// The read-group id of a movie and read type (and strand): the first 8 lower-case hexadecimal
// digits of the MD5 of "<movie>//<read type>[//fwd|//rev]". Throws std::runtime_error when
// htslib cannot make an MD5 context.
std::string ReadGroupIdOf(std::string_view movieName, std::string_view readType,
                          std::optional<Strand> strand = std::nullopt);

// ReadGroupIdOf followed by "/<forward>--<reverse>", each barcode written as an unsigned 16-bit
// number so that SetId reads it back. Throws as ReadGroupIdOf.
std::string BarcodedReadGroupIdOf(std::string_view movieName, std::string_view readType, BarcodePair barcodes,
                                  std::optional<Strand> strand = std::nullopt);

// The number an index keeps for a read-group id: its leading hexadecimal digits (as the C
// library reads them; a barcode suffix ends them), kept to their low 32 bits. Throws
// std::runtime_error naming the id when it does not start with a hexadecimal number or that
// number does not fit in 64 bits.
int32_t ReadGroupIdNumber(const std::string& id);

}  // namespace Veskor::BAM
