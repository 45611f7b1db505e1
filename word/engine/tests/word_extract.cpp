// word_extract FILE [--details] [--braille cells|print]: the text QuilmoWord opens
// FILE as, or with --details a Word document's text, ranges, headings and tables,
// as JSON on standard output. Failures print {"error": message} and exit 1.
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "word/engine/document_opening.h"
#include "word/engine/docx_reader.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    using Json = nlohmann::ordered_json;
    if (argc < 2) {
        std::fprintf(stderr, "usage: word_extract FILE [--details] [--braille cells|print]\n");
        return 2;
    }
    bool details = false;
    std::string braille = "print";
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--details") == 0)
            details = true;
        else if (std::strcmp(argv[i], "--braille") == 0 && i + 1 < argc)
            braille = argv[++i];
    }
    Json out;
    int status = 0;
    try {
        if (details)
            out = word::docx_details_json(word::read_docx_document_details(argv[1]));
        else
            out = Json{{"text", word::extract_document_text(argv[1], braille)}};
    } catch (const std::exception& error) {
        out = Json{{"error", error.what()}};
        status = 1;
    }
    std::fputs(base::to_python_json(out, {.indent = 1, .ensure_ascii = false}).c_str(), stdout);
    std::fputc('\n', stdout);
    return status;
}
