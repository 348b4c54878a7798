/*
 * Turns a dataset element tree into an XML document and saves it. DocumentBuilder appends the
 * root, then writes the children depth first with an explicit stack. It checks every name and text
 * with the XmlText tests, passes ResourceId attributes through an optional rewrite function, puts
 * CollectionMetadata children in a fixed order, and records which prefix each schema used. Once
 * the tree is done, it prepends the XML declaration, adds the namespace and schema-location
 * attributes the root lacks, and hands the root to DeclareEveryPrefix. The two ToStream overloads
 * differ only in how they rewrite ResourceIds. ToPendingFile builds the whole text in memory
 * before opening the file, and ToFile then commits the result.
 */
#include "bam/dataset/XmlWriter.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "bam/dataset/DataSetFileException.h"
#include "bam/dataset/ElementTables.h"
#include "bam/dataset/ResourceNames.h"
#include "bam/dataset/XmlPrefixes.h"
#include "bam/dataset/XmlText.h"
#include "bam/header/FileUtils.h"
#include "core/runfiles/OutputFile.h"

namespace Veskor::BAM {
namespace {

using internal::DataSetElement;
using ResourceIdRewrite = std::function<std::string(const std::string&)>;

constexpr const char* XmlSchemaInstanceUri = "http://www.w3.org/2001/XMLSchema-instance";
using internal::FailXmlWriting;
using internal::XmlWriterError;

const std::vector<std::string_view>& CollectionMetadataOrder()
{
    // Static, built on first use. Children whose names are in this list are written first, in this
    // order.
    static const std::vector<std::string_view> order{
        "MultiJobId", "ConsensusReadSetRef", "InstCtrlVer",       "SigProcVer",         "RunDetails",       "Movie",
        "WellSample", "Automation",          "CollectionNumber",  "CellIndex",          "SetNumber",        "CellPac",
        "ControlKit", "TemplatePrepKit",     "BindingKit",        "SequencingKitPlate", "WashKitPlate",     "Primary",
        "PPAConfig",  "Secondary",           "UserDefinedFields", "ExpirationData",     "ComponentVersions"};
    return order;
}

bool IsCollectionMetadata(const DataSetElement& element)
{
    // A substring test, so a prefixed label such as "p:CollectionMetadata" matches too.
    return element.Label().find("CollectionMetadata") != std::string::npos;
}

// Builds the pugixml document of one dataset, checking as it goes that XML can carry it.
class DocumentBuilder
{
public:
    DocumentBuilder(const DataSetBase& dataset, ResourceIdRewrite rewrite)
        : dataset_{dataset}
        , rewrite_{std::move(rewrite)}
    {}

    void Build(pugi::xml_document& document)
    {
        const std::string rootName = XmlWriter::QualifiedName(dataset_, dataset_.Namespaces());
        // QualifiedName returns the stored label for verbatim elements, which may be empty.
        if (rootName.empty()) FailXmlWriting(XmlWriterError("could not convert dataset node to XML"));
        CheckName(rootName, rootName);
        pugi::xml_node root = document.append_child(rootName.c_str());
        SetText(root, dataset_, rootName);
        // `false`: the root's own ResourceId, if it has one, is never rewritten.
        WriteAttributes(root, dataset_, rootName, false);

        const auto colon = rootName.find(':');
        // `colon >= 1` keeps a leading ':' from counting as a prefix. Example: "p:SubreadSet"
        // records "p" for the dataset's schema.
        used_[dataset_.Xsd()] = (colon != std::string::npos && colon >= 1) ? rootName.substr(0, colon) : "";
        // IndexOf gives a negative value when no child has that name.
        if (dataset_.Metadata().IndexOf("Collections") >= 0) {
            used_[XsdType::COLLECTION_METADATA] = "vkmeta";
        }
        WriteChildren(root);

        // The declaration is prepended after the tree is built, so it still ends up as the
        // document's first node.
        pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "utf-8";

        const auto& table = dataset_.Namespaces();
        // table.at throws std::out_of_range when the default namespace has no entry in the table.
        const std::string& defaultUri = table.at(dataset_.DefaultNamespace()).uri;
        // AddMissingAttribute keeps any value the root already carries, such as one read from the
        // document.
        AddMissingAttribute(root, "xmlns", defaultUri);
        AddMissingAttribute(root, "xmlns:xsi", XmlSchemaInstanceUri);
        AddMissingAttribute(root, "xsi:schemaLocation", defaultUri);
        for (const auto& [xsd, prefix] : used_) {
            // Schema NONE and unprefixed schemas get no declaration here.
            if (xsd == XsdType::NONE || prefix.empty()) continue;
            AddMissingAttribute(root, "xmlns:" + prefix, table.at(xsd).uri);
        }
        // Runs last, so the declarations added above are already in scope when it checks every
        // prefix.
        internal::DeclareEveryPrefix(root, table);
    }

private:
    struct Item
    {
        const DataSetElement* element;
        pugi::xml_node parent;
        // Set for a CollectionMetadata element whose children are written in the fixed order.
        bool collectionRule;
    };

    static void AddMissingAttribute(pugi::xml_node node, const std::string& name, const std::string& value)
    {
        // Appends the attribute only when the node has none of that name.
        if (!node.attribute(name.c_str())) node.append_attribute(name.c_str()) = value.c_str();
    }

    static void CheckName(const std::string& name, const std::string& element, const std::string& attribute = {})
    {
        if (internal::IsQualifiedXmlName(name)) return;
        // An attribute failure names both the element and the attribute.
        FailAt("not a name XML can carry:", element, attribute);
    }

    static void CheckText(const std::string& text, const std::string& element, const std::string& attribute = {})
    {
        if (internal::IsXmlText(text)) return;
        FailAt("text XML cannot carry (control character or invalid UTF-8):", element, attribute);
    }

    // The attribute line only for an attribute.
    [[noreturn]] static void FailAt(std::string_view what, const std::string& element, const std::string& attribute)
    {
        Utility::ErrorText error = XmlWriterError(what);
        error.Name("element", element);
        if (!attribute.empty()) error.Name("attribute", attribute);
        FailXmlWriting(error);
    }

    static void SetText(pugi::xml_node node, const DataSetElement& element, const std::string& name)
    {
        // Empty text writes no text node.
        if (element.Text().empty()) return;
        CheckText(element.Text(), name);
        node.append_child(pugi::node_pcdata).set_value(element.Text().c_str());
    }

    void WriteAttributes(pugi::xml_node node, const DataSetElement& element, const std::string& name,
                         bool rewriteResourceIds)
    {
        for (const auto& [attribute, value] : element.Attributes()) {
            // Attributes with an empty name are left out without an error.
            if (attribute.empty()) continue;
            if (attribute != "xmlns") CheckName(attribute, name, attribute);
            // Only ResourceId attributes are rewritten, and only below the root when a rewrite
            // function was given.
            const bool rewrite = rewriteResourceIds && rewrite_ && attribute == "ResourceId";
            const std::string written = rewrite ? rewrite_(value) : value;
            // The rewritten value is the one checked, because that is the text that gets written.
            CheckText(written, name, attribute);
            node.append_attribute(attribute.c_str()) = written.c_str();
        }
    }

    void RecordPrefix(XsdType xsd, const std::string& name)
    {
        const auto colon = name.find(':');
        // `colon < 1` skips both unprefixed names and names that start with ':'.
        if (colon == std::string::npos || colon < 1) return;
        // Names containing this text leave the recorded prefix for their schema unchanged.
        if (name.find("vkmeta:AutomationParameter") != std::string::npos) return;
        // A later element of the same schema overwrites an earlier one, so the last prefix written
        // is the one recorded.
        used_[xsd] = name.substr(0, colon);
    }

    // Children named in the collection-metadata order first, in that order, then the others in
    // stored order; of several children with one label only the first.
    static std::vector<const DataSetElement*> CollectionChildren(const DataSetElement& element)
    {
        std::vector<const DataSetElement*> ordered;
        std::set<std::string, std::less<>> written;
        for (const auto name : CollectionMetadataOrder()) {
            // Uses the child IndexOf finds for each listed name, recording its label so the second
            // loop skips it.
            const int32_t index = element.IndexOf(name);
            if (index < 0) continue;
            const auto& child = element.Children()[static_cast<std::size_t>(index)];
            written.insert(child->Label());
            ordered.push_back(child.get());
        }
        for (const auto& child : element.Children()) {
            // insert succeeds only for a label not yet seen. Example: children Movie, Foo, Movie,
            // CellIndex give Movie, CellIndex, Foo, and the second Movie is dropped.
            if (child && written.insert(child->Label()).second) ordered.push_back(child.get());
        }
        return ordered;
    }

    // Writes the dataset's children and their subtrees in document order, without recursion.
    void WriteChildren(pugi::xml_node root)
    {
        std::vector<Item> pending;
        const auto push = [&pending](const std::vector<const DataSetElement*>& children, pugi::xml_node parent,
                                     bool underRule) {
            // Children are pushed in reverse so the first child is popped first, which keeps
            // document order.
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                // Children of a rule-ordered element never get the rule themselves, even if they
                // are CollectionMetadata.
                pending.push_back({*it, parent, !underRule && IsCollectionMetadata(**it)});
            }
        };
        push(Pointers(dataset_), root, false);
        while (!pending.empty()) {
            Item item = pending.back();
            pending.pop_back();
            const DataSetElement& element = *item.element;
            const std::string name = XmlWriter::QualifiedName(element, dataset_.Namespaces());
            // An element with an empty name is dropped along with its whole subtree.
            if (name.empty()) continue;
            CheckName(name, name);
            pugi::xml_node node = item.parent.append_child(name.c_str());
            SetText(node, element, name);
            RecordPrefix(element.Xsd(), name);
            WriteAttributes(node, element, name, true);
            // The new node becomes the parent of this element's children.
            push(item.collectionRule ? CollectionChildren(element) : Pointers(element), node, item.collectionRule);
        }
    }

    static std::vector<const DataSetElement*> Pointers(const DataSetElement& element)
    {
        std::vector<const DataSetElement*> children;
        children.reserve(element.NumChildren());
        for (const auto& child : element.Children()) {
            // Null children are skipped.
            if (child) children.push_back(child.get());
        }
        return children;
    }

    // A reference, so the dataset must outlive the builder.
    const DataSetBase& dataset_;
    ResourceIdRewrite rewrite_;
    XmlWriter::UsedPrefixes used_;
};

void Save(const pugi::xml_document& document, std::ostream& out)
{
    // Indents with tabs and writes UTF-8, matching the encoding named in the declaration.
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
}

// `path`, resolved against the current working directory when relative, named from the
// directory `from` (canonical); absolute when `from` is empty or no relative form exists. The
// resource's directory is made canonical too, so ".." steps walk real directories, while its own
// file name (which may be a link) is kept.
std::string NamedFrom(const std::string& path, const std::filesystem::path& from)
{
    namespace fs = std::filesystem;
    // Example: path "/d/run/../x/a.bam" with `from` "/d/out" gives directory "/d/x", full path
    // "/d/x/a.bam" and result "../x/a.bam".
    if (path.empty()) return path;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path{path}, error);
    if (error) return path;
    const fs::path directory = fs::weakly_canonical(absolute.parent_path(), error);
    // If the directory cannot be made canonical, the lexically normalised absolute path is
    // returned.
    if (error) return absolute.lexically_normal().string();
    const fs::path full = directory / absolute.filename();
    if (from.empty()) return full.string();
    const fs::path relative = full.lexically_relative(from);
    // lexically_relative returns empty when no relative form exists, for example across different
    // roots, and then the absolute path is used.
    return relative.empty() ? full.string() : relative.string();
}

}  // namespace

std::string XmlWriter::QualifiedName(const internal::DataSetElement& element, const XmlNamespaceTable& table)
{
    // Verbatim labels are written exactly as they were read.
    if (element.IsVerbatim()) return element.Label();
    // "Collections" is always written without a prefix, whatever its schema.
    if (element.LocalName() == "Collections") return "Collections";
    if (!element.Prefix().empty()) return element.Label();
    XsdType xsd = element.Xsd();
    if (xsd == XsdType::NONE) {
        // An element without a schema takes the one LookUpElementNamespace gives for its local
        // name, or stays NONE.
        xsd = internal::LookUpElementNamespace(element.LocalName()).value_or(xsd);
    }
    // table.at throws std::out_of_range when the schema has no entry.
    const std::string& prefix = table.at(xsd).prefix;
    // An empty prefix would make the name ":Local", which no namespace-aware reader accepts.
    if (prefix.empty()) return std::string{element.LocalName()};
    return prefix + ":" + std::string{element.LocalName()};
}

void XmlWriter::ToStream(const DataSetBase& dataset, std::ostream& out, ResourcePathMode mode)
{
    ResourceIdRewrite rewrite;
    // A dataset loaded from XML, or any mode other than RESOLVE, gets no rewrite, so its
    // ResourceIds are written as stored.
    if (mode == ResourcePathMode::RESOLVE && !dataset.LoadedFromXml()) {
        rewrite = [&dataset](const std::string& id) {
            // Remote URIs are never resolved against a directory.
            return IsNonFileUri(id) ? id : FileUtils::ResolvedFilePath(id, dataset.Directory());
        };
    }
    pugi::xml_document document;
    DocumentBuilder{dataset, std::move(rewrite)}.Build(document);
    Save(document, out);
}

void XmlWriter::ToStream(const DataSetBase& dataset, std::ostream& out, const std::string& storedAs)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The directory of `storedAs` is made canonical so that NamedFrom compares canonical paths. If
    // either step fails, the directory is cleared and resources are written as absolute paths.
    fs::path directory = fs::absolute(fs::path{storedAs}, error).parent_path();
    if (!error) directory = fs::weakly_canonical(directory, error);
    if (error) directory.clear();
    // `directory` is captured by value and the dataset by reference.
    ResourceIdRewrite rewrite = [&dataset, directory](const std::string& id) {
        if (IsNonFileUri(id)) return id;
        return NamedFrom(FileUtils::ResolvedFilePath(id, dataset.Directory()), directory);
    };
    pugi::xml_document document;
    DocumentBuilder{dataset, std::move(rewrite)}.Build(document);
    Save(document, out);
}

Utility::PendingOutput XmlWriter::ToPendingFile(const DataSetBase& dataset, const std::string& fileName,
                                                ResourcePathMode mode)
{
    // The document is complete before the file is opened, so an error in it leaves nothing.
    std::ostringstream text;
    if (mode == ResourcePathMode::RESOLVE) {
        ToStream(dataset, text, fileName);
    } else {
        ToStream(dataset, text, mode);
    }

    // errno is cleared before each step, so any value set afterwards comes from that step.
    errno = 0;
    std::optional<Utility::PendingOutput> pending = Utility::PendingOutput::TryCreate(fileName);
    if (!pending) throw DataSetFileException{fileName, "could not open XML file for writing"};
    errno = 0;
    // Both writing and closing must succeed; a failure in either throws.
    if (!pending->WriteAll(text.view()) || !pending->CloseFile()) {
        throw DataSetFileException{fileName, "could not write XML file"};
    }
    // The output is returned uncommitted, and the caller decides whether to commit it.
    return std::move(*pending);
}

void XmlWriter::ToFile(const DataSetBase& dataset, const std::string& fileName, ResourcePathMode mode)
{
    Utility::PendingOutput pending = ToPendingFile(dataset, fileName, mode);
    try {
        // A std::runtime_error from Commit is turned into a DataSetFileException that names the
        // file.
        pending.Commit();
    } catch (const std::runtime_error&) {
        throw DataSetFileException{fileName, "could not move XML file into place"};
    }
}

}  // namespace Veskor::BAM
