// Markdown from outside: the format shifter's engine and the small shifter
// program's own reader, each with its HTML and Word document writers over what
// it read, and QuilmoWord's own road into the engine.
#include <cstdint>
#include <string>
#include <string_view>

#include "utilities/format_shifter/shifter_markdown.h"
#include "word/engine/markdown_support.h"
#include "word/format_shifter/conversion.h"
#include "word/format_shifter/docx_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        quilmo::format_shifter::decode_markdown_bytes({reinterpret_cast<const char*>(data), size});
    try {
        const auto& engine = quilmo::format_shifter::engine_converter();
        const auto blocks = engine.parse(text);
        (void)engine.to_html(blocks, "Title");
        (void)quilmo::format_shifter::document_xml(blocks);
    } catch (const std::exception&) {
    }
    try {
        const auto blocks = quilmo::formatshifter::parse_markdown(text);
        (void)quilmo::formatshifter::blocks_to_html(blocks, "Title");
        (void)quilmo::formatshifter::document_xml(blocks);
    } catch (const std::exception&) {
    }
    try {
        (void)quilmo::word::markdown_blocks_from_text(text);
        (void)quilmo::word::markdown_link_ranges(text);
    } catch (const std::exception&) {
    }
    return 0;
}
