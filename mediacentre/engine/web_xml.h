// XML from outside (feeds, OPML, directory answers), read by libxml2 without
// DTD loading, entity expansion or network access, and with a size cap.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace quilmo::media {

inline constexpr std::size_t MAX_OUTSIDE_XML_BYTES = 64 * 1024 * 1024;

/// Not well-formed XML (or too large); what() names the reason and line.
struct XmlParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct XmlDocFree {
    void operator()(xmlDoc* doc) const;
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

/// Parses `bytes`; `encoding` forces one (e.g. "UTF-8"), empty uses the document's own declaration.
XmlDocument parse_outside_xml(std::string_view bytes, const char* encoding = nullptr);

xmlNode* xml_root(const XmlDocument& doc);
/// Local name of an element.
std::string_view xml_name(const xmlNode* node);
/// Namespace address of an element; empty without one.
std::string_view xml_namespace(const xmlNode* node);
/// Direct child elements with this local name and namespace (empty: none).
std::vector<xmlNode*> xml_children(const xmlNode* node, std::string_view name,
                                   std::string_view ns = {});
xmlNode* xml_first_child(const xmlNode* node, std::string_view name, std::string_view ns = {});
/// The element's own text before its first child element (entity references are not expanded).
std::string xml_text(const xmlNode* node);
/// An attribute without namespace as written in the element (DTD defaults are not
/// attributes of the document); empty when missing.
std::string xml_attribute(const xmlNode* node, const char* name);
bool xml_has_attribute(const xmlNode* node, const char* name);

}  // namespace quilmo::media
