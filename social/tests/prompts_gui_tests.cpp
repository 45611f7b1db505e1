// The small prompts and the Command Centre on the virtual desktop: what each
// getter makes of the input, Enter on the user list, and the palette over the
// host window's command rows with what the stand-in screen reader hears.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "social/posting/pick_dialogs.h"
#include "social/settings/command_palette_dialog.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/host_frame.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace {

using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::send_keys;

// Drives the small dialogs over a real host window, partly by reading their getters and partly by
// sending key presses into a running modal loop. SetUp brings the host to the front before a
// dialog is built and then installs a speaker on a manual clock; TearDown takes the speaker out
// again before the members go. A test that calls ShowModal first arranges the poller that will act
// in the dialog, because ShowModal blocks until something closes it. Speech is checked through the
// heard log, which is marked before the key that should cause it.
class PromptsGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front: a parent mapped after
        // its dialog takes the focus from it for a moment.
        ASSERT_TRUE(shell::testing::wait_focus(host->field, 10s));
        set_speaker_for_testing(&speaker);
    }
    void TearDown() override {
        // The speaker is a member of this fixture, so the global pointer has to be cleared before
        // the fixture is destroyed.
        set_speaker_for_testing(nullptr);
        // Destroy on a top-level window only queues the deletion, and the pump that follows gives
        // the event loop time to carry it out.
        host->Destroy();
        platform::testing::pump(20ms);
    }
    // Call this before ShowModal and hold the returned poller until ShowModal returns, as the
    // tests below do.
    std::unique_ptr<Poller> keys_in(wxDialog* dialog, wxWindow* control, std::string keys) {
        return shell::testing::keys_once_in_front(dialog, control, std::move(keys));
    }

    TempDir dir;
    HostFrame* host = nullptr;
    shell::ManualScheduler speech_clock;
    // Declared after speech_clock, whose address it holds, so the clock is built first and
    // destroyed last.
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
};

TEST_F(PromptsGui, GettersTidyTheInputAndAPasswordStaysAsTyped) {
    // Outer spaces and the whole run of leading @ signs go, so " @@name " reads as "name".
    SingleFieldDialog name(host, "Instance Timeline", "Instance", " @@name ");
    EXPECT_EQ(name.get_value(), "name");
    // The last argument makes it a password field: the same kinds of characters that were stripped
    // above are now kept, trailing space included.
    SingleFieldDialog password(host, "Reauthenticate Bluesky Account", "Bluesky app password",
                               "@@pass word ", true);
    EXPECT_EQ(password.get_value(), "@@pass word ");
    EXPECT_TRUE(password.field()->HasFlag(wxTE_PASSWORD));

    for (const auto& [entry, name_read] :
         {std::pair{"Author: @bob", "bob"}, std::pair{"  @@carol  ", "carol"},
          std::pair{"Mentioned: @a@b.test: x", "a@b.test: x"}, std::pair{"", ""}})
        EXPECT_EQ(username_from_choice(entry), name_read) << entry;

    SearchDialog search(host);
    search.field()->SetValue("  cats ");
    EXPECT_EQ(search.get_query(), "cats");
    // The label shown and the type returned differ: "All" stands for an empty type, and "Hashtags"
    // for the lower-case "hashtags".
    EXPECT_EQ(search.get_search_type_label(), "All");
    EXPECT_EQ(search.get_search_type(), "");
    // SetSelection sends no selection event, so the getter has to read the control when it is
    // called.
    search.kind()->SetSelection(search.kind()->FindString("Hashtags"));
    EXPECT_EQ(search.get_search_type(), "hashtags");

    FindDialog find(host, "  dog ", false);
    EXPECT_EQ(find.get_value(), "dog");
    EXPECT_FALSE(find.search_forward());

    ReportDialog user(host, "Report User", "spammer", false);
    // Ticking the box has no effect on a user report: the dialog was made with false, and that
    // decides over the box.
    user.include_box()->SetValue(true);
    EXPECT_FALSE(user.should_include_post());
    EXPECT_EQ(user.get_category(), "other");
    ReportDialog post(host, "Report Post", "spammer", true);
    EXPECT_TRUE(post.should_include_post());
    post.reason()->SetSelection(1);
    EXPECT_EQ(post.get_category(), "spam");
}

TEST_F(PromptsGui, EnterOnTheUserListTakesTheHighlightedEntry) {
    UserChoiceDialog choose(host, "View Profile", {"Author: @alice", "Booster: @bob"});
    // The field starts with the first entry's name, so Enter without moving would give "alice".
    EXPECT_EQ(choose.field()->GetValue(), "alice");
    // This text must lose: Down moves the highlight from the first entry to the second, and the
    // result is "bob", not what was typed.
    choose.field()->ChangeValue("typed over");
    auto enter = keys_in(&choose, choose.list(), "Down Return");
    EXPECT_EQ(choose.ShowModal(), wxID_OK);
    EXPECT_EQ(choose.get_username(), "bob");

    // With no entries the typed text is the result, and it is tidied like a list entry: " Typed:
    // @carol " gives "carol".
    UserChoiceDialog empty(host, "Follow User", {});
    empty.field()->ChangeValue(" Typed: @carol ");
    auto typed = keys_in(&empty, empty.field(), "Return");
    EXPECT_EQ(empty.ShowModal(), wxID_OK);
    EXPECT_EQ(empty.get_username(), "carol");
}

TEST_F(PromptsGui, TheCommandCentreFindsByWordsAndShortcutsAndRunsOnlyAMatch) {
    const auto rows = host->command_palette_commands(true);
    // Builds a new palette for each query, so no earlier filter or selection carries over, and
    // reads back the rows as displayed.
    auto listed = [&](const std::string& typed) {
        CommandPaletteDialog palette(host, rows);
        palette.field()->SetValue(typed);
        palette.update_matches();
        std::vector<std::string> lines;
        for (unsigned i = 0; i < palette.list()->GetCount(); ++i)
            lines.push_back(palette.list()->GetString(i).utf8_string());
        return lines;
    };
    // Neither row shows the word "like", so a command can be found by words that are not in its
    // displayed line.
    EXPECT_EQ(listed("like"), (std::vector<std::string>{"Favourite, Ctrl+F", "Unfavourite"}));
    EXPECT_EQ(listed("shift+r"), (std::vector<std::string>{"Reply All, Ctrl+Shift+R"}));
    // Words match in either order and letter case, and "all" narrows the result to the one reply
    // command that has both.
    EXPECT_EQ(listed("ALL reply"), (std::vector<std::string>{"Reply All, Ctrl+Shift+R"}));
    EXPECT_EQ(listed("  ").size(), rows.size());

    // Where-am-I in the field, then no match: Enter keeps the dialog, OK runs nothing.
    CommandPaletteDialog palette(host, rows);
    // Counts the stages finished: 1 after the where-am-I key, 2 after Enter on an empty list, 3
    // after the OK press. Each poll does at most one stage, so the dialog can handle the keys in
    // between.
    int step = 0;
    Poller poller(
        [&] {
            if (!palette.IsShown()) return false;
            // Sent keys go to whichever window has the focus, so no stage runs until the palette's
            // field has it.
            if (!palette.IsActive() || wxWindow::FindFocus() != palette.field()) {
                force_foreground_window(&palette, palette.field());
                return false;
            }
            if (step == 0) {
                palette.field()->SetValue("rep");
                // Marked before the key is sent, so that speech from opening the dialog cannot
                // satisfy the wait in the next stage.
                log.mark();
                send_keys("ctrl+shift+i");
                ++step;
                return false;
            }
            if (step == 1) {
                // A wait of 0ms only looks. Blocking here would hold up the event loop that has to
                // produce the speech.
                if (!log.wait_heard("Quilmo Command Centre, Command, rep, 4 matching commands",
                                    0ms))
                    return false;
                // "like" alone finds two rows, but the other words match neither, so the list is
                // empty when Return arrives.
                palette.field()->SetValue("nothing like it");
                send_keys("Return");
                ++step;
                return false;
            }
            if (step == 2) {
                EXPECT_TRUE(palette.IsShown());
                EXPECT_EQ(palette.selected_command_id(), std::nullopt);
                // The press is handed straight to the button's handler, so it is processed within
                // this call and does not depend on focus.
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                press.SetEventObject(palette.ok_button());
                palette.ok_button()->GetEventHandler()->ProcessEvent(press);
                ++step;
            }
            return false;
        },
        [&] { palette.EndModal(wxID_CANCEL); }, 20s);
    EXPECT_EQ(palette.ShowModal(), wxID_OK);
    // Shows that OK came from the third stage, and not from the Return sent in the second.
    EXPECT_EQ(step, 3);
    EXPECT_EQ(palette.selected_command_id(), std::nullopt);

    CommandPaletteDialog boost(host, rows);
    boost.field()->SetValue("reblog");
    boost.update_matches();
    EXPECT_EQ(boost.selected_command_id(), 105);
}

}  // namespace

namespace {

TEST_F(PromptsGui, PickDialogsListTheirItemsAndGiveTheChoice) {
    // A title that differs from its address is shown before it; when both are equal the address
    // appears once.
    LinkListDialog links(
        host, {{"Quilmo site", "https://quilmo.test/"}, {"https://b.test/x", "https://b.test/x"}});
    ASSERT_EQ(links.listbox->GetCount(), 2u);
    EXPECT_EQ(links.listbox->GetString(0), "Quilmo site: https://quilmo.test/");
    EXPECT_EQ(links.listbox->GetString(1), "https://b.test/x");
    links.listbox->SetSelection(1);
    EXPECT_EQ(links.selected_url(), "https://b.test/x");
    LinkListDialog none(host, {});
    EXPECT_EQ(none.selected_url(), std::nullopt);

    // A blank description and an absent one both fall back to "Image" and the position counted
    // from 1, so index 1 reads "Image 2".
    ImageAttachmentDialog images(host, {{{"url", "1"}, {"description", "A cat"}},
                                        {{"url", "2"}, {"description", "  "}},
                                        {{"url", "3"}}});
    EXPECT_EQ(images.images_list()->GetString(1), "Image 2");
    EXPECT_EQ(images.images_list()->GetString(2), "Image 3");
    images.images_list()->SetSelection(1);
    EXPECT_EQ(images.selected_attachment()->value("url", ""), "2");

    // Escape closes the text view with the close result; its text is read-only.
    TextViewDialog view(host, "Image Description", "Image description", "A cat on a mat.");
    EXPECT_FALSE(view.text_field()->IsEditable());
    auto escape = keys_in(&view, view.text_field(), "Escape");
    EXPECT_EQ(view.ShowModal(), wxID_CLOSE);
}

}  // namespace
