// The document readers on large generated files beside the tools that read the
// same files: a 500-page Word package through read_docx_document_details beside
// `pandoc -t plain`, the save benchmark's 500-page book beside pandoc and
// `soffice --convert-to txt`, and a 300-page PDF through read_pdf_document beside
// `pdftotext -layout` plus `pdftotext -raw` (the two extractions it makes).
// Best of three each, in the same run.
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/bench/bench_support.h"
#include "word/engine/bench/book_document.h"
#include "word/engine/docx_reader.h"
#include "word/engine/pdf_reader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Generates two Word packages and a PDF in a temporary folder, times the program's readers and the
// outside tools on each, and prints the times with their ratios. Both sides of a comparison read
// the same file, written before the clock starts. The readers run in this process, while the tools
// go through a shell, so their times include process start-up. A ratio is our time divided by the
// peer's: 30 ms against 150 ms gives 0.20, within a goal of 0.3.
const int RUNS = quilmo::bench::sized(3, 1);

// Gives the shortest of RUNS timings, the one least disturbed by other work on the machine: 5.2,
// 4.8 and 6.1 s give 4.8. The starting 1e30 loses to the first real time, and would be the answer
// if RUNS were 0.
double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Waits for the command to end. A nonzero status only prints a line to stderr and the benchmark
// goes on, so a tool that isn't installed still gets a time; look there before using a ratio.
void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// About 500 pages: headings, paragraphs of formatted runs and a table every few pages.
std::string document_xml() {
    std::string body;
    const std::string words =
        "The committee met on Tuesday to review the figures for the third quarter and agreed "
        "that the results were better than expected in most of the regions we serve";
    for (int page = 1; page <= 500; ++page) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Section " +
                std::to_string(page) + "</w:t></w:r></w:p>";
        // Each paragraph has three runs, with the formatting changing in the middle, which makes
        // 4,000 such paragraphs over the 500 sections. w:sz counts half-points, so 24 is 12 pt.
        for (int p = 0; p < 8; ++p)
            body += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" +
                    words + " </w:t></w:r><w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t>" +
                    "in bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and " + words +
                    ".</w:t></w:r></w:p>";
        // Pages 5, 10 and so on up to 500 get a table: 100 tables of 4 rows by 3 cells.
        if (page % 5 == 0) {
            body += "<w:tbl>";
            for (int r = 0; r < 4; ++r) {
                body += "<w:tr>";
                for (int c = 0; c < 3; ++c)
                    body += "<w:tc><w:p><w:r><w:t>cell " + std::to_string(r) + " " +
                            std::to_string(c) + "</w:t></w:r></w:p></w:tc>";
                body += "</w:tr>";
            }
            body += "</w:tbl>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}

// The package has three parts: the content types, the relationship that leads to the main
// document, and the document itself. The relationship's Target, the Override's PartName and the
// zip entry's name must agree.
void write_docx(const fs::path& file) {
    static const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+"
        "xml\"/></Types>";
    static const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    static const std::string document = document_xml();
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The pairs hold pointers because libzip doesn't copy the buffers: it reads them in zip_close,
    // after the loop's own list is gone. The 0 passed to zip_source_buffer leaves the strings'
    // memory ours.
    for (const auto& [name, data] :
         {std::pair{"[Content_Types].xml", &types}, std::pair{"_rels/.rels", &rels},
          std::pair{"word/document.xml", &document}}) {
        zip_source_t* source = zip_source_buffer(zip, data->data(), data->size(), 0);
        zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
    }
    zip_close(zip);
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("word_readers_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path docx = folder / "long.docx";
    write_docx(docx);
    size_t characters = 0;
    const double ours_docx = best_seconds(
        [&] { characters = quilmo::word::read_docx_document_details(docx).text.size(); });
    const double pandoc = best_seconds([&] {
        shell("pandoc -t plain '" + docx.string() + "' -o '" + (folder / "p.txt").string() + "'");
    });
    std::printf("500-page DOCX: read_docx_document_details %.1f ms (%zu bytes of text)\n",
                ours_docx * 1000, characters);
    std::printf("               pandoc -t plain           %.1f ms\n", pandoc * 1000);
    std::printf("               ratio %.2f (goal <= 0.3)\n", ours_docx / pandoc);
    quilmo::bench::result("500-page DOCX read", ours_docx * 1000, "ms", "pandoc -t plain",
                          pandoc * 1000, quilmo::bench::Goal::Ratio, 0.3);

    // The save benchmark's book, read by both peers too.
    const fs::path book = folder / "book.docx";
    quilmo::word::bench::write_book(book);
    const double ours_book = best_seconds(
        [&] { characters = quilmo::word::read_docx_document_details(book).text.size(); });
    const double pandoc_book = best_seconds([&] {
        shell("pandoc -t plain '" + book.string() + "' -o '" + (folder / "b.txt").string() + "'");
    });
    // Timed once: the profile folder is new, so this time includes making it. HOME and
    // UserInstallation keep the user's own office profile out of it, and cd puts book.txt in the
    // bench folder. This ratio is only printed, not passed to bench::result.
    const auto office_start = Clock::now();
    shell("cd '" + folder.string() + "' && HOME='" + folder.string() +
          "' soffice -env:UserInstallation=file://" + (folder / "lo").string() +
          " --headless --convert-to txt book.docx > /dev/null 2>&1");
    const double office_book = std::chrono::duration<double>(Clock::now() - office_start).count();
    std::printf(
        "500-page book (12,500 paragraphs, 500 headings): read_docx_document_details "
        "%.1f ms (%zu bytes of text)\n",
        ours_book * 1000, characters);
    std::printf("               pandoc -t plain           %.1f ms, ratio %.3f\n",
                pandoc_book * 1000, ours_book / pandoc_book);
    std::printf("               soffice --convert-to txt  %.1f ms (once), ratio %.3f\n",
                office_book * 1000, ours_book / office_book);
    quilmo::bench::result("500-page book read", ours_book * 1000, "ms", "pandoc -t plain",
                          pandoc_book * 1000, quilmo::bench::Goal::Ratio, 0.3);

    const fs::path pdf = folder / "long.pdf";
    // The Python program sits in a double-quoted shell argument, so its own strings must use
    // single quotes. Heights are points from the bottom of the page: the last line, n = 39, lands
    // at 770 - 702 = 68, so all 40 fit.
    shell(
        "/usr/bin/python3 -c \"\nfrom reportlab.lib.pagesizes import A4\n"
        "from reportlab.pdfgen import canvas\nc = canvas.Canvas('" +
        pdf.string() +
        "', pagesize=A4)\nline = 'The committee met on Tuesday to review the figures and agreed'\n"
        "for page in range(300):\n    c.drawString(72, 800, 'CHAPTER %d' % (page + 1))\n"
        "    for n in range(40):\n        c.drawString(72, 770 - n * 18, '%s %d.' % (line, n))\n"
        "    c.showPage()\nc.save()\n\"");
    const double ours_pdf =
        best_seconds([&] { characters = quilmo::word::read_pdf_document(pdf).size(); });
    // Both extractions lie inside one timed run, so the peer's figure is their sum.
    const double poppler = best_seconds([&] {
        shell("pdftotext -layout '" + pdf.string() + "' '" + (folder / "l.txt").string() + "'");
        shell("pdftotext -raw '" + pdf.string() + "' '" + (folder / "r.txt").string() + "'");
    });
    std::printf("300-page PDF:  read_pdf_document %.1f ms (%zu bytes of text)\n", ours_pdf * 1000,
                characters);
    std::printf("               pdftotext -layout + -raw %.1f ms\n", poppler * 1000);
    std::printf("               ratio %.2f (goal <= 1.0)\n", ours_pdf / poppler);
    quilmo::bench::result("300-page PDF read", ours_pdf * 1000, "ms", "pdftotext -layout + -raw",
                          poppler * 1000, quilmo::bench::Goal::Ratio, 1.0);
    fs::remove_all(folder);
    return 0;
}
