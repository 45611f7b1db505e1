// Documents QuilmoWord opens, each through its own reader as the opening does:
// Word packages (text and formatting), EPUB, PDF through poppler (a password
// asked for is given once; its page count and outline), PowerPoint, RTF, XML and
// source text, and the formatted-file record kept beside a document. The first
// byte picks the reader.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/targets/data_folder.h"
#include "word/engine/document_opening.h"
#include "word/engine/docx_reader.h"
#include "word/engine/epub_reader.h"
#include "word/engine/formatted_file.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/rtf_reader.h"

namespace {

namespace fs = std::filesystem;
namespace word = quilmo::word;
using quilmo::fuzz::DataFolder;

const DataFolder& folder() {
    static const DataFolder f = [] {
        // A document the readers give up on goes to the office suite; here it
        // finds none, so the run stays on the suite's own readers.
        ::setenv("QUILMO_OFFICE_PROGRAM", "/nonexistent/soffice", 1);
        return DataFolder();
    }();
    return f;
}

fs::path planted(const char* name, std::string_view bytes) {
    const fs::path file = folder().root() / "docs" / name;
    DataFolder::plant(file, bytes);
    return file;
}

void read_one(unsigned choice, std::string_view bytes) {
    switch (choice) {
        case 0: {
            const fs::path file = planted("a.docx", bytes);
            (void)word::read_docx_document_formatting(file);
            break;
        }
        case 1:
            (void)word::read_epub_document(planted("a.epub", bytes));
            break;
        case 2: {
            const fs::path file = planted("a.pdf", bytes);
            int asked = 0;
            (void)word::read_pdf_document(
                file, [&](const fs::path&, const std::string&) -> std::optional<std::string> {
                    if (asked++) return std::nullopt;
                    return std::string("secret");
                });
            (void)word::pdf_page_count(file);
            (void)word::pdf_outline_bookmarks(file, "Page 1\nText");
            break;
        }
        case 3:
            (void)word::read_powerpoint_document(planted("a.pptx", bytes));
            break;
        case 4:
            (void)word::read_rtf_document(planted("a.rtf", bytes));
            break;
        case 5:
            (void)word::read_xml_document(planted("a.xml", bytes));
            break;
        case 6:
            (void)word::read_plain_document(planted("a.html", bytes));
            break;
        default:
            (void)word::read_quilmo_format_data({planted("a.json", bytes)}, "Text");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned choice = quilmo::fuzz::pick(data, size, 8);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    folder().clear();
    return 0;
}
