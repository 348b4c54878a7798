#pragma once

#include <cstdint>
#include <string>

namespace Veskor::BAM {

// A three-part version number (major.minor.revision), ordered field by field.
class VersionNumber
{
public:
    constexpr VersionNumber() = default;
    constexpr VersionNumber(int32_t major, int32_t minor, int32_t revision)
        : major_{major}
        , minor_{minor}
        , revision_{revision}
    {}

    // Parses "major[.minor[.revision]]"; trailing fields and text after a field's digits are
    // ignored. Throws std::runtime_error for an unparsable text or a negative number.
    explicit VersionNumber(const std::string& text);

    constexpr int32_t Major() const { return major_; }
    constexpr int32_t Minor() const { return minor_; }
    constexpr int32_t Revision() const { return revision_; }

    // The three numbers joined by ".", always all three ("3.1" is written "3.1.0").
    std::string ToString() const;

    friend constexpr bool operator==(const VersionNumber&, const VersionNumber&) = default;
    friend constexpr auto operator<=>(const VersionNumber&, const VersionNumber&) = default;

private:
    int32_t major_ = 0;
    int32_t minor_ = 0;
    int32_t revision_ = 0;
};

// Oldest version of the Veskor BAM conventions a header may declare in @HD vk.
inline constexpr VersionNumber MinimumVkBamVersion{3, 0, 1};

// Version of the Veskor BAM conventions written when a header declares none.
inline constexpr VersionNumber CurrentVkBamVersion{5, 0, 0};

// SAM version written when a header has none.
inline constexpr const char* DefaultSamVersion = "1.6";

}  // namespace Veskor::BAM
