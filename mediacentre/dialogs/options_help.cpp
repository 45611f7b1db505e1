// The Options dialog's context-help texts, keyed by each control's where-am-I name.
#include <filesystem>
#include <map>
#include <string>

#include "mediacentre/dialogs/options_dialog.h"
#include "shell/help_text.h"

namespace quilmo::media {

namespace {

// Builds the help for a control whose choices are moved through with the arrow keys, so that every
// such text ends in the same way. `item` is a singular noun set into both arrow sentences:
// "format" gives "Up Arrow moves to the previous format." and "Down Arrow moves to the next
// format." Pass it without an article or full stop, since both are supplied here. `tab_line` needs
// passing only when Tab leads somewhere worth naming.
std::string list_help(const std::string& opening, const std::string& explanation,
                      const std::string& item,
                      const std::string& tab_line = "Tab moves to the next control.") {
    // Six entries go to help_lines in reading order, the third one empty to part what the control
    // is for from the keys that work it. The other multi-line texts here place their empty entry
    // the same way.
    return shell::help_lines({opening, explanation, "",
                              "Up Arrow moves to the previous " + item + ".",
                              "Down Arrow moves to the next " + item + ".", tab_line});
}

// The table is built once, on the first call, by a lambda that is called on the spot; C++
// guarantees that this happens only once even if threads race. After that it is const and the same
// reference is returned each time, so a lookup costs no rebuilding. It also means the texts are
// fixed for the run: a setting that changes while the program is open cannot be reflected in them.
const std::map<std::string, std::string>& help_texts() {
    static const std::map<std::string, std::string> texts = [] {
        // Joined as a path rather than typed with a slash, so the help shows the separator of the
        // platform: on Windows it reads QuilmoData\MediaCentre. It is a relative path used purely
        // as wording for the Data location entry; no folder is looked up or made here.
        const std::string data_folder =
            (std::filesystem::path("QuilmoData") / "MediaCentre").string();
        // The keys must match the where-am-I names character for character, including capitals and
        // spaces, because the lookup is exact. Renaming a control therefore means renaming its key
        // as well, or its help becomes empty. Keys must also be unique: assigning through the
        // brackets twice with one key would silently keep only the later text.
        std::map<std::string, std::string> t;
        t["Player"] = list_help("This is the Player setting.",
                                "Quilmo Media Player is the built-in accessible player. It is "
                                "recommended for podcasts, "
                                "local files, playlists, speed control, bookmarks, chapters and "
                                "the main player features.",
                                "player");
        // Adjacent literals are joined with nothing between them, so each piece has to carry its
        // own trailing space. Keep that when rewrapping any of these texts, or two words will be
        // run together in speech.
        t["Audio output device"] =
            "This is the Audio output device combo box. Choose Windows default to follow the "
            "normal "
            "Windows output, or choose a specific device for Media Centre audio.";
        t["Volume step percentage"] =
            "This is the Volume step percentage edit field. Type the percentage used when the "
            "volume "
            "is changed from keyboard commands. Type 1 for one percent changes.";
        // The 200 percent is plain wording and is not read from the player's limit. If that limit
        // changes, this sentence has to be changed by hand; the same goes for the other figures
        // quoted in these texts, such as the 3000 for caching and the seven days for temporary
        // copies.
        t["Allow volume above 100 percent"] =
            "This is the Allow volume above 100 percent check box. When checked, the player's "
            "volume "
            "can be raised up to 200 percent. Use it only for quiet recordings, since other "
            "sources "
            "may be much louder.";
        t["Speak player status messages"] =
            "This is the Speak player status messages check box. When checked, extra player "
            "messages "
            "such as volume, speed and position changes are spoken. It is off by default so audio "
            "is "
            "not interrupted.";
        t["Announce when audio notes are available"] =
            "This is the Announce when audio notes are available check box. When checked, Note and "
            "the note's name are said as playback reaches a saved audio note in a local file or "
            "podcast playback copy.";
        t["Resume saved position automatically"] =
            "This is the Resume saved position automatically check box. When checked, local files "
            "and "
            "podcast playback copies start from their saved position if the file is longer than "
            "the "
            "chosen threshold.";
        t["Only resume files longer than"] = list_help(
            "This is the Only resume files longer than combo box.",
            "It keeps short songs from starting part-way through. The manual Resume Saved Position "
            "command still works for any saved position.",
            "length");
        t["Recording folder"] =
            "This is the Recording folder edit field. Type the folder for radio recordings and "
            "loop-back recordings.";
        // The text calls it simply the Browse button, but the key says which one, because three
        // Browse buttons share the dialog and each needs its own entry.
        t["Browse recording folder"] =
            "This is the Browse button. Press Enter or Space to choose the folder for radio "
            "recordings and loop-back recordings.";
        t["Recording format"] = list_help(
            "This is the Recording format combo box.",
            "It chooses the MP3 or WAV quality for radio and loop-back recordings.", "format");
        t["Network caching in milliseconds"] =
            "This is the Network caching in milliseconds edit field. It sets the buffering for "
            "network streams in milliseconds. A larger value can help unstable streams. The usual "
            "value is 3000.";
        t["Submit stream for sharing"] =
            "This is the Submit stream for sharing button. Press Enter or Space to submit a custom "
            "stream for review so it may be added to the shared Quilmo station directory.";
        t["Submit current station"] =
            "This is the Submit current station button. Press Enter or Space to submit the station "
            "you are currently using for review.";
        t["Add private stream to favourites"] =
            "This is the Add private stream to favourites button. Press Enter or Space to add a "
            "private stream for your own use without submitting it.";
        t["Import Quilmo Recommended Podcasts"] =
            "This is the Import Quilmo Recommended Podcasts button. Press Enter or Space to import "
            "the recommended feeds from the Quilmo online list.";
        t["Import from Previous QuilmoCast Interface"] =
            "This is the Import from Previous QuilmoCast Interface button. Press Enter or Space to "
            "import feeds from the older QuilmoCast location.";
        t["Import OPML"] =
            "This is the Import OPML button. Press Enter or Space to import the feeds of an OPML "
            "file from another podcast app.";
        t["Export OPML"] =
            "This is the Export OPML button. Press Enter or Space to save your feed list as an "
            "OPML "
            "file for another podcast app.";
        t["Saved podcast folder"] =
            "This is the Saved podcast folder edit field. It is where permanently saved episodes "
            "are "
            "stored. A subfolder named after the feed is made when an episode is saved.";
        t["Browse saved podcast folder"] =
            "This is the Browse button. Press Enter or Space to choose where permanently saved "
            "episodes are stored. A subfolder named after the feed is made when an episode is "
            "saved.";
        t["Use temporary playback copies"] =
            "This is the Use temporary playback copies check box. When checked, Enter on an "
            "episode "
            "makes a temporary playback copy and plays it, which makes chapters, bookmarks and "
            "saved "
            "positions more reliable. The copies are cleaned up after seven days.";
        t["Clear temporary playback copies"] =
            "This is the Clear temporary playback copies button. Press Enter or Space to remove "
            "files "
            "made only for temporary playback. Episodes you saved permanently are not removed.";
        t["Episode order"] = list_help("This is the Episode order combo box.",
                                       "It chooses how podcast episodes are listed.", "order");
        t["Minimise to system tray on exit"] =
            "This is the Minimise to system tray on exit check box. When checked, closing keeps "
            "Media Centre running in the system tray and creates the start-up shortcut that "
            "scheduled recordings need. Use it only if JAWS starts after Windows login.";
        t["Register File Explorer entries"] =
            "This is the Register File Explorer entries button. Press Enter or Space to register "
            "Media Centre with Windows so audio files, video soundtracks, playlists and converter "
            "entries are available from File Explorer.";
        t["Remove File Explorer entries"] =
            "This is the Remove File Explorer entries button. Press Enter or Space to remove the "
            "context-menu entries and file-type registrations. Windows may ask you to choose "
            "another "
            "default app.";
        t["Cart"] =
            "This is the Cart button. Press Enter or Space to choose one audio file and an "
            "optional "
            "global shortcut so that file can be played quickly.";
        // The one list that passes its own Tab sentence, since the next stop is the Description
        // field that explains the selected action. If the tab order of that page changes, this
        // argument has to follow it.
        t["Actions"] = list_help(
            "This is the Actions list for shortcut keys.",
            "The Description field explains the selected action. The Shortcut key field lets you "
            "assign or clear a shortcut.",
            "action", "Tab moves to the Description field.");
        t["Description"] =
            "This is the Description field for the selected shortcut action. It is read only. Use "
            "the arrow keys to review what the selected action does.";
        // An edit field has no previous or next item, so this calls help_lines directly instead of
        // list_help, which would add arrow key sentences that do not apply.
        t["Shortcut key"] =
            shell::help_lines({"This is the Shortcut key edit field.", "",
                               "Type a shortcut such as Control+Alt+P, Shift+F6, or Alt+Left.",
                               "Leave it blank to make the selected action unassigned.",
                               "Tab moves to the next control."});
        t["Make this shortcut global"] =
            "This is the Make this shortcut global check box. When checked, the shortcut can work "
            "outside Media Centre if Windows allows it to register. When unchecked, the shortcut "
            "works only while Media Centre has focus.";
        // This key and the Clear and Reset keys below are short, general words. Another control
        // given one of these names would receive the shortcut help, so a new button elsewhere
        // needs a longer name, as "Clear temporary playback copies" has.
        t["Assign"] =
            "This is the Assign button. Press Enter or Space to assign the shortcut currently "
            "typed "
            "for the selected action.";
        t["Clear"] =
            "This is the Clear button. Press Enter or Space to remove the shortcut from the "
            "selected "
            "action.";
        t["Reset"] =
            "This is the Reset button. Press Enter or Space to reset only the selected action to "
            "its "
            "default shortcut.";
        t["Restore Defaults"] =
            "This is the Restore Defaults button. Press Enter or Space to restore all shortcut "
            "assignments to their Media Centre defaults.";
        // The literals before the plus sign are joined first, then data_folder is added as a
        // std::string, which is what makes the additions valid. The spaces around the folder name
        // come from the literals on either side.
        t["Data location"] =
            "This is the Data location edit field. It is the base folder for Media Centre's "
            "writable "
            "data. Quoted paths copied from File Explorer are accepted. The " +
            data_folder + " folder is made or used beneath it.";
        t["Browse data location"] =
            "This is the Browse button. Press Enter or Space to choose the base folder for Media "
            "Centre's writable data.";
        t["Restore to Location Default"] =
            "This is the Restore to Location Default button. Press Enter or Space to copy the "
            "current "
            "data back to the normal Quilmo data location and use it again.";
        t["Enable detailed diagnostic logging"] =
            "This is the Enable detailed diagnostic logging check box. Leave it off for normal "
            "use. "
            "Check it only when Merrow Works asks for extra information about a problem. Important "
            "failures are written either way.";
        t["OK"] =
            "This is the OK button. Press Enter or Space to save Options changes and close the "
            "dialog.";
        // "Further" is deliberate wording to keep: work done through the Cart button or by
        // clearing temporary copies has already taken effect, and Cancel does not take it back.
        t["Cancel"] =
            "This is the Cancel button. Press Enter or Space to close Options without applying "
            "further changes.";
        return t;
    }();
    return texts;
}

}  // namespace

std::string options_control_help(const std::string& name) {
    // Bound as a reference so that the whole table is not copied for one lookup.
    const auto& texts = help_texts();
    // find leaves the table untouched when the name is missing. The fallback name "Options" has no
    // entry, so it too gives an empty string, which a caller can take as the sign to use
    // options_general_help instead.
    auto it = texts.find(name);
    return it == texts.end() ? std::string() : it->second;
}

std::string options_general_help(const std::string& page_title) {
    // With no page showing there is no title to put in the sentence, so this version names all the
    // pages in the order of their number keys. Adding, removing or reordering a page means editing
    // this list.
    if (page_title.empty())
        return shell::help_lines(
            {"This is the Options dialog.", "", "Tab moves to the next control.",
             "Shift+Tab moves to the previous control.",
             "Control+Shift+1 through to Control+Shift+6 move directly to General, Radio and "
             "Recording, Podcasts, Windows, Shortcut Keys, or Data."});
    // The title is inserted as given and not checked against the known pages: "Podcasts" gives
    // "This is the Options dialog, Podcasts page." The range 1 to 6 is typed out in both versions,
    // so it must be kept in step with PAGE_COUNT.
    return shell::help_lines({"This is the Options dialog, " + page_title + " page.", "",
                              "Tab moves to the next control.",
                              "Shift+Tab moves to the previous control.",
                              "Control+Shift+1 through to Control+Shift+6 move directly to an "
                              "Options tab."});
}

}  // namespace quilmo::media
