// QuilmoSocial's line of the conformance suite: its shared dialogs (both sound
// pack dialogs, the restore dialog and the spell-check dialog) and the AI text
// dialogs over the host window that stands for the main window until it exists,
// and the sound pack saves.
#include <filesystem>
#include <fstream>

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "shell/tests/conformance.h"
#include "social/core/settings_backups.h"
#include "social/core/sound_manager.h"
#include "social/posting/account_choice_dialog.h"
#include "social/posting/ai_text_dialogs.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/posting/record_audio_dialog.h"
#include "social/tests/host_frame.h"
#include "social/ui/backup_restore_dialog.h"
#include "social/ui/sound_pack_dialogs.h"
#include "social/ui/spell_check_dialog.h"
#include "social/variant.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using shell::testing::ConformanceRun;

social::testing::HostFrame* host(ConformanceRun& run) {
    return run.main_as<social::testing::HostFrame>();
}

// A Default pack of one short WAV per event, a second pack, and two backups.
void fixture(const fs::path& data) {
    const fs::path pack = data / "Sounds" / "Default";
    fs::create_directories(pack);
    fs::create_directories(data / "Sounds" / "Mine");
    // A valid 16-bit mono WAV of 80 silent samples.
    std::string wav = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        wav.push_back(char(v & 0xff));
        wav.push_back(char(v >> 8));
    };
    u32(36 + 160);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(160);
    wav.append(160, '\0');
    for (const auto& event : labelled_sound_events())
        std::ofstream(pack / (std::string(event.file_stem) + ".wav"), std::ios::binary) << wav;
    fs::create_directories(data / "Settings");
    for (int i = 0; i < 2; ++i) {
        std::ofstream(data / "Settings" / "accounts.json") << "[]";
        std::ofstream(data / "Settings" / "settings.json") << "{\"n\": " << i << "}";
        create_settings_backup(data, std::chrono::system_clock::now() - std::chrono::hours(2 - i));
    }
}

const shell::testing::ConformanceLine& social_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoSocial",
        .record = &quilmo_social_variant(),
        .fixture = fixture,
        .open_main =
            [](ConformanceRun& run) {
                auto* frame = new social::testing::HostFrame(run.data_folder);
                frame->Show();
                return frame;
            },
        .windows =
            {
                {"Soundpacks Manager",
                 [](ConformanceRun& run) {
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
                     SettingsBackupRestoreDialog restore(run.main,
                                                         list_settings_backups(run.data_folder));
                     restore.ShowModal();
                 }},
                {"Spell Check",
                 [](ConformanceRun& run) {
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
                     ComposeOptions options;
                     options.title = "Reply";
                     options.label = "Reply text";
                     options.initial_text = "hello";
                     options.show_visibility = true;
                     options.reply_recipients = "@alice";
                     options.initial_spoiler_text = "Spoilers";
                     options.recording_folder = run.data_folder / "Temp" / "Recordings";
                     ComposeDialog compose(run.main, options);
                     // Every group shown: schedule, media, and the poll (which hides media).
                     for (wxCheckBox* box : {compose.schedule_box(), compose.attach_media_box()})
                         box->SetValue(true);
                     compose.on_schedule_changed();
                     compose.on_attach_media_changed();
                     compose.poll_box()->SetValue(true);
                     compose.on_poll_changed();
                     for (const char* option : {"Yes", "No"}) {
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
                {"Choose Account",
                 [](ConformanceRun& run) {
                     Account alice{"https://mastodon.test", "", "", "t1", "alice", "1"};
                     Account bob{"https://bsky.social", "bob.test", "", "t2", "bob.test",
                                 "did:plc:bob",         "bluesky"};
                     QuilmoWordAccountChoiceDialog choose(run.main, {alice, bob},
                                                          account_key(alice));
                     choose.ShowModal();
                 }},
                {"ChatGPT Text Tools Result",
                 [](ConformanceRun& run) {
                     ChatGPTTextResultDialog result(run.main, "Translation", "Translated text",
                                                    "Hello everyone\nand welcome");
                     result.ShowModal();
                 }},
            },
        .saves =
            {
                {"Save a new soundpack",
                 [](ConformanceRun& run) {
                     run.in_next_dialog([](wxDialog& dialog) {
                         auto& editor = dynamic_cast<SoundpackEditorDialog&>(dialog);
                         editor.name_field()->SetValue("Evening");
                         editor.on_save();
                         if (editor.IsShown()) editor.EndModal(wxID_CANCEL);
                     });
                     SoundpackEditorDialog editor(run.main, host(run)->sound_manager());
                     editor.ShowModal();
                 },
                 {"Evening soundpack saved"}},
                {"Delete a soundpack",
                 [](ConformanceRun& run) {
                     host(run)->settings["provide_confirmations"] = false;
                     run.in_next_dialog([](wxDialog& dialog) {
                         auto& manager = dynamic_cast<SoundpacksManagerDialog&>(dialog);
                         manager.packs_list()->SetStringSelection("Mine");
                         manager.on_delete();
                         manager.EndModal(wxID_CLOSE);
                     });
                     SoundpacksManagerDialog manager(run.main, host(run)->sound_manager());
                     manager.ShowModal();
                 },
                 {"Mine soundpack deleted"}},
            },
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoSocial, social_line());
