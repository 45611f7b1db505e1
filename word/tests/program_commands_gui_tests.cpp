// QuilmoWord as its main assembles it: the window with the navigation, writing and AI
// commands installed has a handler for every menu row and Command Centre record, so
// no command the user can reach answers that it is not available.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/command_records.h"
#include "word/window/frame_ai_tools.h"
#include "word/window/frame_navigation.h"
#include "word/window/frame_writing.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;

TEST(QuilmoWordProgram, EveryMenuRowAndCommandCentreRecordHasItsHandler) {
    shell::testing::print_wx_asserts();
    word::testing::fresh_data_root();
    if (!shell::has_program_context())
        shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    auto speaker = make_word_speaker();
    auto* frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return std::string(); }});
    install_navigation_commands(*frame);
    install_writing_commands(*frame);
    install_ai_commands(*frame);

    std::set<std::string> missing;
    for (const MenuTable& menu : word_menus())
        for (const MenuRow& row : menu.rows)
            if (row.id != 0 && !frame->command_handlers().count(row.id))
                missing.insert(row.name.empty() ? row.label : row.name);
    for (const CommandRecord& record : word_command_records())
        if (!frame->command_handlers().count(record.id)) missing.insert(record.name);
    frame->Destroy();
    shell::testing::pump(30ms);
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string names;
        for (const std::string& name : missing) names += name + "; ";
        return names;
    }();
}

}  // namespace
