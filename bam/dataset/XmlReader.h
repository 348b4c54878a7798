#pragma once

#include <cstddef>
#include <istream>
#include <memory>

#include <pugixml.hpp>

#include "bam/dataset/DataSetBase.h"

namespace Veskor::BAM {

// Reads a dataset XML document into a dataset root that owns its element tree. Element names
// are kept as written (verbatim labels); the class of each element follows its local name. No
// entity is expanded and no external file is read: the parser does no DTD processing.
class XmlReader
{
public:
    // Element levels a document may nest, the root included; deeper documents are refused.
    static constexpr std::size_t MaxDepth = 10'000;

    // The dataset of the whole remaining stream; an adapter set is read as a dataset of no
    // particular kind. Throws std::runtime_error for an unreadable or malformed document, a
    // document without root element, a root that is neither one of the eleven dataset kinds nor
    // an adapter set, a malformed "xmlns" attribute on the root, or too deep nesting.
    static std::unique_ptr<DataSetBase> FromStream(std::istream& in);

    // Converts `node` and its subtree and appends it, complete, to `parent`. Unnamed nodes
    // (text, CDATA) are skipped.
    static void FromXml(const pugi::xml_node& node, internal::DataSetElement& parent);

    // A new element of the class for the node's local name, label not yet set.
    static std::shared_ptr<internal::DataSetElement> MakeElement(const pugi::xml_node& node);
};

}  // namespace Veskor::BAM
