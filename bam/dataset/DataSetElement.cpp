/*
 * Implements element labels, lookup of children by name or index, and a destructor that frees deep
 * trees without recursion. Labels are split once at construction, so Prefix and LocalName are
 * views into the stored text.
 */
#include "bam/dataset/DataSetElement.h"

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM::internal {

ElementLabel::ElementLabel(std::string text, bool verbatim) : text_{std::move(text)}, verbatim_{verbatim}
{
    const auto colon = text_.find(':');
    // A colon at position 0 does not start a prefix. Only the first colon splits. Examples:
    // "vkbase:ExternalResources" gives prefix "vkbase" and local name "ExternalResources"; ":x"
    // gives no prefix and local name ":x"; "a:b:c" gives prefix "a" and local name "b:c".
    if (colon != std::string::npos && colon >= 1) {
        prefixLength_ = colon;
        localOffset_ = colon + 1;
        localLength_ = text_.size() - colon - 1;
    } else {
        localLength_ = text_.size();
    }
}

DataSetElement::DataSetElement(std::string label, XsdType xsd) : xsd_{xsd}, label_{std::move(label), false} {}

DataSetElement::DataSetElement(std::string label, FromDocument, XsdType xsd) : xsd_{xsd}, label_{std::move(label), true}
{}

DataSetElement::~DataSetElement()
{
    // Children held only here are emptied before they go, so each destructor sees no
    // children and the walk stays flat however deep the tree is.
    Children_t pending = std::move(children_);
    while (!pending.empty()) {
        std::shared_ptr<DataSetElement> child = std::move(pending.back());
        pending.pop_back();
        // A child still owned by another parent (use_count above 1) is only released here, and its
        // sub-tree stays with that owner. A sole-owned child is destroyed at the end of the
        // iteration, with its children already moved out.
        if (child && child.use_count() == 1) {
            for (auto& grandChild : child->children_) pending.push_back(std::move(grandChild));
            child->children_.clear();
        }
    }
}

const std::string& DataSetElement::Attribute(const std::string& name) const
{
    // This static object lets the method return a reference for an absent attribute.
    static const std::string empty;
    const auto found = attributes_.find(name);
    return found == attributes_.end() ? empty : found->second;
}

int32_t DataSetElement::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const auto& child = children_[i];
        // Matching the whole label as well lets callers search by a prefixed name. Null children
        // are skipped.
        if (child && (child->LocalName() == name || child->Label() == name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

DataSetElement& DataSetElement::CheckedChild(std::size_t index) const
{
    // at() throws std::out_of_range past the end before the null check is reached.
    const auto& child = children_.at(index);
    if (!child) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::DataSetElement, "cannot access null child at index " + std::to_string(index) +
                                                              " in element: " + Utility::EscapedText(Label())}};
    }
    return *child;
}

}  // namespace Veskor::BAM::internal
