/*
 * Turns XML bytes into a libxml2 tree and reads elements, text and attributes out of it. Parsing
 * either yields an owning document that has a root element or throws XmlParseError, so a caller
 * starts at the root and walks down with the child helpers. The node pointers and string views
 * handed out point into the tree and last only as long as the XmlDocument. The reading helpers
 * accept a null node and answer with an empty result, so a missing element can be passed straight
 * on to the next lookup.
 */
#include "mediacentre/engine/web_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "base/text.h"

namespace quilmo::media {

void XmlDocFree::operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }

XmlDocument parse_outside_xml(std::string_view bytes, const char* encoding) {
    // This must come before the cast to int below: the cap of 64 * 1024 * 1024 = 67108864 fits an
    // int, while an unchecked size might not.
    if (bytes.size() > MAX_OUTSIDE_XML_BYTES)
        throw XmlParseError("The XML document is larger than " +
                            std::to_string(MAX_OUTSIDE_XML_BYTES) + " bytes.");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw XmlParseError("Could not start the XML reader.");
    // No NOENT (entities stay references), no DTDLOAD/DTDATTR, no network, no huge-document
    // override.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlDoc* doc =
        xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, encoding, options);
    std::string message;
    if (!doc || !ctxt->wellFormed) {
        // The error record belongs to the parser context, so its text and line number are copied
        // into message before the context is freed. libxml2 ends its messages with a line break,
        // hence the trim.
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        message = error && error->message ? base::trim(error->message) : "not well-formed";
        if (error) message += " (line " + std::to_string(error->line) + ")";
        if (doc) xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (!doc) throw XmlParseError("The XML could not be read: " + message);
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        throw XmlParseError("The XML could not be read: no root element");
    }
    return XmlDocument(doc);
}

xmlNode* xml_root(const XmlDocument& doc) { return xmlDocGetRootElement(doc.get()); }

std::string_view xml_name(const xmlNode* node) {
    return node && node->name ? std::string_view(reinterpret_cast<const char*>(node->name))
                              : std::string_view();
}

std::string_view xml_namespace(const xmlNode* node) {
    return node && node->ns && node->ns->href
               ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
               : std::string_view();
}

// An element without a namespace compares as an empty one, so leaving ns out finds only elements
// in no namespace. An itunes:author element is not found as "author" unless its namespace address
// is given.
std::vector<xmlNode*> xml_children(const xmlNode* node, std::string_view name,
                                   std::string_view ns) {
    std::vector<xmlNode*> out;
    if (!node) return out;
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xml_name(c) == name && xml_namespace(c) == ns)
            out.push_back(c);
    return out;
}

xmlNode* xml_first_child(const xmlNode* node, std::string_view name, std::string_view ns) {
    if (!node) return nullptr;
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xml_name(c) == name && xml_namespace(c) == ns) return c;
    return nullptr;
}

// Comments do not end the text but a child element does: <a>one<!-- x -->two<b/>three</a> gives
// "onetwo".
std::string xml_text(const xmlNode* node) {
    std::string out;
    if (!node) return out;
    for (const xmlNode* c = node->children; c && c->type != XML_ELEMENT_NODE; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    return out;
}

namespace {

// The attribute written in the element itself: a default that the document's
// DTD declares is no attribute of the document.
const xmlAttr* own_attribute(const xmlNode* node, const char* name) {
    // Only element nodes carry an attribute list, so the node type is checked before properties is
    // read.
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (!a->ns && a->name && std::string_view(reinterpret_cast<const char*>(a->name)) == name)
            return a;
    return nullptr;
}

}  // namespace

std::string xml_attribute(const xmlNode* node, const char* name) {
    std::string out;
    if (const xmlAttr* a = own_attribute(node, name)) {
        // Text only: entity references stay unexpanded, as in element text.
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE && c->content)
                out += reinterpret_cast<const char*>(c->content);
    }
    return out;
}

// Tells an attribute written as empty from a missing one; xml_attribute returns an empty string
// for both.
bool xml_has_attribute(const xmlNode* node, const char* name) {
    return own_attribute(node, name) != nullptr;
}

}  // namespace quilmo::media
