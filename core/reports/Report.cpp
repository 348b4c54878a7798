/*
 * Turns a report into one JSON document. Attributes, tables and columns become arrays of objects,
 * and each scalar goes through ReportValueToJson. ToJson fills a fixed set of top-level keys, and
 * Print dumps the result. nlohmann::json's default object keeps its keys sorted, so the output
 * order is alphabetical whatever the insertion order.
 */
#include "core/reports/Report.h"

#include "core/utility/CoreVersion.h"
#include "core/utility/Uuid.h"

namespace Veskor::Reports {
namespace {

constexpr char ReportLayoutVersion[] = "1.0.1";

nlohmann::json ValuesToJson(const std::vector<ReportValue>& values)
{
    auto array = nlohmann::json::array();
    for (const ReportValue& value : values) array.push_back(ReportValueToJson(value));
    return array;
}

}  // namespace

// Each column's id and the table's id get the same prefix, so the ids within one table stay
// consistent.
nlohmann::json TableToJson(const Table& table, const std::string& idPrefix)
{
    auto columns = nlohmann::json::array();
    for (const Column& column : table.columns) {
        columns.push_back(
            {{"header", column.header}, {"id", idPrefix + column.id}, {"values", ValuesToJson(column.values)}});
    }
    return {{"columns", std::move(columns)}, {"id", idPrefix + table.id}, {"title", table.title}};
}

// A UUID is generated at construction, so two reports never share one, even with equal ids.
Report::Report(std::string id, std::string title)
    : id{std::move(id)}
    , title{std::move(title)}
    , uuid{Utility::GenerateUuid()}
{}

void Report::AddAttribute(std::string attributeId, std::string name, ReportValue value)
{
    // Built in place from the three moved arguments.
    attributes.emplace_back(std::move(attributeId), std::move(name), std::move(value));
}

void Report::AddTable(Table table) { tables.push_back(std::move(table)); }

nlohmann::json Report::ToJson() const
{
    const std::string idPrefix;
    auto attributeArray = nlohmann::json::array();
    for (const Attribute& attribute : attributes) {
        attributeArray.push_back(
            {{"id", idPrefix + attribute.id}, {"name", attribute.name}, {"value", ReportValueToJson(attribute.value)}});
    }
    auto tableArray = nlohmann::json::array();
    for (const Table& table : tables) tableArray.push_back(TableToJson(table, idPrefix));

    nlohmann::json json = nlohmann::json::object();
    json["_comment"] = "Created by vkcore v" + CoreVersionNumber();
    json["attributes"] = std::move(attributeArray);
    json["dataset_uuids"] = datasetUuids;
    json["id"] = id;
    // A report holds no plots, so this key is always an empty array.
    json["plotGroups"] = nlohmann::json::array();
    json["tables"] = std::move(tableArray);
    json["title"] = title;
    json["uuid"] = uuid;
    json["version"] = ReportLayoutVersion;
    return json;
}

void Report::Print(std::ostream& out) const
{
    // The text is built completely before any of it reaches `out`. If strict UTF-8 checking
    // throws, `out` receives nothing. Passing false for ensure_ascii leaves non-ASCII text as raw
    // UTF-8.
    const std::string text = ToJson().dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    out << text;
}

}  // namespace Veskor::Reports
