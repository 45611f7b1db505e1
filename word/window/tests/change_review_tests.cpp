// The change review's tokens, matcher and segments (the opcodes held against
// /usr/bin/python3's difflib), labels and final text, and the thesaurus answers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "word/window/change_review.h"

namespace {

using namespace quilmo::word;

// difflib's opcodes for two token lists, one token per line of each file (as JSON).
std::vector<MatchOpcode> python_opcodes(const std::vector<std::string>& a,
                                        const std::vector<std::string>& b) {
    // The tokens travel in files and not on the command line, so quotes, line breaks and blanks
    // inside them need no shell quoting.
    quilmo::base::testing::TempDir dir;
    // Writes a JSON array of strings. Quotes, backslashes, line breaks and tabs are escaped; a
    // token with any other control character would be refused by Python's strict JSON reader, so
    // new cases must keep to these. Other bytes, UTF-8 included, go through unchanged.
    const auto write = [](const std::filesystem::path& path, const std::vector<std::string>& t) {
        std::ofstream out(path, std::ios::binary);
        out << "[";
        for (std::size_t i = 0; i < t.size(); ++i) {
            out << (i ? "," : "") << "\"";
            for (char c : t[i]) {
                if (c == '"' || c == '\\')
                    out << '\\' << c;
                else if (c == '\n')
                    out << "\\n";
                else if (c == '\t')
                    out << "\\t";
                else
                    out << c;
            }
            out << "\"";
        }
        out << "]";
    };
    write(dir / "a.json", a);
    write(dir / "b.json", b);
    // autojunk=False matters for the long text: by default difflib leaves very frequent items out
    // of its matching once the second list has 200 items, and the blanks between words would be
    // among them. print(*o) writes the tag and four indexes separated by blanks, as the reading
    // loop expects.
    const std::string command =
        "/usr/bin/python3 -c 'import difflib,json,sys\n"
        "a=json.load(open(sys.argv[1]));b=json.load(open(sys.argv[2]))\n"
        "for o in difflib.SequenceMatcher(None,a,b,autojunk=False).get_opcodes(): print(*o)' " +
        (dir / "a.json").string() + " " + (dir / "b.json").string();
    std::vector<MatchOpcode> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty result makes the comparison fail, so a missing python3 shows up as failed tests and
    // not as silently passed ones.
    if (!pipe) return out;
    // Room for 15 characters and the terminator, matching the width in the format; difflib's
    // longest tag, replace, has 7.
    char tag[16];
    std::size_t a1, a2, b1, b2;
    while (std::fscanf(pipe, "%15s %zu %zu %zu %zu", tag, &a1, &a2, &b1, &b2) == 5)
        out.push_back({tag, a1, a2, b1, b2});
    ::pclose(pipe);
    return out;
}

// Either kind of apostrophe stays inside its word, a run of blanks or of line breaks is one token,
// and each punctuation mark stands alone, so 3.5 becomes three tokens. Nothing may be dropped, as
// the joined tokens must give back the text byte for byte.
TEST(ChangeReview, TokensJoinToTheText) {
    const std::string text = "Don’t  stop, it's 3.5\tnow!\n\nCafé";
    const auto tokens = change_review_tokens(text);
    EXPECT_EQ(tokens, (std::vector<std::string>{"Don’t", "  ", "stop", ",", " ", "it's", " ", "3",
                                                ".", "5", "\t", "now", "!", "\n\n", "Café"}));
    std::string joined;
    for (const auto& t : tokens) joined += t;
    EXPECT_EQ(joined, text);
}

TEST(ChangeReview, OpcodesEqualPythonsDifflib) {
    // The cases cover a replacement, an empty list on either side, equal lists, and repeated words
    // where several matches are possible and the choice among them must be Python's.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"The cat sat on the mat.", "The dog sat on a mat!"},
        {"a b a b a b c", "b a b a c c a"},
        {"", "new words here"},
        {"old words gone", ""},
        {"same text", "same text"},
        {"one two three four five six seven", "zero one three four six seven eight"},
        {"x x x y y y x x x", "y x x x y y x x y"},
    };
    for (const auto& [a, b] : cases) {
        const auto ta = change_review_tokens(a), tb = change_review_tokens(b);
        EXPECT_EQ(sequence_opcodes(ta, tb), python_opcodes(ta, tb)) << a << " | " << b;
    }
    // A longer text with every tenth word changed, as the review meets it.
    std::string original, rewrite;
    // Words repeat every 37 and a full stop follows every 13th, so there are many false matches to
    // choose from. Positions 9, 19 and so on get a new word, 60 changes in all.
    for (int i = 0; i < 600; ++i) {
        const std::string word = "w" + std::to_string(i % 37);
        original += word + (i % 13 == 12 ? ". " : " ");
        rewrite += (i % 10 == 9 ? "new" + std::to_string(i) : word) + (i % 13 == 12 ? ". " : " ");
    }
    const auto ta = change_review_tokens(original), tb = change_review_tokens(rewrite);
    EXPECT_EQ(sequence_opcodes(ta, tb), python_opcodes(ta, tb));
    // Small alphabets, where equally long blocks compete and the earliest must win.
    unsigned seed = 7;
    // A small generator with a fixed seed gives the same lists on every run. Unsigned overflow
    // simply wraps. The upper 16 bits are used because the low bits of such a generator repeat
    // after a few steps, and % 4 would see just those.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> a, b;
        // Lengths run from 20 to 79 tokens.
        const std::size_t na = 20 + next() % 60, nb = 20 + next() % 60;
        // The index is 0 to 3, so one of the four characters is taken, the blank among them, and
        // never the string's terminator.
        for (std::size_t i = 0; i < na; ++i) a.push_back(std::string(1, "ab c"[next() % 4]));
        for (std::size_t i = 0; i < nb; ++i) b.push_back(std::string(1, "ab c"[next() % 4]));
        EXPECT_EQ(sequence_opcodes(a, b), python_opcodes(a, b)) << "round " << round;
    }
}

TEST(ChangeReview, SegmentsOfferVisibleChangesUpToTheLimit) {
    const auto cat = chatgpt_change_review_segments("The cat sat.", "The dog sat.");
    ASSERT_EQ(cat.change_indexes.size(), 1u);
    const ChangeSegment& change = cat.segments[cat.change_indexes[0]];
    EXPECT_EQ(change_label(change), "cat changed to dog");
    EXPECT_EQ(change.original_sentence, "The cat sat.");
    EXPECT_EQ(change.replacement_sentence, "The dog sat.");
    // Works on a copy so that both outcomes can be compared. The two fields do different jobs:
    // accepted decides which side goes into the final text, decision is what the label puts in
    // front.
    auto rejected = cat.segments;
    rejected[cat.change_indexes[0]].accepted = false;
    rejected[cat.change_indexes[0]].decision = "Rejected";
    EXPECT_EQ(change_label(rejected[cat.change_indexes[0]]), "Rejected, cat changed to dog");
    EXPECT_EQ(change_review_final_text(rejected), "The cat sat.");
    EXPECT_EQ(change_review_final_text(cat.segments), "The dog sat.");

    // Changes of white space alone are applied without being offered.
    const auto spaces = chatgpt_change_review_segments("a  b\nc", "a b c");
    // The double blank and the line break both differ, but neither is offered, and the final text
    // still has the new spacing.
    EXPECT_TRUE(spaces.change_indexes.empty());
    EXPECT_EQ(change_review_final_text(spaces.segments), "a b c");

    // 150 scattered changes: the first 100 and one holding the rest.
    std::string original, rewrite;
    // Words 5, 15 and so on up to 1495 are new, which makes 150 changes.
    for (int i = 0; i < 1500; ++i) {
        original += "word" + std::to_string(i) + " ";
        rewrite += (i % 10 == 5 ? "new" + std::to_string(i) : "word" + std::to_string(i)) + " ";
    }
    const auto many = chatgpt_change_review_segments(original, rewrite);
    ASSERT_EQ(many.change_indexes.size(), 101u);
    // The hundredth change is word 995 (5 + 99 * 10), so the last segment starts with the blank
    // after it and word996. It holds the unchanged words between the remaining 50 changes too,
    // which is why it is one replacement reaching to the end.
    const ChangeSegment& rest = many.segments.back();
    EXPECT_EQ(rest.tag, "replace");
    EXPECT_EQ(rest.original.rfind(" word996 ", 0), 0u);
    EXPECT_EQ(change_review_final_text(many.segments), rewrite);
}

TEST(ChangeReview, SentenceContextsAndLabels) {
    const std::string text = "First one. Second\nline here! Third?";
    // The range is given as byte offsets: 11 to 17 is Second. A line break ends a sentence just as
    // a full stop does, so "line here!" is not part of it.
    EXPECT_EQ(change_review_sentence_context(text, 11, 17), "Second");
    EXPECT_EQ(change_review_sentence_context(text, 18, 22), "line here!");
    // An empty range, such as an insertion has in the original, still finds the sentence around
    // it.
    EXPECT_EQ(change_review_sentence_context(text, 0, 0), "First one.");
    EXPECT_EQ(change_review_sentence_context("a.\n. ", 3, 3), ".");
    // An end beyond the text must be tolerated.
    EXPECT_EQ(change_review_sentence_context("", 0, 4), "");
    EXPECT_EQ(change_short_text("  \n "), "blank");
    // Blanks at the cut are dropped, so the dots follow the last letter directly.
    EXPECT_EQ(change_short_text(std::string(66, 'a') + "   bbbb"), std::string(66, 'a') + "...");
    // With no original the label says inserted, and with no replacement, as below, removed; the
    // text is trimmed for the label.
    ChangeSegment inserted;
    inserted.replacement = " new words";
    inserted.changed = true;
    EXPECT_EQ(change_label(inserted), "inserted new words");
    ChangeSegment removed;
    removed.original = "old";
    removed.changed = true;
    removed.decision = "Accepted";
    EXPECT_EQ(change_label(removed), "Accepted, removed old");
}

TEST(ChangeReview, ThesaurusAlternativesAndPrompts) {
    // List marks, quotes and an explanation after a colon are stripped before comparing, so the
    // quoted third line is a repeat of the first and is left out.
    EXPECT_EQ(chatgpt_thesaurus_alternatives("1. quick\n- Fast: moving rapidly\n\"quick\"\n"),
              (std::vector<std::string>{"quick", "Fast"}));
    // Repeats are found without regard to case, so RAPID goes and the first spelling stays. The
    // line with just a colon has nothing left after stripping and gives no entry.
    EXPECT_EQ(chatgpt_thesaurus_alternatives("  * 'rapid' \n2) Swift\n\u2022 brisk\n\n:\nRAPID"),
              (std::vector<std::string>{"rapid", "Swift", "brisk"}));
    std::string fifty_five;
    // All 55 words differ, so the shortening to 50 comes from the limit and not from removed
    // repeats.
    for (int i = 0; i < 55; ++i) fifty_five += "w" + std::to_string(i) + "\n";
    EXPECT_EQ(chatgpt_thesaurus_alternatives(fifty_five).size(), 50u);
    EXPECT_EQ(chatgpt_question_prompt("Answer.", "  Who?  "),
              "Answer.\n\nUser question:\nWho?\n\nAnswer the question using only the supplied "
              "text where possible. If the supplied text does not contain enough information, say "
              "so clearly.");
    // The folder and only the last extension are removed: report.final.pdf keeps report.final.
    EXPECT_EQ(
        chatgpt_suggested_filename(std::filesystem::path("/d/report.final.pdf"), " accessible.txt"),
        "report.final accessible.txt");
    EXPECT_EQ(chatgpt_suggested_filename(std::nullopt, " enhanced PDF.txt"),
              "ChatGPT document enhanced PDF.txt");
    // A 413 answer is turned into an explanation, while an error that is not recognised, like the
    // timeout below, comes back word for word.
    EXPECT_NE(enhanced_pdf_error_text("413: Payload Too Large").find("upload payload is too large"),
              std::string::npos);
    EXPECT_EQ(enhanced_pdf_error_text("timeout"), "timeout");
}

}  // namespace
