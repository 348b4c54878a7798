#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bam/dataset/XmlNamespaces.h"

namespace Veskor::BAM::internal {

// An element's qualified name, split once into prefix and local name at the first ':' that is
// not the first character. Verbatim labels come from documents and are written back as read.
class ElementLabel
{
public:
    explicit ElementLabel(std::string text = {}, bool verbatim = false);

    const std::string& Text() const { return text_; }
    std::string_view Prefix() const { return std::string_view{text_}.substr(0, prefixLength_); }
    std::string_view LocalName() const { return std::string_view{text_}.substr(localOffset_, localLength_); }
    bool IsVerbatim() const { return verbatim_; }

private:
    std::string text_;
    std::size_t prefixLength_ = 0;
    std::size_t localOffset_ = 0;
    std::size_t localLength_ = 0;
    bool verbatim_ = false;
};

// Selects the constructors of elements made for document nodes: verbatim label, no default
// attributes.
struct FromDocument
{};

// One XML element: schema, label, text, attributes (ordered by name) and children. Children are
// shared: a copy shares the source's children, so sub-trees can belong to several parents.
class DataSetElement
{
public:
    using Attributes_t = std::map<std::string, std::string>;
    using Children_t = std::vector<std::shared_ptr<DataSetElement>>;

    DataSetElement(std::string label, XsdType xsd);
    DataSetElement(std::string label, FromDocument, XsdType xsd);

    DataSetElement(const DataSetElement&) = default;
    DataSetElement& operator=(const DataSetElement&) = default;
    // Releases sub-trees without recursion, so a deep tree cannot exhaust the stack.
    virtual ~DataSetElement();

    const std::string& Label() const { return label_.Text(); }
    std::string_view LocalName() const { return label_.LocalName(); }
    std::string_view Prefix() const { return label_.Prefix(); }
    bool IsVerbatim() const { return label_.IsVerbatim(); }
    void SetLabel(ElementLabel label) { label_ = std::move(label); }

    XsdType Xsd() const { return xsd_; }

    const std::string& Text() const { return text_; }
    std::string& Text() { return text_; }
    void Text(std::string text) { text_ = std::move(text); }

    const Attributes_t& Attributes() const { return attributes_; }
    Attributes_t& Attributes() { return attributes_; }
    // The value of an attribute, or a shared empty text when it is absent.
    const std::string& Attribute(const std::string& name) const;

    const Children_t& Children() const { return children_; }
    Children_t& Children() { return children_; }
    std::size_t NumChildren() const { return children_.size(); }

    // Index of the first child whose local name or whole label equals `name`; -1 when none.
    int32_t IndexOf(std::string_view name) const;

    // The child at `index` as a T. Throws std::out_of_range past the end, std::runtime_error
    // for an empty child pointer, std::bad_cast for a child of another class.
    template <typename T>
    T& Child(std::size_t index)
    {
        return dynamic_cast<T&>(CheckedChild(index));
    }
    template <typename T>
    const T& Child(std::size_t index) const
    {
        return dynamic_cast<const T&>(CheckedChild(index));
    }

    // Appends a new shared copy of `element` (sharing its children) as the last child.
    template <typename T>
    void AddChild(const T& element)
    {
        children_.push_back(std::make_shared<T>(element));
    }

private:
    DataSetElement& CheckedChild(std::size_t index) const;

    XsdType xsd_;
    ElementLabel label_;
    std::string text_;
    Attributes_t attributes_;
    Children_t children_;
};

}  // namespace Veskor::BAM::internal
