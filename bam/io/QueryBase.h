#pragma once

#include <cstddef>
#include <iterator>

namespace Veskor::BAM::internal {

// Source that hands out one item at a time; range-for reuses a single item object, so
// callers copy or move the item out before advancing.
template <typename T>
class QueryBase
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        explicit Iterator(QueryBase* query) : query_{query} { Advance(); }

        T& operator*() { return item_; }
        T* operator->() { return &item_; }
        Iterator& operator++()
        {
            Advance();
            return *this;
        }
        // Equals end() once its source is exhausted.
        bool operator==(std::default_sentinel_t) const { return query_ == nullptr; }

    private:
        void Advance()
        {
            if (query_ != nullptr && !query_->GetNext(item_)) query_ = nullptr;
        }

        QueryBase* query_ = nullptr;
        T item_;
    };

    virtual ~QueryBase() = default;

    // Fills `item` with the next item; false at the end. Errors are the source's own.
    virtual bool GetNext(T& item) = 0;

    // Reads the first item; may throw what GetNext throws.
    Iterator begin() { return Iterator{this}; }
    std::default_sentinel_t end() const { return std::default_sentinel; }

protected:
    QueryBase() = default;
    QueryBase(const QueryBase&) = delete;
    QueryBase& operator=(const QueryBase&) = delete;
};

}  // namespace Veskor::BAM::internal
