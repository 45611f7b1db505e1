// XML from documents, packages and books: parsed under the reader's caps and walked.
#include <cstdint>
#include <string_view>

#include "base/outside_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const quilmo::base::OutsideXml xml(
            std::string_view(reinterpret_cast<const char*>(data), size));
        (void)quilmo::base::xml_deep_text(xml.root());
        (void)quilmo::base::xml_qualified_tag(xml.root());
    } catch (const std::exception&) {
    }
    return 0;
}
