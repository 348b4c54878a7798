#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bam/io/Compare.h"

namespace Veskor::BAM {

class VkiRawData;

// Selects index rows by hole number: against one value, or by containment in a whitelist.
class VkiZmwFilter
{
public:
    // Compares a row's hole number with `value` (signed). Any kind but the containment ones.
    VkiZmwFilter(std::int32_t value, Compare::Type type);
    // Tests membership (CONTAINS, or EQUAL) or absence (NOT_CONTAINS, or NOT_EQUAL) in the
    // distinct values of `whitelist`. Throws std::runtime_error for any other kind.
    explicit VkiZmwFilter(std::vector<std::int32_t> whitelist, Compare::Type type = Compare::CONTAINS);

    // The verdict on one row. Throws std::out_of_range for a row outside the index and
    // std::runtime_error for a kind outside the enumeration.
    bool Accepts(const VkiRawData& index, std::size_t row) const;

    Compare::Type Type() const { return type_; }

private:
    Compare::Type type_;
    std::int32_t value_ = 0;
    // Sorted, distinct.
    std::vector<std::int32_t> whitelist_;
};

namespace internal {

// Owns one child filter of a VkiFilter; copying clones the child.
class FilterWrapper
{
public:
    class WrapperInterface
    {
    public:
        virtual ~WrapperInterface() = default;
        virtual std::unique_ptr<WrapperInterface> Clone() const = 0;
        virtual bool Accepts(const VkiRawData& index, std::size_t row) const = 0;
    };

    template <typename Filter>
    class WrapperImpl : public WrapperInterface
    {
    public:
        explicit WrapperImpl(Filter filter) : filter_{std::move(filter)} {}
        std::unique_ptr<WrapperInterface> Clone() const override { return std::make_unique<WrapperImpl>(filter_); }
        bool Accepts(const VkiRawData& index, std::size_t row) const override { return filter_.Accepts(index, row); }

    private:
        Filter filter_;
    };

    template <typename Filter>
    explicit FilterWrapper(Filter filter) : filter_{std::make_unique<WrapperImpl<Filter>>(std::move(filter))}
    {}
    FilterWrapper(const FilterWrapper& other) : filter_{other.filter_->Clone()} {}
    FilterWrapper& operator=(const FilterWrapper& other)
    {
        if (this != &other) filter_ = other.filter_->Clone();
        return *this;
    }
    FilterWrapper(FilterWrapper&&) noexcept = default;
    FilterWrapper& operator=(FilterWrapper&&) noexcept = default;

    bool Accepts(const VkiRawData& index, std::size_t row) const { return filter_->Accepts(index, row); }

private:
    std::unique_ptr<WrapperInterface> filter_;
};

}  // namespace internal

// A composition of child filters; a filter without children selects every row.
class VkiFilter
{
public:
    enum CompositionType : std::int32_t
    {
        INTERSECT = 0,
        UNION = 1
    };

    // No children: every row.
    VkiFilter();
    // INTERSECT with this one child.
    VkiFilter(VkiZmwFilter filter);
    // Children are added in order with AddChild.
    explicit VkiFilter(CompositionType type);

    // Copies clone every child. Throws std::runtime_error for a composition type outside the
    // enumeration.
    VkiFilter(const VkiFilter& other);
    VkiFilter& operator=(const VkiFilter& other);
    VkiFilter(VkiFilter&&) noexcept;
    VkiFilter& operator=(VkiFilter&&) noexcept;
    ~VkiFilter();

    template <typename Filter>
    void AddChild(Filter filter)
    {
        AddWrapper(internal::FilterWrapper{std::move(filter)});
    }

    bool IsEmpty() const;
    // INTERSECT: every child accepts, asked in order up to the first that rejects. UNION: some
    // child accepts, asked up to the first that accepts. Throws what the children throw.
    bool Accepts(const VkiRawData& index, std::size_t row) const;

private:
    void AddWrapper(internal::FilterWrapper wrapper);

    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
