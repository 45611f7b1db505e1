/*
 * Builds the main window's help as a table that pairs controls with text, then looks up the
 * focused control in it. Rows for particular controls come first, then two rules that go by the
 * type of button, then a fallback that describes the whole task. The table is made afresh for a
 * request and dropped once it has given its text, so the favourites state and the button labels
 * are those of that moment. chosen_task supplies the task name for help and for where-am-I alike.
 */
#include "mediacentre/mainwindow/main_help.h"

#include <map>
#include <string_view>

#include <wx/button.h>
#include <wx/choice.h>

#include "shell/dialog_help.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"

namespace quilmo::media {

namespace {

using shell::help_lines;

// The name used when the chooser is null or has no selection. Where-am-I puts it straight into its
// sentences, so it is text the user hears and not just an internal value.
constexpr const char* RADIO_TASK = "Radio";

// Shared by the episode filter row and the episode list row, so both give the same four keys in
// the same words. It is built during static initialisation by a call to help_lines, which
// therefore must not depend on another file's global that needs its constructor run first: the
// order between files is not fixed.
const std::string EPISODE_FILTER_KEYS =
    help_lines({"Control+1 shows all episodes.", "Control+2 shows played episodes.",
                "Control+3 shows unplayed episodes.", "Control+4 shows episodes in progress."});

// Gives the opening sentence for a button: "Refresh" becomes "This is the Refresh button." The
// word button is added here, so the label should not end in it. An empty label is not caught; the
// rows that expect one put in their own wording first.
std::string button_line(const std::string& label) { return "This is the " + label + " button."; }

// What a JAWS sound button does, by the script it runs.
std::string jaws_button_help(JawsSoundButton* button) {
    // Each phrase finishes the sentence "Press Enter or Space to ...", so it starts with a
    // lower-case verb and ends with a full stop. SelectNextSoundCard, for example, gives "Press
    // Enter or Space to move JAWS output to the next available sound card."
    static const std::map<std::string, std::string, std::less<>> actions = {
        {"RouteJAWSSoundLeft", "route JAWS speech toward the left audio channel."},
        {"RouteJAWSSoundRight", "route JAWS speech toward the right audio channel."},
        {"RestoreSoundBalance", "restore normal centred JAWS sound balance."},
        {"SelectNextSoundCard", "move JAWS output to the next available sound card."},
        {"SelectPreviousSoundCard", "move JAWS output to the previous available sound card."},
        {"ToggleAudioDucking", "change whether JAWS lowers other audio while speaking."},
    };
    const auto it = actions.find(button->jaws_script_name);
    // A script without a row gives an empty text, and no general button wording is put in its
    // place here. A new sound button needs its script added to the map above before it has help of
    // its own.
    if (it == actions.end()) return {};
    return help_lines(
        {button_line(shell::control_label(button)), "", "Press Enter or Space to " + it->second});
}

// Compares the name letter for letter with the chooser's strings, because chosen_task returns the
// selected string itself. Renaming an area in the chooser means changing the test here as well. A
// name that passes none of the four tests, "Radio" included, ends at the Radio text, so no name is
// left without help.
std::string task_help(const std::string& task) {
    if (task == "Podcasts")
        return help_lines({"This is the Podcasts area.", "",
                           "Use the feed list to choose a podcast.",
                           "Enter on a feed shows its episodes.",
                           "Check new episodes lists feeds with new content.",
                           "Escape from an episode view returns to the feed list."});
    if (task == "Audio and Playlists")
        return help_lines(
            {"This is the Audio and Playlists area.",
             "Use the playlist list and track list to manage audio files.", "",
             "Control+O opens a local media file, playlist file, or direct stream URL.",
             "Add folder adds files to a playlist.",
             "Alt+O opens a folder for temporary playback without creating a playlist.",
             "Use the buttons to edit tags, convert audio, and play tracks or playlists."});
    // One running paragraph, so it does not go through help_lines. The compiler joins the
    // neighbouring literals with nothing between them, which is why each piece but the last ends
    // in a space.
    if (task == "Sound Control")
        return "This is Sound Control. It gives accessible controls for output devices, "
               "application volumes, Media Centre output routing, recording input devices, "
               "loop-back recording, and JAWS sound controls.";
    // Inside the list a comma starts a new item, while two literals without a comma form one item,
    // as in the line on correcting an artist or title. Dropping a comma by accident still compiles
    // and runs two lines of help together.
    if (task == CD_IMPORT_TASK)
        return help_lines(
            {"This is the CD Import area.",
             "It is for importing audio CDs to ordinary audio files.", "", "Choose the CD drive.",
             "Use Read disc to read album and track information.",
             "Review the track list and unselect tracks you do not want.",
             "If a track artist or title needs correction, select the track and edit the "
             "selected track fields.",
             "Choose an output format and output folder.",
             "Press Enter or Space on Import CD to begin."});
    return help_lines({"This is the Radio area.", "", "Choose a category to browse stations.",
                       "Search finds stations by name or category.",
                       "Enter plays a station from the station list.",
                       "Use the controls in this area for favourites, presets, most recent "
                       "station, recording, and scheduled recordings."});
}

// A row takes either a finished string or a function that is given the focused window. Rows are
// tried in order, so those for particular controls must stay above the two add_if rules. The keys
// named in the texts are plain literals and are not read from the shortcut table, so a changed
// default key has to be changed here too.
shell::FocusTextTable main_catalogue(const MainWindowControls& c, const std::string& task,
                                     bool showing_favourites) {
    shell::FocusTextTable t;
    // Names the keys of four areas and leaves out CD Import, whose Control+Shift+5 is added by
    // set_accelerators only while CD_IMPORT_TASK_VISIBLE is false. An area that gets an Alt key of
    // its own needs a line here.
    t.add(c.task_choice,
          help_lines({"This is the Task combo box.", "",
                      "Up Arrow moves to the previous Media Centre area.",
                      "Down Arrow moves to the next Media Centre area.", "Alt+1 moves to Radio.",
                      "Alt+2 moves to Podcasts.", "Alt+3 moves to Audio and Playlists.",
                      "Alt+4 moves to Sound Control."}));
    t.add(c.category_choice,
          help_lines({"This is the Radio category list.", "",
                      "Up Arrow moves to the previous category.",
                      "Down Arrow moves to the next category.",
                      "Enter moves to the station list for the selected category.",
                      "Alt+L moves to the station list.", "Alt+C returns to categories."}));
    t.add(c.search_text,
          "This is the Radio search field. Type part of a station name and press Enter to search "
          "Quilmo recommended stations and online directories. Press Control+F to return to Find.");
    // Put together in a variable, not inside the add call, because its ending depends on what the
    // list shows. The lines on Delete, Alt+U and Alt+D are given in both cases and speak of
    // favourites in their own words.
    std::string stations = help_lines(
        {"This is the Radio station list.", "", "Up Arrow moves to the previous station.",
         "Down Arrow moves to the next station.", "Enter plays the selected station.",
         "Delete removes a station when viewing favourites.", "Alt+U moves a favourite up.",
         "Alt+D moves a favourite down.", "Alt+C returns to categories."});
    // The text is already joined at this point, so the blank line before the extra sentence has to
    // be written out as two line breaks. The string is moved into the table next; anything more to
    // append must come before that.
    if (showing_favourites) stations += "\n\nYou are currently viewing favourites.";
    t.add(c.station_list, std::move(stations));
    t.add(c.open_stream_url_button,
          "This is the Open stream URL button. Press Enter or Space to type or paste a direct "
          "radio stream URL and play it temporarily. The stream is not added to favourites or the "
          "station directory.");
    t.add(c.check_new_podcasts_button,
          "This button checks podcast feeds for new episodes. Press Enter or Space to start the "
          "check. When feeds with new episodes are found, focus moves to that list.");
    t.add(c.podcast_list,
          help_lines({"This is the Podcast feeds list.",
                      "If a feed has new episodes, the list item includes that information.", "",
                      "Up Arrow moves to the previous feed.", "Down Arrow moves to the next feed.",
                      "Enter opens the selected feed and shows its episodes.", "F2 renames a feed.",
                      "Delete removes a feed."}));
    t.add(c.episode_search_text,
          "This is the Search episodes field. Type text to find episodes in the current feed, "
          "then press Enter. The matching episodes appear in the episode list.");
    // EPISODE_FILTER_KEYS is itself a joined block of four lines and goes in as a single item of
    // this list. The episode list below does the same, so a new filter key is added in one place.
    t.add(c.episode_filter_choice,
          help_lines({"This is the Episode filter combo box.",
                      "It changes which episodes are shown for the open podcast feed.", "",
                      "Up Arrow moves to the previous filter.",
                      "Down Arrow moves to the next filter.", EPISODE_FILTER_KEYS}));
    t.add(c.episode_list,
          help_lines({"This is the Podcast episodes list.",
                      "New episodes and played progress are included in the list text when "
                      "available.",
                      "", "Up Arrow moves to the previous episode.",
                      "Down Arrow moves to the next episode.", "Enter plays the selected episode.",
                      EPISODE_FILTER_KEYS, "Control+C copies the episode title.",
                      "Applications key or Shift+F10 opens a menu for marking the episode as "
                      "played or unplayed.",
                      "Escape returns to the feed list."}));
    // Refers to other buttons by the labels the user hears. "Save Episode Permanently to File" is
    // also the wording of the download_episode_button row, so a relabelled button needs both texts
    // changed.
    t.add(c.episode_notes_text,
          help_lines({"This is the Show notes edit field.", "",
                      "Use the Arrow keys to review the notes.",
                      "Control+Alt+L speaks the current show notes line.",
                      "Tab moves to actions such as Show notes in browser, Transcribe episode, "
                      "Save Episode Permanently to File, Play episode, or Close.",
                      "Escape returns to the feed list."}));
    t.add(c.play_episode_button,
          "This is the Play episode button. Press Enter or Space to play the selected podcast "
          "episode.");
    // The member name says download, but the user meets the action as saving. A search for the
    // label will not lead to the member, nor the other way round.
    t.add(c.download_episode_button,
          "This is the Save Episode Permanently to File button. Press Enter or Space to save the "
          "selected podcast episode in your saved podcast folder.");
    t.add(c.download_episode_range_button,
          "This is the Save Multiple Episodes button. Press Enter or Space to choose a range of "
          "episodes from this feed to save permanently. Results appear in an edit field in the "
          "save dialog.");
    t.add(c.transcribe_episode_button,
          "This is the Transcribe episode button. Press Enter or Space to send the selected "
          "podcast episode to the transcription service. Progress is announced while the "
          "transcript is being prepared. When it is ready, the transcript opens in a read only "
          "edit field.");
    t.add(
        c.playlist_list,
        help_lines({"This is the Playlists list.", "", "Up Arrow moves to the previous playlist.",
                    "Down Arrow moves to the next playlist.",
                    "Enter shows the tracks in the selected playlist.",
                    "Control+N creates a new playlist.", "Delete removes the selected playlist."}));
    t.add(c.track_list,
          help_lines({"This is the Tracks list.", "", "Up Arrow moves to the previous track.",
                      "Down Arrow moves to the next track.", "Enter plays the selected track.",
                      "Comma selects or unselects tracks for multi-track actions.",
                      "Slash reports the current selection.", "Period clears the selection.",
                      "Delete removes selected tracks.", "Alt+U moves tracks up.",
                      "Alt+D moves tracks down."}));
    // Speaks of the focused track and a temporary list, where the Tracks list speaks of selected
    // tracks. Folder playback creates no playlist, as the Alt+O line in task_help says, so the
    // wording should not suggest that a new order is kept.
    t.add(c.folder_playback_list,
          help_lines({"This is the folder playback track list.", "",
                      "Up Arrow moves to the previous track.",
                      "Down Arrow moves to the next track.", "Enter plays the focused track.",
                      "Alt+U moves the focused track up in this temporary folder list.",
                      "Alt+D moves the focused track down in this temporary folder list.",
                      "Escape returns to the main Audio and Playlists area."}));
    // One row serves four buttons whose texts differ only in the label, so the text is worked out
    // from the focused window. It must stay above the general button rule, which would leave out
    // the line about Escape.
    t.add({c.folder_playback_play_button, c.folder_playback_move_up_button,
           c.folder_playback_move_down_button, c.folder_playback_back_button},
          [](wxWindow* focus) {
              // Tries the visible label, then the control's name, then a fixed word, so
              // button_line is not handed an empty string. The general button rule does not try
              // the name and uses a fixed sentence instead.
              std::string label = shell::control_label(focus);
              if (label.empty()) label = shell::control_name(focus);
              if (label.empty()) label = "button";
              return help_lines({button_line(label), "", "Press Enter or Space to activate it.",
                                 "Escape returns to the main Audio and Playlists area."});
          });
    t.add(c.playlist_order_choice,
          "This is the Playlist order combo box. Choose Sequential, Shuffle, or Repeat. The "
          "setting controls how tracks advance while playing a playlist.");
    t.add(c.cd_method_choice,
          help_lines({"This is the CD import method control.", "",
                      "Media Centre imports audio CD tracks through iTunes.",
                      "If iTunes shows a multiple-match dialog, choose the correct CD in iTunes, "
                      "then return to Media Centre and read the disc again.",
                      "Use Up Arrow and Down Arrow to choose the method."}));
    t.add(c.cd_drive_choice,
          help_lines({"This is the Audio CD drive control.", "",
                      "Use Up Arrow and Down Arrow to choose the CD drive.",
                      "Press Enter or Space on Refresh to search again for drives.",
                      "Press Enter or Space on Read disc to read album and track information."}));
    // Artist and album share one text that mentions both, so the function has no use for the
    // window it is given. If the two fields ever need different help, split the row or look at the
    // argument.
    t.add({c.cd_artist_text, c.cd_album_text}, [](wxWindow*) {
        return help_lines({"This field is used for folder naming and final audio tags.", "",
                           "Media Centre fills this field when it has identified the CD.",
                           "You can also type or correct the album artist or album name before "
                           "importing."});
    });
    t.add(c.cd_track_list,
          help_lines(
              {"This is the CD tracks list.", "All tracks are selected by default when loaded.", "",
               "Up Arrow moves to the previous track.", "Down Arrow moves to the next track.",
               "Space selects or unselects the focused track.",
               "Use Select all or Clear all to change the whole list.",
               "Tab moves to the selected track artist and title fields.",
               "Those fields let you correct a track before importing."}));
    t.add({c.cd_track_artist_text, c.cd_track_title_text}, [](wxWindow*) {
        return help_lines({"This field edits the currently selected CD track.", "",
                           "Type or correct the artist or title before importing.",
                           "The track list updates as you type.",
                           "The corrected values are used for file names and tags."});
    });
    t.add(c.cd_format_choice,
          help_lines({"This is the CD output format control.", "",
                      "Use Up Arrow and Down Arrow to choose the file format.",
                      "The selected format is remembered for the next import."}));
    t.add(c.cd_output_folder_text,
          help_lines({"This is the CD output folder field.",
                      "Media Centre creates a folder for each imported CD under this folder.", "",
                      "You can type a folder path.",
                      "Quoted paths copied from File Explorer are accepted.",
                      "Press Enter or Space on Browse to choose a folder."}));
    t.add(c.cd_import_button,
          help_lines({"This is the Import CD button.",
                      "It imports the selected tracks using the selected format and output folder.",
                      "Each CD is placed in its own album folder.", "",
                      "Press Enter or Space to begin."}));
    t.add(c.sound_playback_list,
          help_lines({"This is the Sound Control output devices list.",
                      "It contains speakers, headphones, and other output devices. Loop-back "
                      "recording uses the selected output device.",
                      "", "Up Arrow moves to the previous output device.",
                      "Down Arrow moves to the next output device.",
                      "Use the default output buttons to set the selected device as the Windows "
                      "default output or communications output."}));
    t.add(c.sound_session_list,
          help_lines({"This is the Application output volumes list.",
                      "It contains applications exposed by the Windows volume mixer.", "",
                      "Up Arrow moves to the previous application.",
                      "Down Arrow moves to the next application.",
                      "Use the application volume slider to change volume.",
                      "Use the mute and unmute buttons to change mute state."}));
    t.add(
        c.sound_session_volume_slider,
        help_lines({"This is the selected application output volume.", "",
                    "Up Arrow increases the volume.", "Down Arrow decreases the volume.",
                    "Home sets the volume to 100 percent.", "End sets the volume to 0 percent."}));
    // The last line is there because moving through the choices does not save one, by this text:
    // the Apply button does. Without it a user could leave the combo box believing the new device
    // was set.
    t.add(c.sound_media_output_choice,
          help_lines({"This combo box chooses the output device used by Quilmo Media Centre.",
                      "Choose Windows default if you want Media Centre to follow the normal "
                      "Windows output device.",
                      "", "Up Arrow moves to the previous output choice.",
                      "Down Arrow moves to the next output choice.",
                      "Press Enter or Space on Apply Quilmo Media Centre output to save the "
                      "choice."}));
    t.add(c.sound_recording_list,
          help_lines({"This is the Sound Control recording input devices list.",
                      "It contains microphones, line inputs, and other input sources Windows "
                      "exposes.",
                      "", "Up Arrow moves to the previous recording input.",
                      "Down Arrow moves to the next recording input.",
                      "Use the default recording buttons to set the selected device as the "
                      "default recording input or communications recording input."}));
    t.add(c.sound_recording_volume_slider,
          help_lines({"This is the selected recording input level.", "",
                      "Up Arrow increases the level.", "Down Arrow decreases the level."}));
    // The three buttons share a text that covers the whole sequence, so someone on Start also
    // learns how to pause and stop. Without this row they would fall to the general rule and get
    // only their label and the activation keys.
    t.add({c.sound_start_loopback_button, c.sound_pause_loopback_button,
           c.sound_stop_loopback_button},
          [](wxWindow*) {
              return help_lines(
                  {"These controls manage loop-back recording.",
                   "Loop-back recording captures audio being played through the selected output "
                   "device, including JAWS if JAWS is using that output.",
                   "", "Press Enter or Space on Start loop-back recording to begin.",
                   "Press Enter or Space on Pause loop-back recording to pause or resume.",
                   "Press Enter or Space on Stop loop-back recording to finish and save the "
                   "file."});
          });
    // Stands before the general button rule so that a sound button is described by its script, not
    // just by its label. The static_cast relies on the test in the same row having found the type;
    // do not pair this text function with a wider test.
    t.add_if(
        [](wxWindow* focus) { return dynamic_cast<JawsSoundButton*>(focus) != nullptr; },
        [](wxWindow* focus) { return jaws_button_help(static_cast<JawsSoundButton*>(focus)); });
    // Catches buttons that no earlier row has claimed, so a new button has usable help from its
    // label alone. A null focus fails this test and the one before it, because dynamic_cast of a
    // null pointer gives null, and the label is then not asked for.
    t.add_if([](wxWindow* focus) { return dynamic_cast<wxButton*>(focus) != nullptr; },
             [](wxWindow* focus) {
                 const std::string label = shell::control_label(focus);
                 return help_lines({label.empty() ? "This is this button." : button_line(label), "",
                                    "Press Enter or Space to activate it."});
             });
    // Answers when nothing above has matched. It does not look at its argument, so it also serves
    // when nothing is focused. The task is captured by copy, which keeps the table independent of
    // the caller's string.
    t.otherwise([task](wxWindow*) { return task_help(task); });
    return t;
}

}  // namespace

std::string chosen_task(const MainWindowControls& c) {
    // The null test comes first because the selection cannot be asked of a null chooser. Both
    // cases give a real name, not an empty one, so sentences such as "Main window, Task, Radio."
    // stay whole.
    if (!c.task_choice || c.task_choice->GetSelection() == wxNOT_FOUND) return RADIO_TASK;
    return c.task_choice->GetStringSelection().utf8_string();
}

std::string context_help_text(const MainWindowControls& c, wxWindow* focus, const std::string& task,
                              bool showing_favourites) {
    // The table is a temporary that lives until the returned string has been made, so its
    // functions can still run during the lookup and the caller gets a string of its own.
    return main_catalogue(c, task, showing_favourites).text_for(focus);
}

}  // namespace quilmo::media
