// The profile editors on the virtual desktop: the Mastodon editor's rows and
// limits from the server's record, its Save checks and the update the loopback
// server receives; the Bluesky editor's fixed limits and image checks, and a new
// name and avatar that the local network's AppView then shows.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/bluesky_client.h"
#include "social/core/help_texts.h"
#include "social/core/mastodon_client.h"
#include "social/settings/profile_editors.h"
#include "social/tests/account_host.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/network_test_support.h"
#include "social/ui/activation.h"
#include "social/variant.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// A 1 by 1 PNG.
void write_png(const fs::path& file) {
    // The file is made by decoding the text through the shell, so the exit code of the pipe is the
    // only sign of success. A failed ASSERT leaves this helper but not the test that called it;
    // the caller goes on without the image.
    ASSERT_EQ(run_shell("echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                        "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg== | base64 -d > " +
                        quoted(file.string())),
              0);
}

// Searches the live list of top-level windows, because the help window is opened by a key press
// and no test holds a pointer to it. A help window that is hidden but still in the list is passed
// over. Returns null when none is shown; the caller does not own the result.
shell::ContextHelpDialog* open_help_window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// Gives each test a shown host window, a speaker whose clock the test owns and a log of what was
// heard. The speaker keeps a pointer to speech_clock, so the clock is declared first and destroyed
// last.
class ProfileEditorGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new AccountHost(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front.
        wait_until([&] { return host->IsActive(); }, 10s);
        set_speaker_for_testing(&speaker);
    }
    // Runs before the members are destroyed: the global speaker is unset while the member it
    // points to still exists. Destroy only schedules the deletion of a top-level window, so the
    // short pump lets it happen while dir and the speaker are alive.
    void TearDown() override {
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    TempDir dir;
    // A plain pointer, since wxWidgets deletes the window after Destroy; TearDown must not delete
    // it itself.
    AccountHost* host = nullptr;
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
    shell::testing::RecordingPrompts prompts;
};

// Six fields lie above the limit of 4 and below the 10 rows of the largest case, so a row count
// shows the limit at work and not the amount of data. The two notes differ to show which one an
// editor reads.
Json six_fields_account() {
    Json fields = Json::array();
    for (int i = 1; i <= 6; ++i)
        fields.push_back(Json{{"name", "Name " + std::to_string(i)},
                              {"value", "<p>Value " + std::to_string(i) + "</p>"}});
    return Json{{"id", "1"},
                {"acct", "reader"},
                {"display_name", "Reader"},
                {"note", "<p>Server note</p>"},
                {"locked", true},
                {"source", {{"privacy", "direct"}, {"note", "Plain note"}, {"language", "en"}}},
                {"fields", fields}};
}

// Builds one editor for each limits record and compares rows and title, then walks a single editor
// with four rows through its start values, its limits and a refused Save.
TEST_F(ProfileEditorGui, MastodonRowsAndLimitsFollowTheServersRecord) {
    struct Case {
        Json limits;
        std::size_t rows;
        std::string title;
    };
    // In every title the name is "Reader", 6 characters, and the text "Plain note", 10. A limit of
    // 0 counts as not given and falls back to 4 rows and 500 characters, 12 rows are cut to 10,
    // and a negative count gives no rows. A null record gives the same defaults as zeros.
    const Case cases[] = {
        {Json{{"max_fields", 0}, {"max_note_length", 0}}, 4,
         "Edit Profile - name 6 of 30, text 10 of 500"},
        {Json{{"max_fields", 12}, {"max_display_name_length", 50}}, 10,
         "Edit Profile - name 6 of 50, text 10 of 500"},
        {Json{{"max_fields", -1}}, 0, "Edit Profile - name 6 of 30, text 10 of 500"},
        {nullptr, 4, "Edit Profile - name 6 of 30, text 10 of 500"},
    };
    for (const Case& c : cases) {
        EditProfileDialog editor(host, six_fields_account(), c.limits);
        EXPECT_EQ(editor.field_rows().size(), c.rows) << c.limits.dump();
        EXPECT_EQ(editor.GetTitle().utf8_string(), c.title);
        // The update has one entry for each row, blank ones included: with 10 rows and six stored
        // fields it still holds 10.
        EXPECT_EQ(editor.get_profile_update()["fields"].size(), c.rows);
    }

    EditProfileDialog editor(host, six_fields_account(), Json{{"max_fields", 4}});
    // Start values: the source note first, a stored field value made plain.
    EXPECT_EQ(editor.profile_text_field()->GetValue(), "Plain note");
    EXPECT_EQ(editor.field_rows()[3].second->GetValue(), "Value 4");
    EXPECT_TRUE(editor.option_boxes()[0].first->GetValue());  // locked
    EXPECT_TRUE(editor.option_boxes()[5].first->GetValue());  // show_featured missing: on
    // None of the record's keys sets this box, and unlike the one before it, it starts off.
    EXPECT_FALSE(editor.option_boxes()[6].first->GetValue());
    // The record's "direct" does not carry over as the default privacy; the choice starts at
    // "Public" instead.
    EXPECT_EQ(editor.privacy_choice()->GetStringSelection(), "Public");  // "direct"
    EXPECT_EQ(editor.quote_policy_choice()->GetStringSelection(), "Everyone");
    EXPECT_EQ(editor.notebook()->GetPageCount(), 4u);
    // The note in HTML must not turn up among the details either, as the editor already shows the
    // source note.
    EXPECT_EQ(editor.details_field()->GetValue().utf8_string().find("Server note"),
              std::string::npos);

    // The counting title follows every keystroke, also past the limit; a character
    // outside the Basic Multilingual Plane counts once.
    editor.display_name_field()->SetValue(
        wxString::FromUTF8(std::string(30, 'n') + " \xF0\x9F\x98\x80"));
    // 30 letters, a space and one emoji make 32. Counting UTF-16 units would give 33 and counting
    // UTF-8 bytes 35, so this number tells the three ways apart.
    EXPECT_EQ(editor.GetTitle().utf8_string(), "Edit Profile - name 32 of 30, text 10 of 500");
    // Exactly 30 of 30 is still allowed, and spaces around the profile text are no problem for
    // Save.
    editor.display_name_field()->SetValue(std::string(30, 'n'));
    editor.profile_text_field()->SetValue(" text ");
    EXPECT_TRUE(editor.save_problems().empty());
    // At the limit passes; a trailing space more fails, as typed before trimming.
    editor.display_name_field()->SetValue(std::string(30, 'n') + " ");
    // 256 is one over the limit of 255 for both the name and the value of a row. They are set in
    // different rows so that each message must name its own row.
    editor.field_rows()[1].first->SetValue(std::string(256, 'x'));
    editor.field_rows()[2].second->SetValue(std::string(256, 'y'));
    // The quotes are removed before the file is looked for, so the message below is about the
    // missing file and not about the quoting.
    editor.avatar_field()->SetValue("\"" + (dir.path / "missing.png").string() + "\"");
    editor.second_image_field()->SetValue("$HOME/none.png");
    // The order is name, rows, then images. Messages count rows from 1, so field_rows()[1] is
    // reported as "Field 2".
    EXPECT_EQ(editor.save_problems(),
              (std::vector<std::string>{"Display name is longer than 30 characters.",
                                        "Field 2 name is longer than 255 characters.",
                                        "Field 3 value is longer than 255 characters.",
                                        "Avatar image could not be found.",
                                        "Header image could not be found."}));
    // Save shows them all in one box and keeps the editor open.
    shell::testing::show_modal(editor, [&] {
        // The same five problems are joined with CR LF into one message. An ASSERT in this
        // callback leaves only the callback, and the modal dialog is still ended by the helper
        // around it.
        editor.on_save();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(
            prompts.shown[0].first,
            "Display name is longer than 30 characters.\r\nField 2 name is longer than 255 "
            "characters.\r\nField 3 value is longer than 255 characters.\r\nAvatar image could "
            "not be found.\r\nHeader image could not be found.");
        EXPECT_EQ(prompts.shown[0].second, "QuilmoSocial");
        EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
        EXPECT_TRUE(editor.IsShown());
    });

    // Quotes and environment references are cleaned before the check.
    write_png(dir.path / "face.png");
    ScopedVariable where("QUILMO_TEST_IMAGES", dir.path.c_str());
    // Spaces outside the quotes go, then the quotes, then the %NAME% form is replaced by the
    // variable's value.
    EXPECT_EQ(clean_image_path("  \"%QUILMO_TEST_IMAGES%/face.png\" "),
              (dir.path / "face.png").string());
    // The ${NAME} form works as well. No file "a" exists here: cleaning a path does not check that
    // it leads anywhere.
    EXPECT_EQ(clean_image_path("${QUILMO_TEST_IMAGES}/a"), (dir.path / "a").string());
    // A name that is not set stays in the path as typed rather than becoming an empty text, which
    // would turn this into "/a".
    EXPECT_EQ(clean_image_path("$NO_SUCH_QUILMO_NAME/a"), "$NO_SUCH_QUILMO_NAME/a");
}

// Follows one save from the controls through get_profile_update and the host to the form the
// server receives, then repeats the same update against a refusal.
TEST_F(ProfileEditorGui, MastodonSaveSendsTheUpdateWithItsFieldsInOrder) {
    MastodonServer server;
    auto client = std::make_shared<MastodonClient>(server.account());
    Json account = client->verify_credentials();
    // The six fields replace whatever the server holds, so the editor has to cut them to the
    // server's limit of 4.
    account["fields"] = six_fields_account()["fields"];
    const Json limits = client->account_limits();
    ASSERT_EQ(limits["max_fields"], 4);
    EditProfileDialog editor(host, account, limits);
    ASSERT_EQ(editor.field_rows().size(), 4u);
    // A blanked row in the middle shows whether later rows keep their place.
    editor.field_rows()[1].first->SetValue("");
    editor.field_rows()[1].second->SetValue("");
    editor.field_rows()[3].second->SetValue(" https://reader.test ");
    editor.display_name_field()->SetValue(" Reader Two ");
    editor.option_boxes()[1].first->SetValue(true);

    // ShowModal blocks until the dialog ends, so the save has to be started beforehand and run
    // from inside the modal loop. The check returns false until the dialog is modal. If that never
    // happens, the second callback cancels the dialog and the assertion on wxID_OK fails instead
    // of the test hanging.
    Poller save(
        [&] {
            if (!editor.IsModal()) return false;
            editor.on_save();
            return true;
        },
        [&] { editor.EndModal(wxID_CANCEL); });
    ASSERT_EQ(editor.ShowModal(), wxID_OK);
    // The dialog has ended but the editor object is still in scope, so its controls can be read.
    const ProfileUpdate update = editor.get_profile_update();
    EXPECT_EQ(update["display_name"], "Reader Two");
    EXPECT_EQ(update["fields"][1], (Json{{"name", ""}, {"value", ""}}));
    Account stored = server.account()->snapshot();
    ASSERT_TRUE(host->apply_profile_update(*client, update, stored));
    EXPECT_TRUE(log.wait_heard("Profile updated"));
    // The new profile name goes to the server; the local account record still reads "reader"
    // afterwards.
    EXPECT_EQ(stored.display_name, "reader");
    EXPECT_EQ(stored.account_id, server.reader_id);

    const auto sent = server.peer.requests_to("/api/v1/accounts/update_credentials");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> field_keys;
    // rfind with position 0 tests for a prefix. The keys are kept in the order in which the form
    // gives them.
    for (const auto& [key, value] : sent[0].form)
        if (key.rfind("fields_attributes", 0) == 0) field_keys.push_back(key + "=" + value);
    // Indexes start at 0 and stop at 3. The blank row is sent as two empty values, so "Name 3"
    // keeps index 2 and does not move up; the last value has lost its outer spaces.
    EXPECT_EQ(field_keys,
              (std::vector<std::string>{
                  "fields_attributes[0][name]=Name 1", "fields_attributes[0][value]=Value 1",
                  "fields_attributes[1][name]=", "fields_attributes[1][value]=",
                  "fields_attributes[2][name]=Name 3", "fields_attributes[2][value]=Value 3",
                  "fields_attributes[3][name]=Name 4",
                  "fields_attributes[3][value]=https://reader.test"}));
    // The flag must travel in the form body, so the query has none and the loop below has to find
    // it.
    EXPECT_EQ(sent[0].query_value("bot"), "");
    bool bot = false;
    for (const auto& [key, value] : sent[0].form) bot = bot || (key == "bot" && value == "true");
    EXPECT_TRUE(bot);
    EXPECT_EQ(server.peer.account_json(server.reader_id)["display_name"], "Reader Two");

    // A refused update is said as such and leaves the stored account as it was.
    server.peer.fail_path("/api/v1/accounts/update_credentials", 422);
    // A marker value: had the failed call written to the account, "kept" would be gone.
    stored.display_name = "kept";
    EXPECT_FALSE(host->apply_profile_update(*client, update, stored));
    ASSERT_EQ(host->errors.size(), 1u);
    // Only the beginning is compared, since the text after it depends on the error.
    EXPECT_EQ(host->errors[0].rfind("Could not update profile. ", 0), 0u);
    EXPECT_EQ(stored.display_name, "kept");
}

// Opens the context help by its key on one check box, reads the text from the help window and
// closes it with Escape, all while the editor stays modal.
TEST_F(ProfileEditorGui, OptionBoxHelpGivesItsExplanationAndTheKeys) {
    EditProfileDialog editor(host, six_fields_account());
    shell::testing::show_modal(editor, [&] {
        // The box lies on the Options page, which must be the selected one before the box can take
        // the focus.
        editor.notebook()->SetSelection(2);
        wxCheckBox* bot = editor.option_boxes()[1].first;
        std::string help;
        // Keys go to whichever window has the focus at that moment, so a help text for another
        // control is possible. Each round starts again with the focus, and the loop ends at the
        // right opening words or after five rounds.
        for (int attempt = 0; attempt < 5 && help.rfind("This is This account is a bot", 0) != 0;
             ++attempt) {
            ASSERT_TRUE(wait_until(
                [&] {
                    if (!editor.IsActive()) force_foreground_window(&editor, bot);
                    if (wxWindow::FindFocus() != bot) bot->SetFocus();
                    return editor.IsActive() && wxWindow::FindFocus() == bot;
                },
                10s));
            help.clear();
            bool escape_sent = false;
            // Made before the key is sent, because the help window runs its own modal loop and the
            // poller must already be waiting to act inside it.
            Poller poller(
                [&] {
                    auto* shown = open_help_window();
                    // Escape may only be sent once the help text itself has the focus; sent
                    // earlier it could reach the editor and close that instead.
                    if (!shown || !shown->IsActive() ||
                        wxWindow::FindFocus() != shown->help_text_control())
                        return false;
                    if (!escape_sent) {
                        help = shown->help_text_control()->GetValue().utf8_string();
                        send_keys("Escape");
                        escape_sent = true;
                    }
                    return true;
                },
                [] {
                    // The way out when the help text does not get the focus within 4 seconds: the
                    // window is closed directly, help stays empty and the next round can begin.
                    if (auto* shown = open_help_window()) shown->EndModal(wxID_CLOSE);
                },
                4s);
            send_keys("ctrl+alt+z");
            // Both conditions are needed: the next round must not press the key while the old help
            // window is still open.
            ASSERT_TRUE(wait_until([&] { return poller.done() && !open_help_window(); }, 15s));
        }
        // The explanation is looked up by "This is a bot account", while the box is introduced by
        // its label, "This account is a bot".
        EXPECT_EQ(help, "This is This account is a bot on the Options tab in Edit Profile.\n\n" +
                            mastodon_profile_option_help("This is a bot account") +
                            "\n\nSpace checks or unchecks it.\nTab moves to the next profile "
                            "option.\nShift+Tab moves to the previous profile option.\n\nPress "
                            "Escape to close this window.");
        // Escape closed the help window only.
        EXPECT_TRUE(editor.IsShown());
    });
}

TEST_F(ProfileEditorGui, KeysChangeTabsAndWhereAmISpeaksTheCounts) {
    const Json account{{"id", "did:plc:carol"}, {"acct", "carol.test"}, {"display_name", "Carol"}};
    EditBlueskyProfileDialog editor(host, account);
    shell::testing::show_modal(editor, [&] {
        wxTextCtrl* name = editor.display_name_field();
        // Activation and focus are asked for again at each poll, since the keys below reach the
        // name field only when both hold.
        ASSERT_TRUE(wait_until(
            [&] {
                if (!editor.IsActive()) force_foreground_window(&editor, name);
                if (wxWindow::FindFocus() != name) name->SetFocus();
                return editor.IsActive() && wxWindow::FindFocus() == name;
            },
            10s));
        // The spoken line is built from the title with its counts, the word "dialog" and the
        // focused field. "Carol" gives 5, and an account without a note gives 0.
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(log.wait_heard(
            "Edit Bluesky Profile - name 5 of 64, text 0 of 256 dialog, Display name"));
        send_keys("ctrl+Tab");
        EXPECT_TRUE(wait_until([&] { return editor.notebook()->GetSelection() == 1; }, 10s));
        send_keys("ctrl+shift+Tab");
        EXPECT_TRUE(wait_until([&] { return editor.notebook()->GetSelection() == 0; }, 10s));
    });
}

// Here the limits are fixed at 64 and 256 and no server record is passed in. Covers the start
// values, both image checks, the finished update and the Browse button's handler.
TEST_F(ProfileEditorGui, BlueskyLimitsAndImageChecks) {
    const Json account{{"id", "did:plc:carol"},
                       {"acct", "carol.test"},
                       {"display_name", "Carol"},
                       {"note", "First line\n\n  second   line"}};
    EditBlueskyProfileDialog editor(host, account);
    EXPECT_EQ(editor.GetTitle().utf8_string(),
              "Edit Bluesky Profile - name 5 of 64, text 22 of 256");
    // Runs of spaces and line breaks become single spaces: 10 characters, one space and 11 more
    // give the 22 in the title.
    EXPECT_EQ(editor.profile_text_field()->GetValue(), "First line second line");
    editor.profile_text_field()->SetValue("");
    EXPECT_EQ(editor.GetTitle().utf8_string(),
              "Edit Bluesky Profile - name 5 of 64, text 0 of 256");
    EXPECT_EQ(editor.notebook()->GetPageCount(), 2u);

    editor.display_name_field()->SetValue(std::string(65, 'c'));
    EXPECT_EQ(editor.save_problems(),
              std::vector<std::string>{"Display name is longer than 64 characters."});
    editor.display_name_field()->SetValue(std::string(64, 'c'));

    const fs::path gif = dir.path / "big.gif";
    // One byte over 1048576, with an ending that is not accepted, so this one file breaks both
    // image rules.
    write_all(gif, std::string(1048577, 'g'));
    const fs::path exact = dir.path / "exact.PNG";
    // Exactly at the size limit, with its ending in capitals. The content is no real image, so
    // only the ending and the size can be what lets it pass.
    write_all(exact, std::string(1048576, 'p'));
    editor.avatar_field()->SetValue(gif.string());
    editor.second_image_field()->SetValue(exact.string());
    shell::testing::show_modal(editor, [&] {
        // Both messages are about the avatar; the second image adds none.
        editor.on_save();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(
            prompts.shown[0].first,
            "Avatar image must be a PNG or JPEG file.\r\nAvatar image must be 1 MB or smaller.");
        // For a missing file only that is reported, with no word on its size or type.
        editor.avatar_field()->SetValue((dir.path / "gone.jpg").string());
        EXPECT_EQ(editor.save_problems(),
                  std::vector<std::string>{"Avatar image could not be found."});
        // An empty field means no image was chosen and is not a problem.
        editor.avatar_field()->SetValue("");
        EXPECT_TRUE(editor.save_problems().empty());
        const ProfileUpdate update = editor.get_profile_update();
        // All four keys are present even when empty. The image goes in as a path, not as its
        // bytes.
        EXPECT_EQ(update, (ProfileUpdate{{"display_name", std::string(64, 'c')},
                                         {"note", ""},
                                         {"avatar_path", ""},
                                         {"banner_path", exact.string()}}));
        // Browse puts the chosen file in the field; Cancel changes nothing.
        prompts.open_files = [&](const shell::FileRequest&) {
            return std::optional<std::vector<std::string>>{{exact.string()}};
        };
        editor.browse_image(editor.avatar_field(), "Choose avatar image");
        EXPECT_EQ(editor.avatar_field()->GetValue().utf8_string(), exact.string());
        ASSERT_FALSE(prompts.open_requests.empty());
        EXPECT_EQ(prompts.open_requests.back().title, "Choose avatar image");
        EXPECT_EQ(prompts.open_requests.back().wildcard,
                  "Image files (*.jpg;*.jpeg;*.png)|*.jpg;*.jpeg;*.png|All files (*.*)|*.*");
        // An empty optional stands for Cancel; the field must keep the path from the Browse
        // before.
        prompts.open_files = [](const shell::FileRequest&) { return std::nullopt; };
        editor.browse_image(editor.avatar_field(), "Choose avatar image");
        EXPECT_EQ(editor.avatar_field()->GetValue().utf8_string(), exact.string());
    });
}

// Needs the local Bluesky network. The update is written through the client, then read back
// through the profile query until the new name and an avatar appear.
TEST_F(ProfileEditorGui, BlueskyNameAndAvatarSavedShowInTheAppView) {
    const NetworkPerson dana = network_person("dana");
    const std::string pds = network_pds();
    // Set before the first request below, which must go to the local server.
    set_bluesky_settings({pds, "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});
    const std::string& handle = dana.handle;
    const auto& shared = dana.account;
    BlueskyClient& client = *dana.client;
    Json me;
    // An exception counts as "not ready yet" and leads to another try, for up to 20 seconds.
    ASSERT_TRUE(wait_until(
        [&] {
            try {
                me = client.verify_credentials();
                return me.is_object() && !me.value("id", "").empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        20s));
    // No display name yet: the handle stands in, and saving keeps it.
    EditBlueskyProfileDialog editor(host, me);
    EXPECT_EQ(editor.display_name_field()->GetValue().utf8_string(), handle);
    write_png(dir.path / "avatar.png");
    editor.display_name_field()->SetValue("Dana Sky");
    editor.avatar_field()->SetValue((dir.path / "avatar.png").string());
    ASSERT_TRUE(editor.save_problems().empty());
    Account stored = shared->snapshot();
    ASSERT_TRUE(host->apply_profile_update(client, editor.get_profile_update(), stored));
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(host->errors.empty()) << host->errors.front();

    Json profile;
    // Saving and showing are separate steps on this network, so the first answers may still be the
    // old profile. The last answer read is printed if the wait runs out.
    EXPECT_TRUE(wait_until(
        [&] {
            try {
                profile = *http_json_request(
                    pds + "/xrpc/app.bsky.actor.getProfile?actor=" + me.value("id", ""), "GET",
                    shared->snapshot().access_token);
                return profile.value("displayName", "") == "Dana Sky" &&
                       !profile.value("avatar", "").empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        20s))
        << profile.dump();
}

}  // namespace
