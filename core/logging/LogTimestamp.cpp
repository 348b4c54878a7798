/*
 * Formats a log timestamp as a UTC date and time with millisecond precision.
 */
#include "core/logging/LogTimestamp.h"

#include <ctime>

namespace Veskor::Logging {

void WriteLogTimestamp(std::ostream& out, std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
    if (wholeSeconds > sinceEpoch) wholeSeconds -= seconds{1};  // before 1970: floor, not truncate
    // duration_cast truncates toward zero, and the floor step keeps the remainder between 0 and
    // 999 ms: half a second before the epoch becomes -1 s and 500 ms.
    const auto millis = duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count();

    const std::time_t time = static_cast<std::time_t>(wholeSeconds.count());
    std::tm utc{};
    // gmtime_r fills the caller's `utc`, not shared static storage.
    gmtime_r(&time, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof(text), "%Y%m%d %T.", &utc);
    // The milliseconds are zero-padded, so 7 ms is written as 007.
    const char digits[] = {static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                           static_cast<char>('0' + millis % 10)};
    out.write(text, static_cast<std::streamsize>(length));
    out.write(digits, 3);
}

}  // namespace Veskor::Logging
