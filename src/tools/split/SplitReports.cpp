#include "src/tools/split/SplitReports.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/reports/Report.h"

namespace Veskor::Deconcat {

namespace {

void WriteText(const std::string& fileName, const std::string& text)
{
    errno = 0;
    std::ofstream out{fileName, std::ios::binary | std::ios::trunc};
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
        const int error = errno;
        std::ostringstream message;
        message << "[vkcore] output file ERROR: could not write file:\n  file: " << fileName;
        if (error != 0) message << "\n  reason: " << std::strerror(error);
        throw std::runtime_error{message.str()};
    }
}

}  // namespace

void WriteTextFile(const std::string& fileName, const std::string& text) { WriteText(fileName, text); }

Utility::PendingOutput WriteReportFile(const std::string& fileName, const std::string& text)
{
    Utility::PendingOutput output = Utility::PendingOutput::Create(fileName);
    output.Write(text);
    output.Finish();
    return output;
}

void SplitSummary::Merge(const SplitStatistics& s)
{
    inputReads += s.numReads;
    segmentReads += s.numSegments;
    fullArrayReads += s.numFullArrays;
    for (const auto& [pair, count] : s.ligationCounts) ligationCounts[pair] += count;
    totalSegmentLength += s.segmentLengthSum;
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    meanSegmentLength = static_cast<double>(totalSegmentLength) / (static_cast<double>(s.segmentLengthCount) + epsilon);
    meanArraySize = static_cast<double>(s.arraySizeSum) / (static_cast<double>(s.arraySizeCount) + epsilon);
}

double SplitSummary::PercentFullArray() const
{
    if (inputReads == 0) return 0.0;
    return std::round(fullArrayReads * 100.0 / inputReads);
}

std::string SplitSummary::LigationsCsv() const
{
    std::ostringstream out;
    out << "adapter_1,adapter_2,ligations\n";
    for (int32_t i = 0; i < adapterCount; ++i) {
        for (int32_t j = 0; j < adapterCount; ++j) {
            const auto found = ligationCounts.find({i, j});
            out << i << ',' << j << ',' << (found == ligationCounts.end() ? 0 : found->second) << '\n';
        }
    }
    return out.str();
}

std::string SplitSummary::JsonReport() const
{
    Reports::Report report{"tarno_summary", "Tarno Summary Report"};
    report.AddAttribute("reads", "Reads", Reports::ReportValue{inputReads});
    report.AddAttribute("s_reads", "Segmented Reads (S-Reads)", Reports::ReportValue{segmentReads});
    report.AddAttribute("mean_len_s_reads", "Mean Length of S-Reads",
                        Reports::ReportValue{static_cast<int32_t>(std::round(meanSegmentLength))});
    report.AddAttribute("percent_full_array", "Percentage of Reads with Full Array",
                        Reports::ReportValue{PercentFullArray()});
    report.AddAttribute("mean_array_size", "Mean Array Size (Concatenation Factor)",
                        Reports::ReportValue{std::round(meanArraySize)});
    std::ostringstream out;
    report.Print(out);
    return out.str();
}

std::string SplitSummary::SummaryCsv() const
{
    std::ostringstream out;
    out << "Input Reads," << inputReads << '\n'
        << "Segmented Reads (S-Reads)," << segmentReads << '\n'
        << "Mean Length of S-Reads," << std::round(meanSegmentLength) << '\n'
        << "Percentage of Reads with Full Array," << PercentFullArray() << '\n'
        << "Mean Array Size (Concatenation Factor)," << std::round(meanArraySize) << '\n';
    return out.str();
}

}  // namespace Veskor::Deconcat
