/*
 * Formats a nanosecond duration and a base count as short text for messages: FormatDuration splits
 * the time into units and keeps only the coarsest nonzero ones, and FormatBaseCount scales a count
 * to one decimal in the largest unit it reaches.
 */
#include "core/utility/TimeUtils.h"

#include <iomanip>
#include <sstream>

namespace Veskor::Utility {

std::string FormatDuration(int64_t t)
{
    // Zero or negative durations give an empty string.
    if (t <= 0) return {};

    // Each constant counts nanoseconds, so `t` is in nanoseconds.
    constexpr int64_t Micro = 1000;
    constexpr int64_t Milli = 1000 * Micro;
    constexpr int64_t Second = 1000 * Milli;
    constexpr int64_t Minute = 60 * Second;
    constexpr int64_t Hour = 60 * Minute;
    constexpr int64_t Day = 24 * Hour;

    const int64_t days = t / Day;
    const int64_t hours = (t / Hour) % 24;
    const int64_t minutes = (t / Minute) % 60;
    const int64_t seconds = (t / Second) % 60;
    const int64_t millis = (t / Milli) % 1000;
    const int64_t micros = (t / Micro) % 1000;
    const int64_t nanos = t % 1000;

    // A unit is shown only while the unit two steps coarser is zero, so the text
    // keeps about two significant units.
    std::string text;
    const auto add = [&text](int64_t value, const char* unit) {
        text += std::to_string(value);
        text += unit;
    };
    // For 3,723,000,000,000 ns the hours are 1, minutes 2 and seconds 3; the seconds are dropped
    // because the hours are nonzero, giving "1h 2m " with its trailing space.
    if (days > 0) add(days, "d ");
    if (hours != 0) add(hours, "h ");
    if (minutes != 0 && days == 0) add(minutes, "m ");
    if (seconds != 0 && hours == 0) add(seconds, "s ");
    if (millis != 0 && minutes == 0) add(millis, "ms ");
    if (micros != 0 && seconds == 0) add(micros, "us ");
    if (nanos != 0 && millis == 0) add(nanos, "ns ");
    return text;
}

std::string FormatBaseCount(int64_t bases)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    const auto value = static_cast<double>(bases);
    // 1,234,567 takes the MBases branch and prints "1.2 MBases"; counts below 1000, negatives
    // included, print as whole numbers.
    if (bases > 999'999'999'999)
        out << value / 1e12 << " TBases";
    else if (bases > 999'999'999)
        out << value / 1e9 << " GBases";
    else if (bases > 999'999)
        out << value / 1e6 << " MBases";
    else if (bases < 1000)
        out << bases << " Bases";
    else
        out << value / 1e3 << " KBases";
    return out.str();
}

}  // namespace Veskor::Utility
