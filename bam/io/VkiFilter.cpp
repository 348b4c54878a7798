/*
 * Implements hole-number filters over a loaded index and their composition. A VkiZmwFilter
 * compares one value or searches a sorted whitelist. VkiFilter keeps its composition type and
 * children behind a pointer and asks each child in turn. Each child is held by a FilterWrapper, so
 * a copy clones every child.
 */
#include "bam/io/VkiFilter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

VkiZmwFilter::VkiZmwFilter(std::int32_t value, Compare::Type type) : type_{type}, value_{value} {}

VkiZmwFilter::VkiZmwFilter(std::vector<std::int32_t> whitelist, Compare::Type type) : whitelist_{std::move(whitelist)}
{
    switch (type) {
        case Compare::EQUAL:
        // Equality with a list means membership: EQUAL becomes CONTAINS and NOT_EQUAL becomes
        // NOT_CONTAINS.
        case Compare::CONTAINS: type_ = Compare::CONTAINS; break;
        case Compare::NOT_EQUAL:
        case Compare::NOT_CONTAINS: type_ = Compare::NOT_CONTAINS; break;
        default:
            throw std::runtime_error{Utility::ErrorText{BamErrors::VkiFilter,
                                                        "multi-valued filters (e.g. whitelists) can only "
                                                        "check for containment."}};
    }
    // Sorting and dropping duplicates lets Accepts use binary_search. For example, {5, 3, 5}
    // becomes {3, 5}.
    std::sort(whitelist_.begin(), whitelist_.end());
    whitelist_.erase(std::unique(whitelist_.begin(), whitelist_.end()), whitelist_.end());
    whitelist_.shrink_to_fit();
}

bool VkiZmwFilter::Accepts(const VkiRawData& index, std::size_t row) const
{
    // at() throws std::out_of_range for a row past the index, where plain indexing would not
    // check.
    const std::int32_t h = index.basicData.holeNumber.at(row);
    switch (type_) {
        case Compare::EQUAL: return h == value_;
        case Compare::NOT_EQUAL: return h != value_;
        case Compare::LESS_THAN: return h < value_;
        case Compare::LESS_THAN_EQUAL: return h <= value_;
        case Compare::GREATER_THAN: return h > value_;
        case Compare::GREATER_THAN_EQUAL: return h >= value_;
        case Compare::CONTAINS: return std::binary_search(whitelist_.begin(), whitelist_.end(), h);
        case Compare::NOT_CONTAINS: return !std::binary_search(whitelist_.begin(), whitelist_.end(), h);
    }
    // Reached only when type_ holds a value outside the enumeration.
    throw std::runtime_error{Utility::ErrorText{BamErrors::Compare, "encountered unsupported compare type"}};
}

struct VkiFilter::Private
{
    CompositionType type = INTERSECT;
    std::vector<internal::FilterWrapper> children;
};

VkiFilter::VkiFilter() : d_{std::make_unique<Private>()} {}

VkiFilter::VkiFilter(VkiZmwFilter filter) : VkiFilter{} { AddChild(std::move(filter)); }

VkiFilter::VkiFilter(CompositionType type) : VkiFilter{} { d_->type = type; }

VkiFilter::VkiFilter(const VkiFilter& other) : d_{std::make_unique<Private>()}
{
    // The type is checked before anything is copied, so an invalid source throws and no copy is
    // made.
    if (other.d_->type != INTERSECT && other.d_->type != UNION) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::VkiFilter, "invalid composite filter type"}};
    }
    *d_ = *other.d_;
}

VkiFilter& VkiFilter::operator=(const VkiFilter& other)
{
    // Builds the copy first and moves it in, so a clone that throws leaves *this unchanged.
    if (this != &other) *this = VkiFilter{other};
    return *this;
}

VkiFilter::VkiFilter(VkiFilter&&) noexcept = default;
VkiFilter& VkiFilter::operator=(VkiFilter&&) noexcept = default;
// Defaulted here, where Private is a complete type, as the unique_ptr member needs.
VkiFilter::~VkiFilter() = default;

void VkiFilter::AddWrapper(internal::FilterWrapper wrapper) { d_->children.push_back(std::move(wrapper)); }

bool VkiFilter::IsEmpty() const { return d_->children.empty(); }

bool VkiFilter::Accepts(const VkiRawData& index, std::size_t row) const
{
    if (d_->type == UNION) {
        return std::any_of(d_->children.begin(), d_->children.end(),
                           [&](const internal::FilterWrapper& c) { return c.Accepts(index, row); });
    }
    // INTERSECT stops at the first child that rejects; with no children it accepts every row.
    return std::all_of(d_->children.begin(), d_->children.end(),
                       [&](const internal::FilterWrapper& c) { return c.Accepts(index, row); });
}

}  // namespace Veskor::BAM
