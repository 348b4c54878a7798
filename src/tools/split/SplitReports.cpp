/*
 * Turns summed SplitStatistics into the three report texts and writes any text as a pending
 * output. The JSON and CSV summaries show the same five values, with the means rounded. The
 * ligations table lists every ordered adapter pair, zeros included.
 */
#include "src/tools/split/SplitReports.h"

#include <cmath>
#include <sstream>

#include "core/reports/Report.h"

namespace Veskor::Deconcat {
Utility::PendingOutput WriteReportFile(const std::string& fileName, const std::string& text)
{
    // Create, write and finish happen here; committing the file into place is left to the caller.
    Utility::PendingOutput output = Utility::PendingOutput::Create(fileName);
    output.Write(text);
    output.Finish();
    return output;
}

std::string LigationsCsv(const SplitStatistics& statistics, int32_t adapterCount)
{
    std::ostringstream out;
    out << "adapter_1,adapter_2,ligations\n";
    // With adapterCount 2 the rows come in the order (0,0), (0,1), (1,0), (1,1). Pairs absent from
    // the map print 0, and find is used so the const map is not changed.
    for (int32_t i = 0; i < adapterCount; ++i) {
        for (int32_t j = 0; j < adapterCount; ++j) {
            const auto found = statistics.ligationCounts.find({i, j});
            out << i << ',' << j << ',' << (found == statistics.ligationCounts.end() ? 0 : found->second) << '\n';
        }
    }
    return out.str();
}

std::string SummaryJson(const SplitStatistics& statistics)
{
    Reports::Report report{"tarno_summary", "Tarno Summary Report"};
    report.AddAttribute("reads", "Reads", Reports::ReportValue{statistics.reads});
    report.AddAttribute("s_reads", "Segmented Reads (S-Reads)", Reports::ReportValue{statistics.segments});
    // Rounded, then cast to an int: a mean of 1499.6 reports 1500.
    report.AddAttribute("mean_len_s_reads", "Mean Length of S-Reads",
                        Reports::ReportValue{static_cast<int32_t>(std::round(statistics.MeanSegmentLength()))});
    report.AddAttribute("percent_full_array", "Percentage of Reads with Full Array",
                        Reports::ReportValue{statistics.PercentFullArray()});
    report.AddAttribute("mean_array_size", "Mean Array Size (Concatenation Factor)",
                        Reports::ReportValue{std::round(statistics.MeanArraySize())});
    std::ostringstream out;
    report.Print(out);
    return out.str();
}

std::string SummaryCsv(const SplitStatistics& statistics)
{
    std::ostringstream out;
    // std::round returns a double, but a whole value streams without a fraction, e.g. "1500".
    out << "Input Reads," << statistics.reads << '\n'
        << "Segmented Reads (S-Reads)," << statistics.segments << '\n'
        << "Mean Length of S-Reads," << std::round(statistics.MeanSegmentLength()) << '\n'
        << "Percentage of Reads with Full Array," << statistics.PercentFullArray() << '\n'
        << "Mean Array Size (Concatenation Factor)," << std::round(statistics.MeanArraySize()) << '\n';
    return out.str();
}

}  // namespace Veskor::Deconcat
