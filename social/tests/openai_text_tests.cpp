// The OpenAI text services without a network: the tool table, the request
// bodies, the reply's text, the thesaurus reply and the word rules of the runs.
#include <gtest/gtest.h>

#include "social/core/spelling.h"
#include "social/posting/openai_text.h"
#include "social/posting/text_scopes.h"
#include "social/tests/social_test_env.h"

namespace {

using namespace quilmo::social;
using quilmo::social::testing::ScopedVariable;
using Json = nlohmann::ordered_json;

// Checks the pure parts of the text services, those that build a request or read a reply, and the
// functions that find words in a text. Requests are compared as JSON, replies are fed in as
// ready-made JSON or text, and word functions return ranges that start at the first character and
// end one past the last. The tool table alone depends on outside state: its English comes from the
// locale and is kept until the spelling state is reset.
TEST(OpenAIText, TheToolTableNamesItsEnglishByTheRegionAndKeepsItsTwoActions) {
    for (const auto& [locale, english] :
         {std::pair{"en_US.UTF-8", "US English"}, std::pair{"en_GB.UTF-8", "UK English"}}) {
        ScopedVariable lang("LC_ALL", locale);
        // The reset must follow the change of locale, or the second round would still see the
        // English worked out in the first.
        reset_spelling_state_for_testing();
        const auto tools = chatgpt_text_tool_definitions();
        ASSERT_EQ(tools.size(), 20u);
        EXPECT_EQ(tools[0].name, "Spell check the text using " + std::string(english) +
                                     ", correcting capitalisation where necessary.");
        EXPECT_EQ(tools[0].prompt, tools[0].name);
        EXPECT_EQ(tools[1].action, "dictionary");
        EXPECT_EQ(tools[2].action, "thesaurus");
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(tools[2].prompt.rfind("Use the Thesaurus, providing a list of appropriate", 0),
                  0u);
        EXPECT_EQ(tools[3].prompt.find("{english}"), std::string::npos);
        EXPECT_NE(tools[3].prompt.find(english), std::string::npos);
        EXPECT_EQ(tools[19].name, "Rewrite the text as a speech draft.");
        // Only rows 1 and 2 carry an action of their own. The index is printed on failure, since
        // the rows are otherwise hard to tell apart.
        for (size_t i = 3; i < tools.size(); ++i) EXPECT_TRUE(tools[i].action.empty()) << i;
    }
    // The variable went out of scope with the loop, so this drops the state the last locale left
    // behind and later tests work it out afresh.
    reset_spelling_state_for_testing();
}

TEST(OpenAIText, BodiesCarryTheModelTheInstructionsAndTheFramedText) {
    const Json expected = Json::parse(R"({"model": "gpt-5.2", "instructions": "",
        "input": [{"role": "user", "content": [{"type": "input_text",
                   "text": "Tool: Paraphrase the text.\n\nText:\nTeh cat"}]}]})");
    Json built = text_tool_body("Teh cat", "Paraphrase the text.");
    EXPECT_EQ(built["instructions"], CHATGPT_EDITING_INSTRUCTIONS);
    // The instructions were compared on their own just above. Blanking them lets the short
    // expected text cover the rest of the body, key order included.
    built["instructions"] = "";
    EXPECT_EQ(built.dump(), expected.dump());
    const Json translation = translation_body("Bonjour", "Welsh");
    EXPECT_EQ(translation["instructions"], CHATGPT_TRANSLATION_INSTRUCTIONS);
    for (const Json& body : {text_tool_body("Teh cat", "Paraphrase the text."), translation}) {
        const std::string said = body.value("instructions", "");
        for (const char* other : {"JAWS", "Windows"})
            EXPECT_EQ(said.find(other), std::string::npos) << said;
    }
    EXPECT_EQ(translation["input"][0]["content"][0]["text"],
              "Target language: Welsh\n\nText:\nBonjour");
    const Json image = image_description_body("https://x.test/a.png");
    EXPECT_EQ(image["model"], "gpt-4.1-mini");
    EXPECT_FALSE(image.contains("instructions"));
    // The image is the second content item, so an item put before or between them would break this
    // index.
    EXPECT_EQ(image["input"][0]["content"][1],
              Json({{"type", "input_image"}, {"image_url", "https://x.test/a.png"}}));
}

TEST(OpenAIText, TheReplyTextComesFromOutputTextElseFromTheMessageParts) {
    const struct {
        const char* name;
        Json reply;
        std::string text;
    } cases[] = {
        {"output_text wins, trimmed",
         Json({{"output_text", "  done \n"}, {"output", Json::array()}}), "done"},
        {"reasoning then message", Json::parse(R"({"output": [{"type": "reasoning", "summary": []},
            {"type": "message", "content": [{"type": "output_text", "text": "glad"}]}]})"),
         "glad"},
        {"two parts",
         Json::parse(R"({"output": [{"content": [{"text": "one"}, {"text": " two "}]}]})"),
         "one\n two"},
        {"parts that are not text",
         Json::parse(R"({"output": [{"content": [{"text": 3}, 5]}, 7]})"), ""},
        {"not an object", Json::array({1}), ""},
        {"output_text not a string", Json::parse(R"({"output_text": 1})"), ""},
    };
    // Trimming applies to the joined text and not to each part: "one" and " two " join as "one\n
    // two " and end as "one\n two". Parts of the wrong type are passed over without an error.
    for (const auto& c : cases) EXPECT_EQ(response_output_text(c.reply), c.text) << c.name;
}

TEST(OpenAIText, ThesaurusRepliesGiveTheWordsOnceEachAndAtMostFifty) {
    // Numbering, bullets and quotes are stripped and the line is cut at its colon, so "1. glad:
    // pleased" gives "glad". 'GLAD' is then a repeat, since letter case is ignored, and "  :
    // nothing" has no word left before the colon.
    EXPECT_EQ(chatgpt_thesaurus_alternatives("1. glad: pleased\n2) Happy\n- \"content\"\n"
                                             "\xE2\x80\xA2 'GLAD'\n* joyful : very happy\n"
                                             "\n  : nothing\n3.cheerful"),
              (std::vector<std::string>{"glad", "Happy", "content", "joyful", "cheerful"}));
    std::string many;
    // Sixty different words are offered, word0 to word59, so the cut at fifty ends on word49.
    for (int i = 0; i < 60; ++i) many += "word" + std::to_string(i) + "\n";
    const auto fifty = chatgpt_thesaurus_alternatives(many);
    ASSERT_EQ(fifty.size(), 50u);
    EXPECT_EQ(fifty.back(), "word49");
}

TEST(OpenAIText, TheWordAtTheCursorAndCtrlDeletesRange) {
    // Positions for the ranges below: "I" is 0 to 1, "am" 2 to 4, "glad" 5 to 9, then two spaces,
    // and "today" 11 to 16, where the text ends.
    const std::u32string text = U"I am glad  today";
    // The cursor inside a word, at its start, and just after it (the next word).
    EXPECT_EQ(word_scope(text, 7, 7), (TextRange{5, 9}));
    EXPECT_EQ(word_scope(text, 5, 5), (TextRange{5, 9}));
    EXPECT_EQ(word_scope(text, 9, 9), (TextRange{11, 16}));
    EXPECT_EQ(word_scope(text, 16, 16), std::nullopt);
    // A selection that trims to one word; two words fall back to the cursor rule.
    EXPECT_EQ(word_scope(text, 4, 10), (TextRange{5, 9}));
    // The selection from 0 to 9 covers three words, so the search goes on from 9 and finds
    // "today". Starting from 0 would have given "I".
    EXPECT_EQ(word_scope(text, 9, 0), (TextRange{11, 16}));
    // Digits glued to letters make no word, nor do letters touching another script.
    EXPECT_EQ(text_words(U"2nd abc123 caf\u00e9 don't x-ray"),
              (std::vector<TextRange>{{16, 21}, {22, 23}, {24, 27}}));

    EXPECT_EQ(next_word_deletion(text, 5, 5), (TextRange{5, 11}));  // the word and two spaces
    EXPECT_EQ(next_word_deletion(text, 9, 9), (TextRange{9, 16}));  // spaces, word, not after
    EXPECT_EQ(next_word_deletion(text, 16, 16), (TextRange{16, 16}));
    // A selection made backwards is put in order first, and then exactly that selection is the
    // range, with no word rule applied.
    EXPECT_EQ(next_word_deletion(text, 10, 2), (TextRange{2, 10}));
    // The word is taken from the cursor on and not from its start, so 7 inside "glad" gives "ad".
    EXPECT_EQ(word_at_or_after(text, 7), U"ad");
    // Nothing follows position 9, the end of this text, so the last word before it is used
    // instead.
    EXPECT_EQ(word_at_or_after(U"one two  ", 9), U"two");
    EXPECT_EQ(word_at_or_after(U"   ", 1), U"");
}

}  // namespace
