/*
 * Turns a pugixml parse into the dataset element tree. FromStream parses the stream and skips to
 * the first element node. It picks the dataset class from the root's local name and copies the
 * root's attributes, applying "xmlns" ones to the dataset's namespace table, then converts each
 * root child through ConvertSubtree. ConvertSubtree walks depth first with an explicit stack: it
 * builds each element with MakeElement, fills it with CopyNode, and attaches it to its parent only
 * once its whole subtree is done. Nesting depth is counted from the document root across these
 * calls to enforce MaxDepth.
 */
#include "bam/dataset/XmlReader.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bam/dataset/ElementTables.h"
#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

using internal::DataSetElement;
using internal::ElementType;
using internal::FromDocument;

[[noreturn]] void Fail(const std::string& message)
{
    // Every reader failure is a std::runtime_error carrying the reader's error tag.
    throw std::runtime_error{Utility::ErrorText{BamErrors::XmlReader, "" + message}};
}

// The part after the first ':' (even a leading one), or the whole name.
std::string_view NodeLocalName(std::string_view name)
{
    // "p:SubreadSet" gives "SubreadSet", ":x" gives "x", and "a:b:c" gives "b:c".
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns null for every type that is not a dataset kind. MakeElement calls this only after
// IsDataSetType, and FromStream checks for null.
std::unique_ptr<DataSetBase> MakeDataSet(ElementType type)
{
    // Every class is built through its FromDocument constructor.
    const FromDocument doc;
    switch (type) {
        case ElementType::GENERIC_DATASET: return std::make_unique<DataSetBase>(doc);
        case ElementType::ALIGNMENT_SET: return std::make_unique<AlignmentSet>(doc);
        case ElementType::BARCODE_SET: return std::make_unique<BarcodeSet>(doc);
        case ElementType::CONSENSUS_ALIGNMENT_SET: return std::make_unique<ConsensusAlignmentSet>(doc);
        case ElementType::CONSENSUS_READ_SET: return std::make_unique<ConsensusReadSet>(doc);
        case ElementType::CONTIG_SET: return std::make_unique<ContigSet>(doc);
        case ElementType::HDF_SUBREAD_SET: return std::make_unique<HdfSubreadSet>(doc);
        case ElementType::REFERENCE_SET: return std::make_unique<ReferenceSet>(doc);
        case ElementType::SUBREAD_SET: return std::make_unique<SubreadSet>(doc);
        case ElementType::TRANSCRIPT_SET: return std::make_unique<TranscriptSet>(doc);
        case ElementType::TRANSCRIPT_ALIGNMENT_SET: return std::make_unique<TranscriptAlignmentSet>(doc);
        default: return nullptr;
    }
}

// An adapter set, the usual dataset of adapters, has no kind of its own: it is read as a dataset of
// no particular kind under its own label, as the adapters' reading takes the FASTA files of any
// dataset.
constexpr std::string_view kAdapterSet = "AdapterSet";

// The dataset of a root of local name `localName`; nothing for a name no dataset has.
std::unique_ptr<DataSetBase> MakeRoot(std::string_view localName)
{
    // Checked before the table lookup because an adapter set has no element type of its own.
    if (localName == kAdapterSet) return std::make_unique<DataSetBase>(FromDocument{});
    return MakeDataSet(internal::LookUpElementType(localName));
}

// Label, text and attributes of a node, as read.
void CopyNode(const pugi::xml_node& node, DataSetElement& element)
{
    // The name is stored exactly as written, prefix included.
    element.SetLabel(internal::ElementLabel{node.name(), true});
    // pugixml's text() returns the first PCDATA or CDATA child, so in mixed content only the first
    // piece of text is kept.
    element.Text(node.text().get());
    for (const auto& attribute : node.attributes()) {
        // Attributes are stored by their full written name, so "a:x" and "x" are separate entries.
        element.Attributes()[attribute.name()] = attribute.value();
    }
}

// The next sibling from `node` on (itself included) that is an element.
pugi::xml_node NextNamed(pugi::xml_node node)
{
    while (node && *node.name() == '\0') node = node.next_sibling();
    return node;
}

// Converts `node` and its subtree without recursion; `parentDepth` is the nesting level of
// `parent` in the document (0 when it has none).
void ConvertSubtree(const pugi::xml_node& node, DataSetElement& parent, std::size_t parentDepth)
{
    // Text and CDATA nodes have empty names and produce no element.
    if (*node.name() == '\0') return;
    struct Frame
    {
        std::shared_ptr<DataSetElement> element;
        pugi::xml_node next;
    };
    std::vector<Frame> stack;
    const auto open = [&stack, parentDepth](const pugi::xml_node& xml) {
        // The level of the node being opened is `parentDepth` plus the open ancestors below
        // `parent` plus one. Example: FromStream passes 1, so a root child opens at level 2, and a
        // node at level 10001 is refused.
        if (parentDepth + stack.size() + 1 > XmlReader::MaxDepth) {
            Fail("document nests elements deeper than " + std::to_string(XmlReader::MaxDepth) + " levels");
        }
        // MakeElement leaves the label unset; CopyNode sets it right after.
        auto element = XmlReader::MakeElement(xml);
        CopyNode(xml, *element);
        // The frame holds the next named child still to convert.
        stack.push_back({std::move(element), NextNamed(xml.first_child())});
    };
    open(node);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            const pugi::xml_node child = top.next;
            // `top` refers into `stack`, and `open` pushes onto it, which may reallocate. The
            // frame is therefore advanced before the call and is not used after it.
            top.next = NextNamed(child.next_sibling());
            open(child);
            continue;
        }
        // The element is moved out before its frame is popped. It then goes to the enclosing
        // frame's element, or to `parent` once the stack is empty, so siblings are appended in
        // document order.
        auto done = std::move(top.element);
        stack.pop_back();
        (stack.empty() ? parent : *stack.back().element).Children().push_back(std::move(done));
    }
}

void ApplyNamespaceDeclaration(DataSetBase& dataset, const std::string& name, const std::string& value)
{
    // "xmlns" splits into one piece and sets the default namespace; "xmlns:p" splits into two and
    // binds a prefix; anything with more pieces is refused.
    const auto pieces = Utility::Split(name, ':');
    if (pieces.size() > 2) Fail("malformed xmlns attribute: " + Utility::EscapedText(name));
    auto& table = dataset.Namespaces();
    XsdType type = XsdType::NONE;
    // The schema is found by URI. An unknown URI maps to NONE, so declaring it with a prefix
    // rebinds the NONE entry, and each later unknown URI replaces that binding again.
    for (const auto& [xsd, entry] : table) {
        if (entry.uri == value) {
            type = xsd;
            break;
        }
    }
    if (pieces.size() < 2) {
        dataset.DefaultNamespace(type);
    } else {
        table.insert_or_assign(type, XmlNamespaceEntry{pieces[1], value});
    }
}

}  // namespace

std::unique_ptr<DataSetBase> XmlReader::FromStream(std::istream& in)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load(in, pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        Fail(Utility::ErrorText::Headless("could not read XML document").Reason(result.description()));
    }
    // Skips the declaration, comments or doctype nodes that come before the root element.
    pugi::xml_node root = document.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (!root) Fail("could not fetch XML root node");

    const std::string_view localName = NodeLocalName(root.name());
    auto dataset = MakeRoot(localName);
    // Reached for a local name that is neither a dataset kind nor AdapterSet.
    if (!dataset) Fail("unknown data set label: " + Utility::EscapedText(localName));

    dataset->SetLabel(internal::ElementLabel{root.name(), true});
    for (const auto& attribute : root.attributes()) {
        const std::string name = attribute.name();
        const std::string value = attribute.value();
        // Namespace declarations are kept among the attributes as well as applied to the table, so
        // writing them back out repeats them.
        dataset->Attributes()[name] = value;
        if (name.starts_with("xmlns")) ApplyNamespaceDeclaration(*dataset, name, value);
    }
    // The root counts as level 1, so its children start at level 2.
    for (const auto& child : root.children()) ConvertSubtree(child, *dataset, 1);
    return dataset;
}

void XmlReader::FromXml(const pugi::xml_node& node, internal::DataSetElement& parent)
{
    // Depth is counted from `node` itself; the levels above `parent` are not counted.
    ConvertSubtree(node, parent, 0);
}

std::shared_ptr<internal::DataSetElement> XmlReader::MakeElement(const pugi::xml_node& node)
{
    const FromDocument doc;
    // Nested datasets are recognised here and built as full dataset objects through MakeDataSet.
    const ElementType type = internal::LookUpElementType(NodeLocalName(node.name()));
    if (internal::IsDataSetType(type)) return MakeDataSet(type);
    switch (type) {
        case ElementType::DATASET_METADATA: return std::make_shared<DataSetMetadata>(doc);
        case ElementType::AUTOMATION: return std::make_shared<Automation>(doc);
        case ElementType::AUTOMATION_PARAMETER: return std::make_shared<AutomationParameter>(doc);
        case ElementType::AUTOMATION_PARAMETERS: return std::make_shared<AutomationParameters>(doc);
        case ElementType::BINDING_KIT: return std::make_shared<BindingKit>(doc);
        // The empty constructor arguments are placeholders; CopyNode then fills in the attributes
        // as read.
        case ElementType::BIO_SAMPLE: return std::make_shared<BioSample>("", doc);
        case ElementType::BIO_SAMPLES: return std::make_shared<BioSamples>(doc);
        case ElementType::DNA_BARCODE: return std::make_shared<DNABarcode>("", doc);
        case ElementType::DNA_BARCODES: return std::make_shared<DNABarcodes>(doc);
        case ElementType::COLLECTIONS: return std::make_shared<Collections>(doc);
        case ElementType::COLLECTION_METADATA: return std::make_shared<CollectionMetadata>(doc);
        case ElementType::CONTROL_KIT: return std::make_shared<ControlKit>(doc);
        case ElementType::EXTENSION_ELEMENT: return std::make_shared<ExtensionElement>(doc);
        case ElementType::EXTENSIONS: return std::make_shared<Extensions>(doc);
        case ElementType::EXTERNAL_RESOURCE: return std::make_shared<ExternalResource>("", "", doc);
        case ElementType::EXTERNAL_RESOURCES: return std::make_shared<ExternalResources>(doc);
        case ElementType::FILE_INDEX: return std::make_shared<FileIndex>("", "", doc);
        case ElementType::FILE_INDICES: return std::make_shared<FileIndices>(doc);
        case ElementType::FILTER: return std::make_shared<Filter>(doc);
        case ElementType::FILTERS: return std::make_shared<Filters>(doc);
        case ElementType::PARENT_TOOL: return std::make_shared<ParentTool>(doc);
        case ElementType::PPA_CONFIG: return std::make_shared<PPAConfig>(doc);
        case ElementType::PROPERTY: return std::make_shared<Property>("", "", "", doc);
        case ElementType::PROPERTIES: return std::make_shared<Properties>(doc);
        case ElementType::PROVENANCE: return std::make_shared<Provenance>(doc);
        case ElementType::SEQUENCING_KIT_PLATE: return std::make_shared<SequencingKitPlate>(doc);
        case ElementType::SUPPLEMENTAL_RESOURCES: return std::make_shared<SupplementalResources>(doc);
        case ElementType::TEMPLATE_PREP_KIT: return std::make_shared<TemplatePrepKit>(doc);
        case ElementType::SUBDATASETS: return std::make_shared<SubDataSets>(doc);
        // Any local name without a class of its own becomes a generic element under that name,
        // with schema NONE.
        default: return std::make_shared<DataSetElement>(std::string{NodeLocalName(node.name())}, doc, XsdType::NONE);
    }
}

}  // namespace Veskor::BAM
