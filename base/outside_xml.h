// XML that comes from outside (documents, packages, books), read by libxml2
// namespace-aware, without loading a DTD, expanding entities or reaching the
// network, and with a size cap; and the few walks the readers need.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace quilmo::base {

inline constexpr std::size_t MAX_OUTSIDE_XML_DOCUMENT_BYTES = 256 * 1024 * 1024;

/// Not well-formed, or too large; what() says why.
struct OutsideXmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutsideXml {
  public:
    /// Throws OutsideXmlError.
    explicit OutsideXml(std::string_view bytes);
    ~OutsideXml();
    OutsideXml(OutsideXml&&) noexcept;
    OutsideXml& operator=(OutsideXml&&) noexcept;
    OutsideXml(const OutsideXml&) = delete;
    OutsideXml& operator=(const OutsideXml&) = delete;

    xmlNode* root() const;

  private:
    xmlDoc* doc_ = nullptr;
};

/// An element's local name; empty for anything else.
std::string_view xml_local_name(const xmlNode* node);
/// An element's namespace address; empty without one.
std::string_view xml_namespace_of(const xmlNode* node);
/// Whether the node is the element `name` of namespace `ns`.
bool xml_is(const xmlNode* node, std::string_view ns, std::string_view name);
/// The element's child elements, in order.
std::vector<xmlNode*> xml_child_elements(const xmlNode* node);
/// The first child element `name` of namespace `ns`; nullptr when none.
xmlNode* xml_child(const xmlNode* node, std::string_view ns, std::string_view name);
/// The attribute `name` of namespace `ns` (empty `ns`: an attribute without one).
std::string xml_attribute(const xmlNode* node, std::string_view ns, std::string_view name);
/// Whether that attribute is there.
bool xml_has_attribute(const xmlNode* node, std::string_view ns, std::string_view name);
/// The text of the node's own text and CDATA children, in order.
std::string xml_own_text(const xmlNode* node);
/// The text of the node and everything inside it, in document order.
std::string xml_deep_text(const xmlNode* node);
/// The node's tag as "{namespace}local" or "local".
std::string xml_qualified_tag(const xmlNode* node);

}  // namespace quilmo::base
