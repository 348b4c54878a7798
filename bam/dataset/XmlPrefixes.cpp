/*
 * Makes a built XML tree namespace-complete before it is saved. PrefixDeclarer first gathers every
 * "xmlns:" declaration in the document. It then walks elements depth first with an explicit frame
 * stack, adding each element's own declarations to a scope vector and cutting that vector back to
 * the frame's mark once the element's children are done. Each element prefix and each attribute
 * prefix is resolved against that scope. A prefix with no binding gets a declaration appended to
 * the root, taken from the dataset table, the gathered declarations or the default table, in that
 * order. Every refusal goes out through FailXmlWriting as a std::runtime_error.
 */
#include "bam/dataset/XmlPrefixes.h"

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "bam/header/BamErrors.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM::internal {
namespace {

// Namespaces in XML binds the "xml" prefix to this URI without any declaration.
constexpr const char* XmlPrefixUri = "http://www.w3.org/XML/1998/namespace";

// Returns an empty view for an unprefixed name; "a:b:c" gives "a".
std::string_view PrefixOf(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

// Skips text, comment and other non-element siblings. It returns a null node when none is left.
pugi::xml_node NextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

// Walks the document in order, keeping the declarations in scope at each element.
class PrefixDeclarer
{
public:
    PrefixDeclarer(pugi::xml_node root, const XmlNamespaceTable& table) : root_{root}, table_{table} {}

    // CollectDeclarations must run before Enter(root_), because Resolve may append declarations to
    // the root during the walk and those must not be counted as the document's own.
    void Run()
    {
        CollectDeclarations();
        Enter(root_);
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (!top.next) {
                // Cutting the scope back to the mark drops the declarations of the element whose
                // children are all done, so they do not leak to its following siblings.
                scope_.resize(top.mark);
                stack_.pop_back();
                continue;
            }
            const pugi::xml_node node = top.next;
            // `top` refers into `stack_`, and Enter pushes onto `stack_`, which may reallocate.
            // The frame is therefore advanced before Enter and is not used after it.
            top.next = NextElement(node.next_sibling());
            Enter(node);
        }
    }

private:
    using Declarations = std::map<std::string, std::string, std::less<>>;

    struct Frame
    {
        // Next element child still to enter; null once all children have been entered.
        pugi::xml_node next;
        // Size of `scope_` before this element's own declarations were added.
        std::size_t mark;
    };

    // Every declaration anywhere in the document, the first met of each prefix.
    void CollectDeclarations()
    {
        // Children are pushed in order and popped from the back, so siblings are visited last to
        // first. Because emplace keeps the first entry for each prefix, "first met" follows that
        // order.
        std::vector<pugi::xml_node> pending{root_};
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            for (const auto& attribute : node.attributes()) {
                const std::string_view name = attribute.name();
                // substr(6) removes "xmlns:", so "xmlns:p" records prefix "p".
                if (name.starts_with("xmlns:")) declaredAnywhere_.emplace(name.substr(6), attribute.value());
            }
            for (pugi::xml_node child = NextElement(node.first_child()); child;
                 child = NextElement(child.next_sibling())) {
                pending.push_back(child);
            }
        }
    }

    void Enter(pugi::xml_node node)
    {
        const std::string element = node.name();
        // The mark is taken before OpenScope, so popping this frame removes exactly the
        // declarations this element adds.
        stack_.push_back({NextElement(node.first_child()), scope_.size()});
        OpenScope(node, element);
        // The element's URI is not needed here. The call only makes sure its prefix is bound,
        // adding a root declaration when it is not.
        Resolve(PrefixOf(element), element);
        CheckAttributeNames(node, element);
    }

    // Takes the element's own declarations into scope.
    void OpenScope(pugi::xml_node node, const std::string& element)
    {
        for (const auto& attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            if (!name.starts_with("xmlns:")) continue;
            const std::string_view prefix = name.substr(6);
            // A prefixed declaration with an empty value cannot be written, so it is refused.
            if (*attribute.value() == '\0') {
                FailXmlWriting(
                    XmlWriterError("empty namespace declaration:").Name("element", element).Name("attribute", name));
            }
            // "xmlns" can never be declared, and "xml" may be declared only with its fixed URI.
            if (prefix == "xmlns" || (prefix == "xml" && attribute.value() != std::string_view{XmlPrefixUri})) {
                FailXmlWriting(
                    XmlWriterError("reserved prefix declared:").Name("element", element).Name("attribute", name));
            }
            // Declarations are added in order, and Resolve searches from the back, so an inner
            // declaration hides an outer one with the same prefix.
            scope_.emplace_back(prefix, attribute.value());
        }
    }

    void CheckAttributeNames(pugi::xml_node node, const std::string& element)
    {
        // Attributes are compared by (namespace URI, local name), so "a:x" and "b:x" collide when
        // "a" and "b" are bound to the same URI. An unprefixed "x" has an empty URI and does not
        // collide with them.
        std::set<std::pair<std::string, std::string>> expanded;
        for (const auto& attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            // Namespace declarations are not attributes for this check.
            if (name == "xmlns" || name.starts_with("xmlns:")) continue;
            const std::string_view prefix = PrefixOf(name);
            const std::string_view local = prefix.empty() ? name : name.substr(prefix.size() + 1);
            if (!expanded.emplace(Resolve(prefix, element), std::string{local}).second) {
                FailXmlWriting(XmlWriterError("attribute written twice under one namespace:")
                                   .Name("element", element)
                                   .Name("attribute", name));
            }
        }
    }

    // The namespace of a prefix used at `element`, declared on the root when not in scope.
    std::string Resolve(std::string_view prefix, const std::string& element)
    {
        // Unprefixed names get no namespace here, because the default namespace does not apply to
        // this check.
        if (prefix.empty()) return {};
        if (prefix == "xml") return XmlPrefixUri;
        if (prefix == "xmlns") FailXmlWriting(XmlWriterError("reserved prefix xmlns used:").Name("element", element));
        // The innermost declaration in scope wins.
        for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
            if (it->first == prefix) return it->second;
        }
        // A prefix declared on the root earlier in this walk is not in `scope_`, so this map stops
        // it from being appended a second time.
        if (const auto added = addedAtRoot_.find(prefix); added != addedAtRoot_.end()) {
            return added->second;
        }
        std::string uri = UriOfPrefix(prefix);
        if (uri.empty()) {
            FailXmlWriting(XmlWriterError("namespace prefix without a namespace: " + Utility::EscapedText(prefix))
                               .Name("element", element));
        }
        // The declaration goes on the root, so every later use of the prefix anywhere in the
        // document is covered.
        root_.append_attribute(("xmlns:" + std::string{prefix}).c_str()) = uri.c_str();
        addedAtRoot_.emplace(prefix, uri);
        return uri;
    }

    std::string UriOfPrefix(std::string_view prefix) const
    {
        // The table is searched in XsdType order, and the first entry with this prefix and a
        // non-empty URI is used. Entries with empty URIs, such as NONE, are passed over.
        for (const auto& [xsd, entry] : table_) {
            if (entry.prefix == prefix && !entry.uri.empty()) return entry.uri;
        }
        if (const auto found = declaredAnywhere_.find(prefix); found != declaredAnywhere_.end()) {
            return found->second;
        }
        // A fresh default table is built for each call that gets this far.
        for (const auto& [xsd, entry] : DefaultXmlNamespaceTable()) {
            if (entry.prefix == prefix && !entry.uri.empty()) return entry.uri;
        }
        return {};
    }

    pugi::xml_node root_;
    const XmlNamespaceTable& table_;
    // Prefix to URI for every declaration in the document, filled once before the walk.
    Declarations declaredAnywhere_;
    // Declarations this walk has appended to the root.
    Declarations addedAtRoot_;
    // Declarations in scope at the current element, outermost first.
    std::vector<std::pair<std::string, std::string>> scope_;
    // One frame per open element on the path from the root.
    std::vector<Frame> stack_;
};

}  // namespace

Utility::ErrorText XmlWriterError(std::string_view what) { return Utility::ErrorText{BamErrors::XmlWriter, what}; }

void FailXmlWriting(const Utility::ErrorText& error) { throw std::runtime_error{error}; }

// The declarer keeps a reference to `table` and the root node only for the duration of this call.
void DeclareEveryPrefix(pugi::xml_node root, const XmlNamespaceTable& table) { PrefixDeclarer{root, table}.Run(); }

}  // namespace Veskor::BAM::internal
