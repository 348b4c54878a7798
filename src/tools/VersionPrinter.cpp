/*
 * Builds and prints the version block: the given name with the program's version, then one aligned
 * line per component, its own and the libraries', with boost's version turned from the macro's
 * underscore form into dots.
 */
#include "src/tools/VersionPrinter.h"

#include <htslib/hts.h>
#include <zlib.h>

#include <iomanip>
#include <iostream>
#include <sstream>

#include <boost/version.hpp>

#include "core/utility/CoreVersion.h"
#include "src/tools/ToolVersion.h"

namespace Veskor::Deconcat {

namespace {

std::string BoostVersion()
{
    std::string version = BOOST_LIB_VERSION;
    // Only the first underscore changes: "1_83" gives "1.83"; any later underscore would stay.
    if (const auto underscore = version.find('_'); underscore != std::string::npos) {
        version[underscore] = '.';
    }
    return version;
}

}  // namespace

std::string ToolVersionText(const std::string& name)
{
    std::ostringstream out;
    out << name << ' ' << ToolVersion().version << "\n\nUsing:\n";
    const std::pair<const char*, std::string> components[] = {
        {"tarno", FormattedVersion()}, {"vkbam", BAM::FormattedVersion()}, {"vkcore", CoreFormattedVersion()},
        {"boost", BoostVersion()},     {"htslib", hts_version()},          {"zlib", zlibVersion()},
    };
    // std::left with setw(8) pads each name to eight columns, so "boost" becomes "boost   " and
    // the colons line up.
    for (const auto& [component, version] : components)
        out << "  " << std::left << std::setw(8) << component << " : " << version << '\n';
    return out.str();
}

void PrintToolVersion(const CLI_v2::MultiToolInterface& interface) { std::cout << ToolVersionText(interface.Name()); }

void PrintToolVersion(const CLI_v2::Interface& interface) { std::cout << ToolVersionText(interface.Name()); }

}  // namespace Veskor::Deconcat
