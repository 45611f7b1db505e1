/*
 * Parses a whole XML document into a libxml2 tree that one OutsideXml object owns, and offers free
 * functions that walk it. The constructor either ends with a tree that has a root element or
 * throws. Node pointers and string views handed out point into that tree, so they are valid only
 * while the owning object, or the one it was moved into, lives. The walking functions accept a
 * null node and answer with an empty value, false or nullptr.
 */
#include "base/outside_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "base/text.h"

namespace quilmo::base {

OutsideXml::OutsideXml(std::string_view bytes) {
    // The cap also keeps the size within int for the cast below: 256 MiB is 268,435,456, under the
    // 2,147,483,647 limit.
    if (bytes.size() > MAX_OUTSIDE_XML_DOCUMENT_BYTES)
        throw OutsideXmlError("The XML document is too large.");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw OutsideXmlError("Could not start the XML reader.");
    // No NOENT (entities stay references), no DTDLOAD or DTDATTR, no network, no
    // lifting of the parser's own limits.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    doc_ = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             options);
    // The error text belongs to the parser context, so it is copied into message before the
    // context is freed.
    std::string message;
    if (!doc_ || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        message = error && error->message ? base::trim(error->message) : "not well-formed";
        if (doc_) xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (!doc_) throw OutsideXmlError("The XML could not be read: " + message);
    if (!xmlDocGetRootElement(doc_)) {
        // A constructor that throws gets no destructor call, so the tree is freed by hand before
        // the throw.
        xmlFreeDoc(doc_);
        doc_ = nullptr;
        throw OutsideXmlError("The XML could not be read: no root element");
    }
}

OutsideXml::~OutsideXml() {
    if (doc_) xmlFreeDoc(doc_);
}

// Clearing the source leaves one owner; otherwise both destructors would free the same tree.
OutsideXml::OutsideXml(OutsideXml&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }

OutsideXml& OutsideXml::operator=(OutsideXml&& other) noexcept {
    // Without this check, a self-move would free the tree and then keep a pointer to it.
    if (this != &other) {
        if (doc_) xmlFreeDoc(doc_);
        doc_ = other.doc_;
        other.doc_ = nullptr;
    }
    return *this;
}

xmlNode* OutsideXml::root() const { return xmlDocGetRootElement(doc_); }

std::string_view xml_local_name(const xmlNode* node) {
    if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
    return reinterpret_cast<const char*>(node->name);
}

std::string_view xml_namespace_of(const xmlNode* node) {
    if (!node || !node->ns || !node->ns->href) return {};
    return reinterpret_cast<const char*>(node->ns->href);
}

bool xml_is(const xmlNode* node, std::string_view ns, std::string_view name) {
    // The type test matters for an empty name, which would equal the empty local name of a text
    // node. An empty ns matches elements without a namespace.
    return node && node->type == XML_ELEMENT_NODE && xml_local_name(node) == name &&
           xml_namespace_of(node) == ns;
}

std::vector<xmlNode*> xml_child_elements(const xmlNode* node) {
    std::vector<xmlNode*> out;
    if (!node) return out;
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}

xmlNode* xml_child(const xmlNode* node, std::string_view ns, std::string_view name) {
    if (!node) return nullptr;
    for (xmlNode* c = node->children; c; c = c->next)
        if (xml_is(c, ns, name)) return c;
    return nullptr;
}

namespace {

const xmlAttr* find_attribute(const xmlNode* node, std::string_view ns, std::string_view name) {
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->name || reinterpret_cast<const char*>(a->name) != name) continue;
        // An attribute without a namespace compares as "", so an empty ns finds only those and
        // does not match a prefixed attribute of the same local name.
        const std::string_view attr_ns =
            a->ns && a->ns->href ? reinterpret_cast<const char*>(a->ns->href) : "";
        if (attr_ns == ns) return a;
    }
    return nullptr;
}

// Text is gathered in document order: <a>x<b>y</b>z</a> gives xyz here but xz from xml_own_text.
// Comments and unexpanded entity references are skipped.
void append_deep_text(const xmlNode* node, std::string& out) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
        else if (c->type == XML_ELEMENT_NODE)
            append_deep_text(c, out);
    }
}

}  // namespace

std::string xml_attribute(const xmlNode* node, std::string_view ns, std::string_view name) {
    const xmlAttr* a = find_attribute(node, ns, name);
    // A missing attribute and one with an empty value both give an empty string; xml_has_attribute
    // tells them apart.
    if (!a) return {};
    std::string out;
    for (const xmlNode* c = a->children; c; c = c->next)
        if (c->content) out += reinterpret_cast<const char*>(c->content);
    return out;
}

bool xml_has_attribute(const xmlNode* node, std::string_view ns, std::string_view name) {
    return find_attribute(node, ns, name) != nullptr;
}

std::string xml_own_text(const xmlNode* node) {
    std::string out;
    if (!node) return out;
    for (const xmlNode* c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    return out;
}

std::string xml_deep_text(const xmlNode* node) {
    std::string out;
    if (node) append_deep_text(node, out);
    return out;
}

std::string xml_qualified_tag(const xmlNode* node) {
    const std::string_view ns = xml_namespace_of(node);
    if (ns.empty()) return std::string(xml_local_name(node));
    return "{" + std::string(ns) + "}" + std::string(xml_local_name(node));
}

}  // namespace quilmo::base
