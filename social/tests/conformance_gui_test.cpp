// QuilmoSocial's line of the conformance suite: the main window, its shared
// dialogs (both sound pack dialogs, the restore dialog and the spell-check
// dialog), the posting, prompt and AI text dialogs and Options over it, and the
// sound pack saves.
#include <filesystem>
#include <fstream>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/tests/conformance.h"
#include "shell/wx_scheduler.h"
#include "social/core/settings_backups.h"
#include "social/core/sound_manager.h"
#include "social/posting/account_choice_dialog.h"
#include "social/posting/ai_text_dialogs.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/posting/pick_dialogs.h"
#include "social/posting/poll_vote_dialog.h"
#include "social/posting/post_details_dialog.h"
#include "social/posting/profile_dialog.h"
#include "social/posting/record_audio_dialog.h"
#include "social/settings/account_dialogs.h"
#include "social/settings/command_palette_dialog.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/manage_accounts_dialog.h"
#include "social/settings/nicknames_dialogs.h"
#include "social/settings/options_dialog.h"
#include "social/settings/outbox_dialogs.h"
#include "social/settings/profile_editors.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/host_frame.h"
#include "social/timeline/main_frame.h"
#include "social/ui/backup_restore_dialog.h"
#include "social/ui/sound_pack_dialogs.h"
#include "social/ui/speaker.h"
#include "social/ui/spell_check_dialog.h"
#include "social/variant.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using shell::testing::ConformanceRun;

// Steps that only need a parent window pass run.main as it is. This is for those that need
// MainFrame's own members, such as sound_manager(), settings() or posts(), and it relies on
// open_main having returned a MainFrame.
MainFrame* host(ConformanceRun& run) { return run.main_as<MainFrame>(); }

// A Default pack of one short WAV per event, a second pack, and two backups.
void fixture(const fs::path& data) {
    // The folder name is also the pack name that the Options step selects, so the two must change
    // together.
    const fs::path pack = data / "Sounds" / "Default";
    fs::create_directories(pack);
    // The delete step under saves picks this pack by the name Mine and expects that name in the
    // spoken message. It gets no sounds, since only its name is used here.
    fs::create_directories(data / "Sounds" / "Mine");
    // A valid 16-bit mono WAV of 80 silent samples.
    std::string wav = "RIFF";
    // WAV numbers are little-endian, so the lowest byte goes first: 8000 is 0x1F40 and is written
    // as 40 1F 00 00. The shift binds tighter than the mask, so each pass moves the wanted byte
    // down and then cuts it out.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        wav.push_back(char(v & 0xff));
        wav.push_back(char(v >> 8));
    };
    // The RIFF size counts what follows this field: 36 bytes of headers and 160 of samples, 196 in
    // all. The whole file is 8 bytes longer, 204. The 160 here, in the data chunk's size and in
    // the appended zeros must stay equal, or the header no longer fits the file.
    u32(36 + 160);
    wav += "WAVEfmt ";
    // The format chunk is 16 bytes long and its fields have a fixed order: PCM, one channel, 8000
    // samples a second, bytes a second, bytes a sample frame, bits a sample. The last three follow
    // from each other: 16 bits on one channel make 2 bytes a frame, and 8000 frames of 2 bytes
    // make 16000 bytes a second.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(160);
    // 160 bytes are 80 samples of 2 bytes, which at 8000 a second last 10 milliseconds. Zero is
    // silence in signed 16-bit samples.
    wav.append(160, '\0');
    // The file names come from the program's own event list, so an event added there gets its file
    // without a change here.
    for (const auto& event : labelled_sound_events())
        std::ofstream(pack / (std::string(event.file_stem) + ".wav"), std::ios::binary) << wav;
    fs::create_directories(data / "Settings");
    // Each pass writes its own number into settings.json, so the two backups differ in content as
    // well as in age. The folder is left with the second pass's files, n being 1.
    for (int i = 0; i < 2; ++i) {
        std::ofstream(data / "Settings" / "accounts.json") << "[]";
        std::ofstream(data / "Settings" / "settings.json") << "{\"n\": " << i << "}";
        // The streams above are temporaries, closed at the end of their statements, so both files
        // are complete on disk before the backup is made. The first pass is dated two hours back
        // and the second one hour back, which gives the backups different times in oldest-first
        // order.
        create_settings_backup(data, std::chrono::system_clock::now() - std::chrono::hours(2 - i));
    }
}

// Tells the conformance suite how to start the program, which dialogs to open over its main
// window, which saves to try and what the command palette should answer. Building the line opens
// no window: the steps are lambdas that act only when called with a run, and the main window and
// the dialogs take their paths from that run's data folder. A new dialog needs one more entry
// under windows, with its own sample data.
const shell::testing::ConformanceLine& social_line() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Designated initializers must follow the order in which ConformanceLine declares its
    // members, so a new one goes in at its declared place, not at the end by habit.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoSocial",
        .record = &quilmo_social_variant(),
        .fixture = fixture,
        .open_main =
            [](ConformanceRun& run) {
                // Its folder holds no account: the add-account step is cancelled.
                run.in_next_dialog([](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
                // The cancelling handler is queued above, before the frame is built, because a
                // modal dialog holds up the code that opened it: queued afterwards, it would come
                // too late to end the add-account step.
                MainFrame::Services services;
                services.data_folder = run.data_folder;
                services.scheduler = &shell::ui_scheduler();
                services.speaker = &speaker();
                // A fixed answer keeps the run the same whether or not a screen reader is running
                // on the machine.
                services.screen_reader_check = [] { return true; };
                // The services are moved into the frame, so they must be complete by now and not
                // be read afterwards. The frame is made with new because wxWidgets deletes a
                // top-level window itself once it is destroyed, which a local object would not
                // survive.
                auto* frame = new MainFrame(std::move(services));
                frame->Show();
                return frame;
            },
        .windows =
            {
                {"Soundpacks Manager",
                 [](ConformanceRun& run) {
                     // This and most entries below keep the dialog as a local object. ShowModal
                     // returns only when something ends the dialog, so the object outlives its
                     // time on screen and is destroyed when the step returns. Any state the dialog
                     // should show has to be set before ShowModal.
                     SoundpacksManagerDialog manager(run.main, host(run)->sound_manager());
                     manager.ShowModal();
                 }},
                {"Add Soundpack",
                 [](ConformanceRun& run) {
                     SoundpackEditorDialog editor(run.main, host(run)->sound_manager());
                     editor.ShowModal();
                 }},
                {"Restore Settings Backup",
                 [](ConformanceRun& run) {
                     // The list is read when the step runs, not when the line is built, so it
                     // shows the backups that are in the run's folder at that moment.
                     SettingsBackupRestoreDialog restore(run.main,
                                                         list_settings_backups(run.data_folder));
                     restore.ShowModal();
                 }},
                {"Spell Check",
                 [](ConformanceRun& run) {
                     // The sample has the same misspelling twice, once with a capital and once
                     // without. The function returns a pointer, unlike the dialogs built in place
                     // in the other steps.
                     auto dialog = make_spell_check_dialog(run.main, "Teh cat saw teh dog");
                     dialog->ShowModal();
                 }},
                {"ChatGPT Text Tools",
                 [](ConformanceRun& run) {
                     ChatGPTTextToolsDialog tools(run.main, chatgpt_text_tool_definitions(),
                                                  "Teh cat saw teh dog", "cat", true);
                     tools.ShowModal();
                 }},
                {"Translate Text",
                 [](ConformanceRun& run) {
                     TranslateTextDialog translate(run.main, "Bonjour tout le monde");
                     translate.ShowModal();
                 }},
                {"Thesaurus",
                 [](ConformanceRun& run) {
                     ChatGPTThesaurusDialog thesaurus(run.main, "glad",
                                                      {"pleased", "content", "happy"});
                     thesaurus.ShowModal();
                 }},
                {"Compose",
                 [](ConformanceRun& run) {
                     // The options fill the parts of the dialog that a plain new post would leave
                     // empty or hidden: recipients, a spoiler text and the visibility choice.
                     ComposeOptions options;
                     options.title = "Reply";
                     options.label = "Reply text";
                     options.initial_text = "hello";
                     options.show_visibility = true;
                     options.reply_recipients = "@alice";
                     options.initial_spoiler_text = "Spoilers";
                     // Recordings go under the run's own folder, the same one the Record Audio
                     // step uses, so they stay out of a real user's data.
                     options.recording_folder = run.data_folder / "Temp" / "Recordings";
                     ComposeDialog compose(run.main, options);
                     // Every group shown: schedule, media, and the poll (which hides media).
                     for (wxCheckBox* box : {compose.schedule_box(), compose.attach_media_box()})
                         box->SetValue(true);
                     // Setting a wxCheckBox from code sends no event, so the handlers that show
                     // the groups are called by hand. Without these calls the boxes would be
                     // ticked and their groups left as they were.
                     compose.on_schedule_changed();
                     compose.on_attach_media_changed();
                     // The poll comes last because it hides the media group: that group's own
                     // handler has already run by then.
                     compose.poll_box()->SetValue(true);
                     compose.on_poll_changed();
                     for (const char* option : {"Yes", "No"}) {
                         // One field serves all options: each pass fills it and then adds what it
                         // holds, so two passes give the poll Yes and No.
                         compose.poll_option_text()->SetValue(option);
                         compose.on_add_poll_option();
                     }
                     compose.ShowModal();
                 }},
                {"Record Audio",
                 [](ConformanceRun& run) {
                     RecordAudioDialog record(run.main, run.data_folder / "Temp" / "Recordings");
                     record.ShowModal();
                 }},
                {"Direct Message",
                 [](ConformanceRun& run) {
                     DirectMessageDialog message(run.main, "Author: @bob.test", 300);
                     message.ShowModal();
                 }},
                {"Quilmo Command Centre",
                 [](ConformanceRun& run) {
                     // The same call with the same argument feeds the palette table near the end
                     // of this line, so the dialog and the search checks work on one set of
                     // commands.
                     CommandPaletteDialog palette(run.main,
                                                  host(run)->command_palette_commands(true));
                     palette.ShowModal();
                 }},
                {"Single Field",
                 [](ConformanceRun& run) {
                     SingleFieldDialog single(run.main, "Open Hashtag Timeline", "Hashtag");
                     single.ShowModal();
                 }},
                {"Find",
                 [](ConformanceRun& run) {
                     FindDialog find(run.main, "cat");
                     find.ShowModal();
                 }},
                {"Search",
                 [](ConformanceRun& run) {
                     SearchDialog search(run.main);
                     search.ShowModal();
                 }},
                {"User Choice",
                 [](ConformanceRun& run) {
                     UserChoiceDialog choose(run.main, "View Profile",
                                             {"Author: @alice", "Booster: @bob"});
                     choose.ShowModal();
                 }},
                {"Report",
                 [](ConformanceRun& run) {
                     ReportDialog report(run.main, "Report Post", "spammer", true);
                     report.ShowModal();
                 }},
                {"Links",
                 [](ConformanceRun& run) {
                     // One link has a title of its own, the other has its address as its title, so
                     // both kinds of row are listed.
                     LinkListDialog links(run.main, {{"Quilmo", "https://quilmo.test/"},
                                                     {"https://b.test/x", "https://b.test/x"}});
                     links.ShowModal();
                 }},
                {"Text View",
                 [](ConformanceRun& run) {
                     TextViewDialog view(run.main, "Scheduled Post", "Scheduled post",
                                         "Text: hello\r\nWhen: tomorrow");
                     view.ShowModal();
                 }},
                {"Images",
                 [](ConformanceRun& run) {
                     // The second image has no description key at all, which is not the same as an
                     // empty one: the dialog must cope with the key being absent.
                     ImageAttachmentDialog images(
                         run.main, {{{"url", "https://a.test/1.png"}, {"description", "A cat"}},
                                    {{"url", "https://a.test/2.png"}}});
                     images.ShowModal();
                 }},
                {"Post Details",
                 [](ConformanceRun& run) {
                     // The vote counts agree with each other: the only option has 1 vote and the
                     // poll has 1 in total. Change both together, or the sample describes a poll
                     // that cannot exist.
                     Json post{{"id", "1"},
                               {"account", {{"id", "7"}, {"acct", "bob"}, {"display_name", "Bob"}}},
                               {"content", "<p>Tea or coffee?</p>"},
                               {"poll",
                                {{"options", {{{"title", "Tea"}, {"votes_count", 1}}}},
                                 {"votes_count", 1}}}};
                     PostDetailsDialog details(run.main, host(run)->command_ids(), post);
                     details.ShowModal();
                 }},
                {"Vote in Poll",
                 [](ConformanceRun& run) {
                     // This poll and the one in the next entry differ only in the multiple flag,
                     // so a difference between the two windows comes from that flag alone.
                     PollVoteDialog vote(
                         run.main, {{"id", "p1"},
                                    {"multiple", false},
                                    {"options", {{{"title", "Tea"}}, {{"title", "Coffee"}}}}});
                     vote.ShowModal();
                 }},
                {"Vote in Poll, several choices",
                 [](ConformanceRun& run) {
                     PollVoteDialog vote(
                         run.main, {{"id", "p1"},
                                    {"multiple", true},
                                    {"options", {{{"title", "Tea"}}, {{"title", "Coffee"}}}}});
                     vote.ShowModal();
                 }},
                {"Choose Account",
                 [](ConformanceRun& run) {
                     // Account is filled by position, so the empty strings hold the places of
                     // fields that are not set. Alice stops one field short of Bob, whose last
                     // value is bluesky, and so keeps the default there.
                     Account alice{"https://mastodon.test", "", "", "t1", "alice", "1"};
                     Account bob{"https://bsky.social", "bob.test", "", "t2", "bob.test",
                                 "did:plc:bob",         "bluesky"};
                     // The key is worked out from alice herself, so it is sure to name one of the
                     // accounts in the list before it.
                     QuilmoWordAccountChoiceDialog choose(run.main, {alice, bob},
                                                          account_key(alice));
                     choose.ShowModal();
                 }},
                {"Add Account",
                 [](ConformanceRun& run) {
                     AddAccountDialog add(run.main);
                     add.ShowModal();
                 }},
                {"Add Account, Bluesky",
                 [](ConformanceRun& run) {
                     AddAccountDialog add(run.main);
                     // Choosing an entry of a wxChoice from code sends no event, so
                     // apply_account_type is called to bring the rest of the dialog into line with
                     // the second account type.
                     add.account_type()->SetSelection(1);
                     add.apply_account_type();
                     add.ShowModal();
                 }},
                {"Mastodon Authorization Code",
                 [](ConformanceRun& run) {
                     // The address is a loopback one, so even if it were opened, no request would
                     // leave the machine.
                     CodeDialog code(run.main, "https://127.0.0.1:9/oauth/authorize?client_id=c");
                     code.ShowModal();
                 }},
                {"Reauthenticate Bluesky Account",
                 [](ConformanceRun& run) {
                     SingleFieldDialog ask(run.main, "Reauthenticate Bluesky Account",
                                           "Bluesky app password", "", true);
                     ask.ShowModal();
                 }},
                {"Manage Accounts",
                 [](ConformanceRun& run) {
                     // The accounts are written out again because the steps capture nothing: each
                     // builds its own data and can run alone or in another order.
                     Account alice{"https://mastodon.test", "", "", "t1", "alice", "1"};
                     Account bob{"https://bsky.social", "bob.test", "", "t2", "bob.test",
                                 "did:plc:bob",         "bluesky"};
                     ManageAccountsDialog manager(run.main, host(run)->command_ids(), {alice, bob},
                                                  0);
                     manager.ShowModal();
                 }},
                {"Profile",
                 [](ConformanceRun& run) {
                     Json account{{"id", "7"},
                                  {"acct", "bob"},
                                  {"display_name", "Bob"},
                                  {"followers_count", 2},
                                  {"note", "<p>Tea drinker</p>"}};
                     ProfileDialog profile(run.main, account);
                     // Following known, boosts shown: every control usable.
                     profile.set_showing_reblogs_state(true);
                     profile.set_following_state(true);
                     profile.ShowModal();
                 }},
                {"Edit Profile",
                 [](ConformanceRun& run) {
                     const Json account{
                         {"id", "1"},
                         {"acct", "alice"},
                         {"display_name", "Alice"},
                         {"source", {{"privacy", "unlisted"}, {"note", "Hello"}}},
                         {"fields", {{{"name", "Website"}, {"value", "https://a.test"}}}}};
                     // The account has one profile field and the limit is 2, so the sample is
                     // below the limit and not at it.
                     EditProfileDialog editor(run.main, account, Json{{"max_fields", 2}});
                     editor.ShowModal();
                 }},
                {"Edit Bluesky Profile",
                 [](ConformanceRun& run) {
                     const Json account{
                         {"id", "did:plc:bob"}, {"acct", "bob.test"}, {"display_name", "Bob"}};
                     EditBlueskyProfileDialog editor(run.main, account);
                     editor.ShowModal();
                 }},
                {"Options",
                 [](ConformanceRun& run) {
                     OptionsValues values;
                     values.current_data_folder = run.data_folder;
                     values.timeline_order = default_timeline_order();
                     values.unified_source_choices = default_timeline_order();
                     values.unified_view_sources = {"Home", "Mentions"};
                     // The packs come from the running sound manager, while the selected name
                     // below is fixed. It has to be a pack the fixture creates, or the choice has
                     // nothing to match.
                     values.sound_packs = host(run)->sound_manager().available_packs();
                     values.selected_sound_pack = "Default";
                     values.post_columns = post_columns();
                     values.active_account_label = "alice@mastodon.test";
                     // Two kinds of action are covered: a command, with its number in both the key
                     // and the id and a shortcut set, and a special action, with id 0 and no
                     // shortcut.
                     values.shortcut_actions = {
                         {"command:1", 1, "Boost", "Ctrl+B", "", "Boosts the selected post."},
                         {"special:next_timeline", 0, "Next timeline", "", "",
                          "Moves to the next timeline."}};
                     OptionsDialog options(run.main, values);
                     options.ShowModal();
                 }},
                {"ChatGPT Text Tools Result",
                 [](ConformanceRun& run) {
                     ChatGPTTextResultDialog result(run.main, "Translation", "Translated text",
                                                    "Hello everyone\nand welcome");
                     result.ShowModal();
                 }},
                {"Outbox",
                 [](ConformanceRun& run) {
                     // The job is in the outbox file, so that the refresh each second
                     // keeps it listed and Edit, Delete and Retry Now usable.
                     const Json job{{"id", std::string(32, 'a')},
                                    {"attempt_count", 1},
                                    {"next_attempt_at", 4102444800},
                                    {"post", {{"text", "Hello"}}}};
                     // An output stream does not create folders, so the folder must exist before
                     // the file is opened. The stream is closed at the end of its statement, so
                     // the whole job is on disk before the dialog is built and its first refresh
                     // reads the file.
                     fs::create_directories(run.data_folder / "Outbox");
                     std::ofstream(outbox_file(run.data_folder)) << Json::array({job}).dump();
                     OutboxManagerDialog outbox(run.main, host(run)->command_ids(), {job},
                                                shell::ui_scheduler());
                     outbox.ShowModal();
                 }},
                {"Edit Queued Post",
                 [](ConformanceRun& run) {
                     // The media path only has to be a string in the post: no step here creates
                     // the picture.
                     OutboxEditDialog edit(
                         run.main,
                         {{"post",
                           {{"text", "Hello"},
                            {"spoiler_text", "cw"},
                            {"media_path", (run.data_folder / "Outbox/Media/a.png").string()},
                            {"alt_text", "A cat"}}}});
                     edit.ShowModal();
                 }},
                {"Lists Manager",
                 [](ConformanceRun& run) {
                     // Json::array states outright that the outer value is a list, instead of
                     // leaving that to be deduced from the nested braces. The steps below do the
                     // same for lists with a single entry.
                     ListsManagerDialog lists(run.main,
                                              Json::array({{{"id", "1"}, {"title", "Friends"}},
                                                           {{"id", "2"}, {"title", "Work"}}}));
                     lists.ShowModal();
                 }},
                {"List editor",
                 [](ConformanceRun& run) {
                     ListEditDialog edit(run.main, "Edit List",
                                         Json{{"title", "Friends"}, {"replies_policy", "none"}});
                     edit.ShowModal();
                 }},
                {"Choose List",
                 [](ConformanceRun& run) {
                     ListChoiceDialog choice(run.main, "Choose List",
                                             Json::array({{{"id", "1"}, {"title", "Friends"}}}));
                     choice.ShowModal();
                 }},
                {"List Members",
                 [](ConformanceRun& run) {
                     ListMembersDialog members(
                         run.main, "Friends",
                         Json::array(
                             {{{"id", "7"}, {"acct", "alice"}, {"display_name", "Alice"}}}));
                     members.ShowModal();
                 }},
                {"Filters Manager",
                 [](ConformanceRun& run) {
                     // The two lists have different shapes: the first entry is known by name and
                     // text, the second by id and title. Swapping the arguments would still
                     // compile, since both are Json.
                     FiltersManagerDialog filters(
                         run.main, Json::array({{{"name", "Art"}, {"contains_text", "art"}}}),
                         Json::array({{{"id", "9"}, {"title", "Spoilers"}}}));
                     filters.ShowModal();
                 }},
                {"Local filter editor",
                 [](ConformanceRun& run) {
                     LocalFilterEditDialog edit(run.main, "Edit QuilmoSocial Filter",
                                                Json{{"name", "Art"}});
                     edit.ShowModal();
                 }},
                {"New Server Filter",
                 [](ConformanceRun& run) {
                     ServerFilterEditDialog edit(run.main);
                     edit.ShowModal();
                 }},
                {"Nicknames Manager",
                 [](ConformanceRun& run) {
                     NicknamesManagerDialog nicknames(
                         run.main, Json::array({{{"original", "al"}, {"substitute", "Al"}}}));
                     nicknames.ShowModal();
                 }},
                {"Nickname editor",
                 [](ConformanceRun& run) {
                     NicknameEditDialog edit(run.main, "Edit Nickname",
                                             Json{{"original", "al"}, {"substitute", "Al"}});
                     edit.ShowModal();
                 }},
            },
        .saves =
            {
                {"Save a new soundpack",
                 [](ConformanceRun& run) {
                     // The handler must be queued before ShowModal, which blocks until the dialog
                     // ends. The cast to a reference throws if some other dialog opens first, so
                     // the step cannot go on with the wrong window.
                     run.in_next_dialog([](wxDialog& dialog) {
                         auto& editor = dynamic_cast<SoundpackEditorDialog&>(dialog);
                         editor.name_field()->SetValue("Evening");
                         editor.on_save();
                         // A successful save may already have ended the dialog, and ending it
                         // twice is an error in wxWidgets. If the save failed and the editor is
                         // still open, it must be ended here, or ShowModal below would not return.
                         if (editor.IsShown()) editor.EndModal(wxID_CANCEL);
                     });
                     SoundpackEditorDialog editor(run.main, host(run)->sound_manager());
                     editor.ShowModal();
                 },
                 {"Evening soundpack saved"}},
                {"Delete a soundpack",
                 [](ConformanceRun& run) {
                     // The setting is changed before the manager opens, so that on_delete runs
                     // straight through. A question at that point would be a further modal dialog,
                     // and the step queues a handler only for the manager.
                     host(run)->settings()["provide_confirmations"] = false;
                     run.in_next_dialog([](wxDialog& dialog) {
                         auto& manager = dynamic_cast<SoundpacksManagerDialog&>(dialog);
                         // The pack is picked by name, so the order of the list does not matter.
                         manager.packs_list()->SetStringSelection("Mine");
                         manager.on_delete();
                         manager.EndModal(wxID_CLOSE);
                     });
                     SoundpacksManagerDialog manager(run.main, host(run)->sound_manager());
                     manager.ShowModal();
                 },
                 {"Mine soundpack deleted"}},
            },
        .failed_saves_told_once = true,
        .data_files = {"Settings/settings.json", "Settings/accounts.json"},
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // The typed path is captured by copy, so the queued handler does not depend on how
                // long the caller's string lives.
                run.in_next_dialog([typed](wxDialog& dialog) {
                    // If no control has this name, or it is not a text field, the pointer is null
                    // and the path is not typed. The label must therefore match the one in the
                    // Options dialog.
                    if (auto* field = dynamic_cast<wxTextCtrl*>(
                            shell::testing::control_named(&dialog, "Data location")))
                        field->SetValue(wxString::FromUTF8(typed));
                    shell::testing::press(dialog.FindWindow(wxID_OK));
                    // OK closes the dialog when the folder is accepted. When it is refused the
                    // dialog stays open, and Cancel ends it, so the step finishes either way.
                    if (dialog.IsShown()) shell::testing::press(dialog.FindWindow(wxID_CANCEL));
                });
                // The key comes last because it opens Options, and the handler has to be waiting
                // by then. It is sent to the posts list, so the shortcut is tried from where a
                // user would press it.
                shell::testing::keys_to(run.main, host(run)->posts(), "ctrl+comma");
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The return type is spelled out as a reference because a lambda would
                    // otherwise deduce a plain value and return a copy.
                    return social_command_centre_spec();
                },
                .table =
                    [](ConformanceRun& run) {
                        // The rows below are checked against this table, so renaming a command or
                        // changing its key means changing them too. The word like must find
                        // Favourite and Unfavourite, whose labels do not contain it. Selections
                        // count from 0 but are spoken from 1: with 2 matches, selection 1 is read
                        // as 2 of 2, and with no selection Enter runs row 0.
                        return command_palette_definitions(
                            host(run)->command_palette_commands(true));
                    },
                .matches =
                    {
                        {"like", {"Favourite, Ctrl+Shift+F", "Unfavourite, Ctrl+Alt+F"}},
                        {"ctrl+b", {"Boost, Ctrl+B"}},
                        {"respond all", {"Reply All, Ctrl+Shift+R"}},
                        {"nothing like it", {}},
                    },
                .enters =
                    {
                        {"the field takes the selection", shell::EnterSource::Field, "like", 2, 1,
                         shell::EnterChoice::Run, 1},
                        {"or the first row", shell::EnterSource::Field, "like", 2, std::nullopt,
                         shell::EnterChoice::Run, 0},
                        {"an empty list", shell::EnterSource::Field, "nothing", 0, std::nullopt,
                         shell::EnterChoice::NothingToRun},
                    },
                .where_am_i =
                    {
                        {shell::testing::palette_state(shell::PaletteFocus::List, "like", 2, 1,
                                                       "Unfavourite", "Unfavourite"),
                         "Quilmo Command Centre, Matching commands, Unfavourite, 2 of 2"},
                        {shell::testing::palette_state(shell::PaletteFocus::List, "like", 2),
                         "Quilmo Command Centre, Matching commands, 2 commands"},
                        {shell::testing::palette_state(shell::PaletteFocus::Field, "rep", 4),
                         "Quilmo Command Centre, Command, rep, 4 matching commands"},
                        {shell::testing::palette_state(shell::PaletteFocus::Field, "", 6),
                         "Quilmo Command Centre, Command, 6 commands available"},
                    },
            },
        // Moving to a timeline shows it; Enter has no action of its own there.
        .lists_without_enter = {"Timelines"},
        .keys_not_pressed =
            {
                {"Mute All Speech, Braille and Sounds",
                 "it silences the window, so no later key of the run would be heard"},
            },
        // The one copy's activation port is shared with the activation tests.
        .start_program = true,
        .start_lock = "/tmp/quilmo-49731.lock",
    };
    return line;
}

}  // namespace

// The static inside social_line() means that however often this expression is evaluated, it gives
// the same object.
QUILMO_CONFORMANCE_LINE(QuilmoSocial, social_line());
