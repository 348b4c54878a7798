#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bam/io/VkiFormat.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRow.h"

namespace Veskor::BAM::internal {

template <typename Member>
struct MemberTypeOf;
template <typename Class, typename T>
struct MemberTypeOf<T Class::*>
{
    using Type = T;
};

// One .vki column: the section it is stored in, its member in a row and its vector in the
// loaded index (reached through the index's section member). Its value type is the row's.
template <VkiSection Section, auto RowMember, auto SectionMember, auto DataMember>
struct VkiColumn
{
    using Type = typename MemberTypeOf<decltype(RowMember)>::Type;
    static_assert(std::is_same_v<typename MemberTypeOf<decltype(DataMember)>::Type, std::vector<Type>>,
                  "a column holds the type of its row member");

    static constexpr VkiSection section = Section;

    static Type Of(const VkiRow& row) { return row.*RowMember; }
    static std::vector<Type>& Of(VkiRawData& index) { return (index.*SectionMember).*DataMember; }
};

template <auto RowMember, auto DataMember>
using BasicColumn = VkiColumn<BASIC, RowMember, &VkiRawData::basicData, DataMember>;
template <auto RowMember, auto DataMember>
using MappedColumn = VkiColumn<MAPPED, RowMember, &VkiRawData::mappedData, DataMember>;
template <auto RowMember, auto DataMember>
using BarcodeColumn = VkiColumn<BARCODE, RowMember, &VkiRawData::barcodeData, DataMember>;

using FileOffsetColumn = BasicColumn<&VkiRow::fileOffset, &BasicData::fileOffset>;
using InsertionOpsColumn = MappedColumn<&VkiRow::nInsOps, &MappedData::nInsOps>;
using DeletionOpsColumn = MappedColumn<&VkiRow::nDelOps, &MappedData::nDelOps>;

// The columns in file order: the basic section, the mapped section (whose last two columns
// files before the current version lack), then the barcode section. The builder writes and the
// loader reads by this table alone.
using VkiColumns = std::tuple<
    BasicColumn<&VkiRow::rgId, &BasicData::rgId>, BasicColumn<&VkiRow::qStart, &BasicData::qStart>,
    BasicColumn<&VkiRow::qEnd, &BasicData::qEnd>, BasicColumn<&VkiRow::holeNumber, &BasicData::holeNumber>,
    BasicColumn<&VkiRow::readQual, &BasicData::readQual>, BasicColumn<&VkiRow::ctxtFlag, &BasicData::ctxt_flag>,
    FileOffsetColumn, MappedColumn<&VkiRow::tId, &MappedData::tId>, MappedColumn<&VkiRow::tStart, &MappedData::tStart>,
    MappedColumn<&VkiRow::tEnd, &MappedData::tEnd>, MappedColumn<&VkiRow::aStart, &MappedData::aStart>,
    MappedColumn<&VkiRow::aEnd, &MappedData::aEnd>, MappedColumn<&VkiRow::revStrand, &MappedData::revStrand>,
    MappedColumn<&VkiRow::nM, &MappedData::nM>, MappedColumn<&VkiRow::nMM, &MappedData::nMM>,
    MappedColumn<&VkiRow::mapQV, &MappedData::mapQV>, InsertionOpsColumn, DeletionOpsColumn,
    BarcodeColumn<&VkiRow::bcForward, &BarcodeData::bc_forward>,
    BarcodeColumn<&VkiRow::bcReverse, &BarcodeData::bc_reverse>, BarcodeColumn<&VkiRow::bcQual, &BarcodeData::bc_qual>>;

inline constexpr std::size_t kVkiColumnCount = std::tuple_size_v<VkiColumns>;

// Whether a column is one of the two that files before the current version lack.
template <typename Column>
inline constexpr bool kIsIndelColumn =
    std::is_same_v<Column, InsertionOpsColumn> || std::is_same_v<Column, DeletionOpsColumn>;

// Calls visit(Column{}, std::integral_constant<std::size_t, I>{}) for every column of the
// table in file order, I being its place in the table.
template <typename Visit>
constexpr void ForEachVkiColumn(Visit&& visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::tuple_element_t<I, VkiColumns>{}, std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<kVkiColumnCount>{});
}

// The place of a column in the table.
template <typename Column>
constexpr std::size_t VkiColumnIndex()
{
    std::size_t found = kVkiColumnCount;
    ForEachVkiColumn([&]<typename Other>(Other, auto index) {
        if (std::is_same_v<Other, Column>) found = index;
    });
    return found;
}

// The stored bytes of one row of a section, by the table.
constexpr std::uint64_t VkiRowBytes(VkiSection section, bool withIndelColumns)
{
    std::uint64_t bytes = 0;
    ForEachVkiColumn([&]<typename Column>(Column, auto) {
        if (Column::section == section && (withIndelColumns || !kIsIndelColumn<Column>))
            bytes += sizeof(typename Column::Type);
    });
    return bytes;
}

static_assert(VkiRowBytes(BASIC, true) == kVkiBasicRowBytes);
static_assert(VkiRowBytes(MAPPED, false) == kVkiMappedRowBytesWithoutIndels);
static_assert(VkiRowBytes(MAPPED, true) == kVkiMappedRowBytesWithoutIndels + kVkiIndelRowBytes);
static_assert(VkiRowBytes(BARCODE, true) == kVkiBarcodeRowBytes);

// One buffer per column of the table, in its order.
template <typename Columns, template <typename> class Buffer>
struct ColumnBuffersOf;
template <typename... Column, template <typename> class Buffer>
struct ColumnBuffersOf<std::tuple<Column...>, Buffer>
{
    using Type = std::tuple<Buffer<typename Column::Type>...>;
};

}  // namespace Veskor::BAM::internal
