#pragma once

#include <string>

#include <pugixml.hpp>

#include "bam/dataset/XmlNamespaces.h"

namespace Veskor::BAM::internal {

// Throws std::runtime_error with "[vkbam] XML writer ERROR: " and `message`.
[[noreturn]] void FailXmlWriting(const std::string& message);

// Declares on `root` every prefix its document uses but has not in scope, taking its namespace
// from `table` (the dataset's), a declaration elsewhere in the document, or the default table;
// and refuses (FailXmlWriting) empty declarations, reserved prefixes, prefixes without a
// namespace and attributes that name one expanded name twice.
void DeclareEveryPrefix(pugi::xml_node root, const XmlNamespaceTable& table);

}  // namespace Veskor::BAM::internal
