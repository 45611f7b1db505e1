/*
 * Reads PDFs through poppler: the text of all pages as one cleaned string, the page count, and the
 * outline as bookmarks into that string. Each page is extracted in two layouts, both are cleaned
 * and scored, and the one with the lower score is kept. The cleaning is a fixed sequence of
 * repairs that ends with joining lines into paragraphs. read_pdf_document puts a "Page N" line
 * before each page's text, and pdf_outline_bookmarks finds its places by these lines, so the two
 * must change together.
 */
#include "word/engine/pdf_reader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <poppler.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/regex.h"
#include "base/text.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The rest of words such as "The", "Thirty" and "Three" after their "Th", in lower case because
// the tails are lowered before the comparison.
const std::vector<std::string> PDF_PRIVATE_TH_WORD_TAILS = {
    "e",    "an",   "at",   "em",   "en",    "ey",    "is",    "eir",    "ere",     "ese",
    "ing",  "ink",  "ird",  "ose",  "ree",   "rew",   "row",   "anks",   "ings",    "irst",
    "irty", "ough", "reat", "rone", "erein", "ought", "rough", "ousand", "erefore", "reefold"};

const std::vector<std::string> COMMON_SPLIT_PDF_WORDS = {
    "GAME",      "BONUS",     "CLASS",      "FEATS",      "LEVEL",     "MAGIC",
    "RULES",     "TABLE",     "BATTLE",     "COMBAT",     "DAMAGE",    "HEROES",
    "POWERS",    "SKILLS",    "SPELLS",     "CLASSES",    "DEFENSE",   "EXAMPLE",
    "MONSTER",   "SECTION",   "WELCOME",    "CONTENTS",   "HANDBOOK",  "CHARACTER",
    "ENCOUNTER", "EQUIPMENT", "BACKGROUND", "CHARACTERS", "GAMEMASTER"};

namespace {

std::u32string pdf_code_points(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) out.push_back(base::next_code_point(text, i));
    return out;
}

// Length in characters: UTF-8 continuation bytes are not counted, so the limits below treat
// accented and plain text alike.
size_t length_of(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string first_character(std::string_view text) {
    if (text.empty()) return {};
    size_t i = 0;
    base::next_code_point(text, i);
    return std::string(text.substr(0, i));
}

// The second comparison asks for a letter that has another case. A digit or a sign equals both its
// forms and so starts neither lower nor upper.
bool starts_lower(std::string_view text) {
    const std::string c = first_character(text);
    return !c.empty() && base::to_lower_unicode(c) == c && base::to_upper_unicode(c) != c;
}

bool starts_upper(std::string_view text) {
    const std::string c = first_character(text);
    return !c.empty() && base::to_upper_unicode(c) == c && base::to_lower_unicode(c) != c;
}

std::vector<std::string> lines_of(std::string_view text) { return base::split(text, '\n'); }

void silence_poppler() {
    // A static initialiser runs once, even when several threads arrive together; the error
    // function it sets is global to poppler.
    static const bool done = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)done;
}

std::string page_text(poppler::page& page, poppler::page::text_layout_enum mode) {
    try {
        // An empty rectangle stands for the whole page.
        const poppler::byte_array bytes = page.text(poppler::rectf(), mode).to_utf8();
        return std::string(bytes.begin(), bytes.end());
    } catch (...) {
        // A failed extraction counts as an empty text, so the other layout can still supply the
        // page.
        return {};
    }
}

// Runs of three or more short lines of letters only become one line.
std::string join_short_word_runs(const std::string& text) {
    static const base::Regex word_line(R"(^[A-Za-z'\x{2019}-]+$)");
    const std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j < lines.size() && length_of(lines[j]) <= 14 && word_line.full_match(lines[j])) ++j;
        // Three lines "Armour", "Class", "Bonus" become "Armour Class Bonus"; two such lines stay
        // apart, as they may well be short headings.
        if (j - i >= 3) {
            std::vector<std::string> run(lines.begin() + static_cast<long>(i),
                                         lines.begin() + static_cast<long>(j));
            out.push_back(base::join(run, " "));
            i = j;
        } else {
            out.push_back(lines[i]);
            ++i;
        }
    }
    return base::join(out, "\n");
}

std::string without_space_before_punctuation(std::string_view text) {
    // White space includes line breaks here, so a line that begins with a comma is drawn up to the
    // end of the line before.
    static const base::Regex space_before(R"(\s+([.,;:!?]))");
    const std::string subject(text);
    return space_before.replace(subject, [&subject](const base::Regex::Match& m) {
        return std::string(m.group(subject, 1));
    });
}

}  // namespace

// Some fonts deliver the "Th" ligature as a private-use character. Each such character is judged
// separately by the letters that follow it throughout the text, and is replaced only when enough
// of these are known tails of "Th" words.
std::string repair_private_use_pdf_th_glyphs(std::string_view input) {
    std::set<char32_t> glyphs;
    for (char32_t cp : pdf_code_points(input))
        if (cp >= 0xE000 && cp <= 0xF8FF) glyphs.insert(cp);
    std::string text(input);
    for (char32_t glyph : glyphs) {
        std::string g;
        base::append_utf8(g, glyph);
        std::vector<std::string> tails;
        // Searches the untouched input, so replacements already made for another character don't
        // change the evidence.
        for (size_t at = input.find(g); at != std::string_view::npos; at = input.find(g, at + 1)) {
            std::string tail;
            // The limit of 16 bytes is longer than any listed tail, so cutting a long word can't
            // make it match one.
            for (size_t k = at + g.size(); k < input.size() && tail.size() < 16; ++k) {
                const char c = input[k];
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
                tail += c;
            }
            if (!tail.empty()) tails.push_back(base::to_lower_ascii(tail));
        }
        // Fewer than three occurrences followed by letters are too little evidence, and the
        // character stays.
        if (tails.size() < 3) continue;
        const size_t known =
            static_cast<size_t>(std::count_if(tails.begin(), tails.end(), [](const std::string& t) {
                return std::find(PDF_PRIVATE_TH_WORD_TAILS.begin(), PDF_PRIVATE_TH_WORD_TAILS.end(),
                                 t) != PDF_PRIVATE_TH_WORD_TAILS.end();
            }));
        // At least 60 percent must be known, in whole numbers: of 5 tails 3 suffice (30 against
        // 30), 2 do not (20 against 30).
        if (known * 10 < tails.size() * 6) continue;
        std::string out;
        for (size_t i = 0; i < text.size();) {
            // Even an accepted character is replaced only directly before an ASCII letter; at the
            // end of the text or before a blank it stays.
            if (text.compare(i, g.size(), g) == 0 && i + g.size() < text.size() &&
                std::isalpha(static_cast<unsigned char>(text[i + g.size()])) &&
                static_cast<unsigned char>(text[i + g.size()]) < 0x80) {
                out += "Th";
                i += g.size();
            } else {
                out += text[i++];
            }
        }
        text = std::move(out);
    }
    return text;
}

std::string repair_spaced_pdf_heading_words(std::string_view input) {
    static const base::Regex split_word(R"(\b([B-HJ-Z])\s+([A-Z]{2,})\b)");
    const std::string subject(input);
    return split_word.replace(subject, [&subject](const base::Regex::Match& m) {
        const std::string joined =
            std::string(m.group(subject, 1)) + std::string(m.group(subject, 2));
        if (std::find(COMMON_SPLIT_PDF_WORDS.begin(), COMMON_SPLIT_PDF_WORDS.end(), joined) !=
            COMMON_SPLIT_PDF_WORDS.end())
            return joined;
        return std::string(m.text(subject));
    });
}

// The marker must be followed by white space: "12. Item" starts a list, "12.5" does not. As the
// line is stripped first, a marker without text is no list start either.
bool is_pdf_list_start(std::string_view line) {
    static const base::Regex list_start(R"(^(?:[*\x{2022}-]|\d+[.)]|\)|\([A-Za-z0-9]+\))\s)");
    // Only the line's start decides.
    const std::string_view s = base::python_strip_view(line);
    const auto m = list_start.search(s.substr(0, 64));
    return m && m->start == 0;
}

// Tells lines that stand alone, such as blanks, page lines, list starts and headings, from lines
// of running text. List starts count too, so callers that let an item continue on the next line
// test for them separately.
bool is_pdf_boundary_line(std::string_view line) {
    static const base::Regex page_line(R"(^page \d+$)", {.caseless = true});
    const std::string_view s = base::python_strip_view(line);
    if (s.empty()) return true;
    if (s.size() <= 32 && page_line.full_match(s)) return true;
    if (is_pdf_list_start(s)) return true;
    // A character is at most four bytes: longer texts are longer than both limits.
    if (s.size() > 90 * 4) return false;
    const size_t length = length_of(s);
    // A short line ending in a colon introduces what follows and is not joined to it.
    if (length <= 90 && s.back() == ':') return true;
    if (length <= 70) {
        size_t letters = 0, capitals = 0;
        for (char c : s) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ++letters;
            if (c >= 'A' && c <= 'Z') ++capitals;
        }
        // Three quarters of the ASCII letters must be capitals. "CHAPTER Two" has 8 of 10 and
        // passes (32 against 30); "Part ONE" has 4 of 7 and fails (16 against 21).
        if (letters > 0 && capitals * 4 >= letters * 3) return true;
    }
    return false;
}

// Decides whether current continues previous. The tests run in order and the first that applies
// wins, so a hyphen before a small letter is settled before sentence ends and length are looked
// at.
bool should_join_pdf_lines(std::string_view previous, std::string_view current) {
    const std::string_view p = base::python_rstrip_view(previous);
    const std::string_view c = base::python_strip_view(current);
    if (p.empty() || c.empty()) return false;
    // A list item may go on in the next line, so a list start is allowed as previous but not as
    // current.
    if ((is_pdf_boundary_line(previous) && !is_pdf_list_start(previous)) ||
        is_pdf_boundary_line(current))
        return false;
    if (p.back() == '-' && starts_lower(c)) return true;
    if ((p.back() == '.' || p.back() == '!' || p.back() == '?') && starts_upper(c)) return false;
    // The byte count is never below the character count, so the first test spares counting short
    // texts. From 95 characters on, only a small letter shows that the sentence continues.
    if (p.size() < 95 || length_of(p) < 95) return true;
    return starts_lower(c);
}

// Collects lines in paragraph until one does not continue it, then moves the paragraph to out. The
// text compared with each new line is the whole paragraph so far, so the length limit in
// should_join_pdf_lines applies to that and not to the last line alone.
std::string reflow_pdf_paragraphs(std::string_view text) {
    std::vector<std::string> out;
    std::string paragraph;
    auto flush = [&] {
        // exchange leaves paragraph empty, so a second flush in a row adds nothing.
        if (!paragraph.empty()) out.push_back(std::exchange(paragraph, {}));
    };
    for (const std::string& raw : lines_of(text)) {
        const std::string line = base::python_strip(raw);
        if (line.empty()) {
            flush();
            // Several blank lines leave one empty entry, and blank lines at the very start leave
            // none.
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            continue;
        }
        // Headings and page lines go straight to the output. List starts pass on to the code
        // below, where they open a paragraph that can take up further lines.
        if (is_pdf_boundary_line(line) && !is_pdf_list_start(line)) {
            flush();
            out.push_back(line);
            continue;
        }
        if (!paragraph.empty() && should_join_pdf_lines(paragraph, line)) {
            if (paragraph.back() == '-' && starts_lower(line)) {
                // The hyphen at the line's end goes and no blank is added: "exam-" and "ple"
                // become "example".
                paragraph.pop_back();
                paragraph += line;
            } else {
                paragraph += " " + line;
            }
            continue;
        }
        flush();
        paragraph = line;
    }
    flush();
    std::string joined = without_space_before_punctuation(base::join(out, "\n"));
    // Three or more line breaks, also with blanks between them, shrink to two, which is one empty
    // line.
    static const base::Regex many_breaks(R"(\n(?:[^\S\n]*\n){2,})");
    return many_breaks.replace(joined, "\n\n");
}

// The order matters: the repairs of characters and split words need the original line breaks,
// which the reflow at the end mostly replaces with blanks.
std::string clean_pdf_extracted_text(std::string_view input) {
    std::string text = collapse_and_split_lines(input);
    text = repair_private_use_pdf_th_glyphs(text);
    // Done before blanks are collapsed, so an unreadable character next to a blank leaves a single
    // blank.
    text = base::replace_all(text, "\uFFFD", " ");
    static const base::Regex spaces(" {2,}");
    text = spaces.replace(text, " ");
    text = repair_spaced_pdf_heading_words(text);
    // Joins a letter cut off from its word, "T" and "he" on two lines, to "The". Left to the
    // reflow, the lone capital would count as a heading and stay on its own line.
    static const base::Regex split_initial(R"((?m)^([A-Za-z])\n(?=[a-z]))");
    text = split_initial.replace(
        text, [&text](const base::Regex::Match& m) { return std::string(m.group(text, 1)); });
    // Joins "1" and "st" on two lines to "1st"; the reflow would make "1 st" of them.
    static const base::Regex split_ordinal(R"((?m)^(\d+)\n(?=(?:st|nd|rd|th)\b))");
    text = split_ordinal.replace(
        text, [&text](const base::Regex::Match& m) { return std::string(m.group(text, 1)); });
    text = without_space_before_punctuation(text);
    text = join_short_word_runs(text);
    return base::python_strip(reflow_pdf_paragraphs(text));
}

namespace {

// Rates an extraction by signs of broken layout, lower being better: very short lines, several
// spaced dashes in a line, wide gaps and a small average line length.
double score_of(std::string_view raw_text, const std::string& cleaned) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(cleaned))
        if (std::string t = base::python_strip(line); !t.empty()) lines.push_back(std::move(t));
    // A text with nothing left gets a very large value, so that it loses against ordinary text.
    if (lines.empty()) return 100000;
    double score = 0;
    size_t total = 0;
    for (const std::string& line : lines) {
        const size_t length = length_of(line);
        total += length;
        // A line of one or two characters also meets the next test and so costs 10 points in
        // total.
        if (length <= 2) score += 8;
        if (length <= 8) score += 2;
        size_t dashes = 0;
        for (size_t at = line.find(" - "); at != std::string::npos; at = line.find(" - ", at + 1))
            ++dashes;
        // The first spaced dash in a line is free, and each further one costs 20: three dashes add
        // 40.
        if (dashes > 1) score += 20.0 * static_cast<double>(dashes - 1);
    }
    static const base::Regex wide(" {8,}");
    // Counted in the raw text, because cleaning shrinks runs of blanks to one and would hide the
    // gaps.
    score += static_cast<double>(wide.find_all(raw_text).size());
    const double average = static_cast<double>(total) / static_cast<double>(lines.size());
    // An average of 20 characters adds 15 points; from 35 on nothing is added.
    if (average < 35) score += 35 - average;
    return score;
}

}  // namespace

double pdf_extraction_score(std::string_view raw_text) {
    return score_of(raw_text, clean_pdf_extracted_text(raw_text));
}

std::string best_pdf_page_text(const std::string& layout_text, const std::string& raw_text) {
    std::string best;
    double best_score = 0;
    bool have = false;
    for (const std::string* raw : {&layout_text, &raw_text}) {
        std::string cleaned = clean_pdf_extracted_text(*raw);
        if (cleaned.empty()) continue;
        // The score cleans the raw text as the candidate was cleaned: once is enough.
        const double score = score_of(*raw, cleaned);
        // The strict comparison lets the layout text win a tie, as it is tried first. The flag is
        // needed because best_score starts at 0, which no later score could beat.
        if (!have || score < best_score) {
            best = std::move(cleaned);
            best_score = score;
            have = true;
        }
    }
    return best;
}

namespace {

// The pages in [first, last) of a document of their own (poppler's documents are
// not shared between threads); a page that fails leaves its error.
void read_pages(const fs::path& path, const std::string& password, int first, int last,
                std::vector<std::string>& texts, std::vector<bool>& failed) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(path.string(), password, password));
    for (int index = first; index < last; ++index) {
        // When the document itself did not open, each page of this share is marked as failed.
        std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
        if (!page) {
            failed[static_cast<size_t>(index)] = true;
            continue;
        }
        // Each worker writes only to the elements of its own pages, and the vector is not resized
        // meanwhile, so no lock is needed.
        texts[static_cast<size_t>(index)] =
            best_pdf_page_text(page_text(*page, poppler::page::physical_layout),
                               page_text(*page, poppler::page::raw_order_layout));
    }
}

}  // namespace

std::string read_pdf_document(const fs::path& path, const PasswordPrompt& ask_password) {
    silence_poppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    if (!document) throw std::runtime_error("The PDF could not be opened.");
    std::string password;
    // A PDF that opens without a password (one with only an owner's password,
    // say) is read as it is; one that needs one asks.
    if (document->is_locked()) {
        // A missing prompt is treated like a cancelled one.
        const std::optional<std::string> answer =
            ask_password ? ask_password(path, "PDF") : std::nullopt;
        if (!answer) throw std::runtime_error("The PDF is password protected.");
        password = *answer;
        // The same password is given as the owner's and as the user's, so either kind opens the
        // document.
        document.reset(poppler::document::load_from_file(path.string(), password, password));
        if (!document || document->is_locked())
            throw std::runtime_error("The PDF password was not accepted.");
    }
    const int pages = document->pages();
    // Only the page count was needed from this copy; each worker opens its own.
    document.reset();
    std::vector<std::string> texts(static_cast<size_t>(pages));
    // Pages are independent: a long document is read on a few threads at once.
    const int threads =
        std::clamp(std::min<int>(static_cast<int>(std::thread::hardware_concurrency()), 4), 1,
                   std::max(1, pages / 16));
    std::vector<std::thread> workers;
    // One vector per worker, because vector<bool> packs its elements into shared words and threads
    // setting neighbouring bits would race.
    std::vector<std::vector<bool>> failures(static_cast<size_t>(threads),
                                            std::vector<bool>(static_cast<size_t>(pages), false));
    // Rounded up so that no page is left over. 50 pages on three threads give shares of 17:
    // [0,17), [17,34) and [34,50). There is one thread for each full 16 pages, at least one and at
    // most four.
    const int share = (pages + threads - 1) / std::max(1, threads);
    for (int t = 0; t < threads; ++t) {
        const int first = t * share, last = std::min(pages, first + share);
        // A document without pages has a share of 0, so no worker starts and the read ends with
        // the error for missing text.
        if (first >= last) break;
        // The loop's values are copied because they change while the thread runs; the rest is held
        // by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t, first, last] {
            read_pages(path, password, first, last, texts, failures[static_cast<size_t>(t)]);
        });
    }
    for (auto& worker : workers) worker.join();
    std::vector<std::string> blocks;
    for (int index = 0; index < pages; ++index) {
        // One failed page fails the whole read, and the lowest page number is the one reported.
        for (const auto& f : failures)
            if (f[static_cast<size_t>(index)])
                throw std::runtime_error("Could not extract page " + std::to_string(index + 1) +
                                         " from the PDF.");
        // A page without text is left out, but the others keep their real numbers: after page 1
        // may come "Page 3".
        if (!texts[static_cast<size_t>(index)].empty())
            blocks.push_back("Page " + std::to_string(index + 1) + "\n" +
                             texts[static_cast<size_t>(index)]);
    }
    if (blocks.empty()) throw std::runtime_error("No readable text was found in this PDF.");
    return base::python_strip(base::join(blocks, "\n\n"));
}

std::optional<int> pdf_page_count(const fs::path& path) {
    silence_poppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    // A locked document has no page tree to count until it is opened with its
    // password; poppler's count of one crashes.
    if (!document || document->is_locked()) return std::nullopt;
    return document->pages();
}

namespace {

struct GlibDocument {
    PopplerDocument* doc = nullptr;
    ~GlibDocument() {
        if (doc) g_object_unref(doc);
    }
};

// Levels of the outline read; deeper items are left out. No real outline nests
// this far, and poppler is never asked to open the items below: it reads each
// level by walking all of its ancestors and frees the opened tree recursively.
constexpr int OUTLINE_LEVELS = 64;

// Walks the items of one level in the loop and their children by recursion, so rows come in
// reading order, parents before children. The iterator must already stand on an item, and it is
// freed by whoever made it.
void walk_outline(PopplerDocument* doc, PopplerIndexIter* iter, int level,
                  std::vector<PdfOutlineRow>& rows) {
    do {
        PopplerAction* action = poppler_index_iter_get_action(iter);
        if (action) {
            std::string title = action->any.title ? base::python_strip(action->any.title) : "";
            // 0 means no page in this document; such items, links to web pages for instance, give
            // no row, but their children are still visited.
            int page = 0;
            if (action->type == POPPLER_ACTION_GOTO_DEST && action->goto_dest.dest) {
                const PopplerDest* dest = action->goto_dest.dest;
                // A named destination carries no page of its own and has to be looked up in the
                // document; the result is a new object to be freed here.
                if (dest->type == POPPLER_DEST_NAMED && dest->named_dest) {
                    if (PopplerDest* named = poppler_document_find_dest(doc, dest->named_dest)) {
                        page = named->page_num;
                        poppler_dest_free(named);
                    }
                } else {
                    page = dest->page_num;
                }
            }
            if (!title.empty() && page >= 1) rows.push_back({level, std::move(title), page});
            poppler_action_free(action);
        }
        PopplerIndexIter* child =
            level + 1 < OUTLINE_LEVELS ? poppler_index_iter_get_child(iter) : nullptr;
        if (child) {
            walk_outline(doc, child, level + 1, rows);
            poppler_index_iter_free(child);
        }
    } while (poppler_index_iter_next(iter));
}

// The code-point offset of a byte offset.
std::int64_t position_of(std::string_view text, size_t byte_offset) {
    return static_cast<std::int64_t>(length_of(text.substr(0, byte_offset)));
}

}  // namespace

std::vector<PdfOutlineRow> flatten_pdf_outline(const fs::path& path) {
    std::vector<PdfOutlineRow> rows;
    GError* error = nullptr;
    // A file URI can only be built from an absolute path.
    gchar* uri = g_filename_to_uri(fs::absolute(path).c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return rows;
    }
    GlibDocument document;
    document.doc = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document.doc) {
        if (error) g_error_free(error);
        return rows;
    }
    // A document without an outline gives no iterator, and the result is an empty list.
    if (PopplerIndexIter* iter = poppler_index_iter_new(document.doc)) {
        walk_outline(document.doc, iter, 0, rows);
        poppler_index_iter_free(iter);
    }
    return rows;
}

// Finds for each outline row its title within the text of its page. The text must have the form
// read_pdf_document gives it. A title that is not found leaves the bookmark at the page line, and
// a page missing from the text leaves it at the start.
Json pdf_outline_bookmarks(const fs::path& path, std::string_view rendered_text) {
    Json bookmarks = Json::array();
    if (base::casefold(path.extension().string()) != ".pdf") return bookmarks;
    std::set<std::pair<std::string, int>> seen;
    const std::string text(rendered_text);
    static const base::Regex next_marker(R"(\n[^\S\n]*\nPage \d+\n)");
    for (const PdfOutlineRow& row : flatten_pdf_outline(path)) {
        // Rows with the same page and a title differing only in letter case give one bookmark, the
        // first.
        if (!seen.insert({base::casefold(row.title), row.page}).second) continue;
        // The line break ends the number, so looking for page 1 does not stop at "Page 12".
        const std::string marker = "Page " + std::to_string(row.page) + "\n";
        size_t position = 0;
        const size_t at = text.find(marker);
        if (at != std::string::npos) {
            position = at;
            const size_t start = at + marker.size();
            // The next page line bounds the search, so a title is not picked up from a later page.
            const auto next = next_marker.search(text, start);
            const size_t end = next ? next->start : text.size();
            std::string pattern;
            // Escapes ASCII signs so that the title is matched literally: "A.1" becomes "A\.1".
            // Bytes of longer UTF-8 characters stay as they are, since a backslash between them
            // would break the character.
            for (char c : row.title) {
                if (!std::isalnum(static_cast<unsigned char>(c)) &&
                    static_cast<unsigned char>(c) < 0x80)
                    pattern += '\\';
                pattern += c;
            }
            const base::Regex title(pattern, {.caseless = true});
            const std::string_view page(text.data() + start, end - start);
            if (const auto found = title.search(page)) position = start + found->start;
        }
        // Searches back from the byte before the position to find where its line starts; position
        // 0 has no such byte and is handled separately.
        const size_t line_start = text.rfind('\n', position == 0 ? 0 : position - 1);
        const size_t from = position == 0 || line_start == std::string::npos ? 0 : line_start + 1;
        // On the last line find returns npos, which min turns into the end of the text.
        const size_t to = std::min(text.find('\n', position), text.size());
        std::string current = base::python_strip(text.substr(from, to - from));
        if (current.empty()) current = "Page " + std::to_string(row.page);
        const auto line_number =
            std::count(text.begin(), text.begin() + static_cast<long>(position), '\n') + 1;
        // The level shows as two blanks each before the name. The position is converted to
        // characters, while the calculations above work in bytes.
        bookmarks.push_back(
            {{"name", std::string(static_cast<size_t>(row.level) * 2, ' ') + row.title},
             {"position", position_of(text, position)},
             {"line", line_number},
             {"source", "pdf_outline"},
             {"page", row.page},
             {"current_line", current},
             {"previous_line", ""},
             {"next_line", ""},
             {"selected_text", ""}});
    }
    return bookmarks;
}

}  // namespace quilmo::word
