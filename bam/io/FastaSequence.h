#pragma once

#include <string>

namespace Veskor::BAM {

// One FASTA/FASTQ record: name and bases, each without surrounding white space.
class FastaSequence
{
public:
    FastaSequence() = default;
    // Takes both texts over and trims them at both ends.
    FastaSequence(std::string name, std::string bases);

    const std::string& Name() const { return name_; }
    const std::string& Bases() const { return bases_; }

private:
    std::string name_;
    std::string bases_;
};

}  // namespace Veskor::BAM
