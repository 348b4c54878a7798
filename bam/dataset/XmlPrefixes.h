#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "bam/dataset/XmlNamespaces.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM::internal {

// "[vkbam] XML writer ERROR: " and `what`, for the lines that name the element and attribute.
Utility::ErrorText XmlWriterError(std::string_view what);

// Throws `error` as a std::runtime_error.
[[noreturn]] void FailXmlWriting(const Utility::ErrorText& error);

// Declares on `root` every prefix its document uses but has not in scope, taking its namespace
// from `table` (the dataset's), a declaration elsewhere in the document, or the default table;
// and refuses (FailXmlWriting) empty declarations, reserved prefixes, prefixes without a
// namespace and attributes that name one expanded name twice.
void DeclareEveryPrefix(pugi::xml_node root, const XmlNamespaceTable& table);

}  // namespace Veskor::BAM::internal
