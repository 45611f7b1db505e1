// The 500-page Word package the save and reader benchmarks share: 12,500
// paragraphs, a heading every 25 (500 in all), a bold word in every seventh.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "word/engine/docx_writer.h"

namespace quilmo::word::bench {

// Builds the book as ready-made WordprocessingML paragraphs, one string each, which
// docx_document_xml_from_lines turns into the document XML and save_docx_package writes to the
// file. The text depends on the counter alone, so both benchmarks get the same book.
inline void write_book(const std::filesystem::path& file) {
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 12500; ++i) {
        if (i % 25 == 0) {
            paragraphs.push_back(
                "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>"
                "Chapter " +
                std::to_string(i / 25 + 1) + " of the book</w:t></w:r></w:p>");
            continue;
        }
        const std::string words = "Paragraph " + std::to_string(i) +
                                  " tells the story on, with words enough to fill a line or two "
                                  "of the page it stands on, and then";
        // A heading wins over a bold word: i = 7 gets the bold run, but i = 175 divides by 25 as
        // well and was taken above. The spaces beside the middle run need xml:space to survive.
        paragraphs.push_back("<w:p><w:r><w:t xml:space=\"preserve\">" + words + " </w:t></w:r>" +
                             (i % 7 == 0 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>"
                                         : "<w:r><w:t>plain</w:t></w:r>") +
                             "<w:r><w:t xml:space=\"preserve\"> it ends.</w:t></w:r></w:p>");
    }
    save_docx_package(file, docx_document_xml_from_lines(paragraphs));
}

}  // namespace quilmo::word::bench
