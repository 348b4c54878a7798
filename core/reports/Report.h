#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/reports/ReportValue.h"

namespace Veskor::Reports {

// One named scalar of a report.
struct Attribute
{
    Attribute(std::string id, std::string name, ReportValue value)
        : id{std::move(id)}
        , name{std::move(name)}
        , value{std::move(value)}
    {}

    std::string id;
    std::string name;  // human-readable label
    ReportValue value;
};

// One column of a table, one value per row.
struct Column
{
    std::string id;
    std::string header;
    std::vector<ReportValue> values;
};

struct Table
{
    std::string id;
    std::string title;
    std::vector<Column> columns;
};

// The table as a JSON object; `idPrefix` goes in front of the table's and each column's id.
nlohmann::json TableToJson(const Table& table, const std::string& idPrefix);

// A machine-readable run report, written as one JSON document.
class Report
{
public:
    // A report with a fresh random version-4 UUID.
    Report(std::string id, std::string title);

    // Appends an attribute, built in place.
    void AddAttribute(std::string id, std::string name, ReportValue value);

    void AddTable(Table table);

    // The whole report as JSON (keys sorted, ids as given).
    nlohmann::json ToJson() const;

    // Writes ToJson() with 4-blank indentation, UTF-8 unescaped, no final newline.
    // Throws nlohmann::json::type_error for text that is not valid UTF-8; stream errors
    // are left to the caller.
    void Print(std::ostream& out) const;

    std::string id;
    std::string title;
    std::string uuid;
    std::vector<std::string> datasetUuids;
    std::vector<Attribute> attributes;  // in the order added
    std::vector<Table> tables;          // in the order added
};

}  // namespace Veskor::Reports
