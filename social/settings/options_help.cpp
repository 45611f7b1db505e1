// What Options says about where the user is: the where-am-I sentence and the
// Ctrl+Alt+Z text for the focused control on the selected tab.
#include <algorithm>
#include <map>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "shell/dialog_help.h"
#include "shell/shortcut_keys_page.h"
#include "social/core/help_texts.h"
#include "social/settings/options_dialog.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

namespace {

// Ends the help of every check box that goes through check_text. The United View text in
// context_help_text has its own Space sentence instead, because there Space includes or excludes a
// timeline.
constexpr const char* SPACE_SENTENCE = "Press Space to change this setting.";
// Used both by combo_text for choices with an entry in a help table and by context_help_text for
// choices without one, so both kinds end with the same two key lines. It has no leading blank
// line; each user adds "\n\n" before it.
constexpr const char* COMBO_KEYS =
    "Up Arrow chooses the previous value.\nDown Arrow chooses the next value.";

using HelpTable = std::map<std::string, std::string, std::less<>>;

// Joins with one space, so the body must end with its own full stop. "When on, times such as 16:44
// are shown as 4:44 PM." becomes that sentence followed by "Press Space to change this setting."
// in the same paragraph.
std::string check_text(const std::string& body) { return body + " " + SPACE_SENTENCE; }
// Starts the key lines in a new paragraph, unlike check_text. Text passed in should not describe
// the arrow keys itself, or they would be explained twice.
std::string combo_text(const std::string& body) { return body + "\n\n" + COMBO_KEYS; }

// One summary per tab, spoken when the focused control has no name or is of a kind that
// context_help_text has no wording for. The keys are compared exactly, including case, with what
// selected_tab_name returns, so "Shortcut keys" needs its small k. A renamed tab must be changed
// here and in table_of, and in the comparisons of context_help_text for United, Speech and Sounds.
const std::map<std::string, std::string, std::less<>>& tab_summaries() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost only a lookup. The other tables below work the same way.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"General",
         "Use this tab for general settings: the data location, account management, the "
         "direction of timelines, focus at start-up, condensing of leading mentions, the wording "
         "of automatic announcements, how links open, removal of Unicode symbols, where reply "
         "usernames go, how post times are shown, word wrap in composition fields and sending "
         "with Control+Enter."},
        {"Reading",
         "Use this tab for reading behaviour such as content warning handling and Home position "
         "syncing."},
        {"United",
         "Use this tab to choose which timelines are included in United View. Add or remove "
         "United View itself on the Timelines tab."},
        {"Timelines", "Use this tab to arrange timelines for the current account."},
        {"Columns",
         "Use this tab to choose which virtual post columns are spoken and Brailled in the posts "
         "list.\n\nLeft Arrow speaks the previous virtual column.\nRight Arrow speaks the next "
         "virtual column."},
        {"Speech",
         "Use this tab to choose which timelines speak new items and whether speech, or speech "
         "and sounds together, are muted for the current account."},
        {"Sounds",
         "Use this tab to choose the soundpack, sound volume, sound preview, and which timeline "
         "events play sounds for the current account."},
        {"Shortcut keys", "Use this tab to assign app or global shortcuts."},
    };
    return table;
}

// Help for the General tab, keyed by the exact name context_control_name gives for a control. For
// buttons and check boxes that is the visible label, so rewording a label without changing its key
// here silently drops the control to the generic text for its type. Keys must be unique within a
// table: a std::map built from a list keeps the first of two equal keys and ignores the second.
const HelpTable& general_help() {
    static const HelpTable table = {
        {"Data location",
         "Data location is the folder where QuilmoSocial keeps its writable data: settings, "
         "accounts, cache, diagnostics and sounds. Change it only when you want the data kept "
         "elsewhere, such as in a portable or synchronised folder.\n\nUse the Arrow keys to edit "
         "it."},
        {"Browse",
         "Browse opens a folder chooser, so that you can pick the data location instead of "
         "typing it."},
        {"Restore to Location Default",
         "Restore to Location Default puts the standard QuilmoSocial data folder back into Data "
         "location."},
        {"Manage Accounts",
         "Manage Accounts opens the account manager, where you add, delete and reorder accounts."},
        {"Show newest posts at bottom",
         check_text("Show newest posts at bottom reverses the visible order of timelines: when "
                    "on, newer posts are nearer the bottom; when off, nearer the top.")},
        {"Condense multiple leading mentions",
         check_text("Condense multiple leading mentions reads a post that begins with several "
                    "usernames with the first mention and the number of further ones.")},
        {"Read only the first sentence in notification announcements",
         check_text("When on, automatic notification announcements such as favourites, boosts "
                    "and polls speak only the first sentence of the related post. The full post "
                    "stays in the Notifications list and in Post Details.")},
        {"Exclude web addresses from automatic post announcements",
         check_text("When on, obvious web addresses, those with a web scheme or beginning with "
                    "www, are left out when arriving posts are spoken automatically. The posts "
                    "list, Post Details and the Control+O link handling are unchanged.")},
        {"Open a single post link without showing the links list",
         check_text("This changes Control+O: a post with exactly one useful external link opens "
                    "it at once in the default browser. With several links the links list still "
                    "opens.")},
        {"Remove emojis and other unicode characters from posts and display names",
         check_text("When on, non-ASCII symbols are removed from post text, author names, "
                    "boosted-by names and notification names before they are shown and "
                    "spoken.")},
        {"Put reply usernames in a separate recipients field",
         check_text("This changes Reply and Reply All: when on, the usernames go into an "
                    "editable Recipients field before the reply text; when off, at the start of "
                    "the reply text. Direct messages always keep the destination separate.")},
        {"Show post times in 12 hour format",
         check_text("When on, times such as 16:44 are shown as 4:44 PM.")},
        {"Show post times as relative times",
         check_text("When on, times read like 3 minutes ago, 1 hour ago or 1 day ago. This wins "
                    "over the 12 or 24 hour form.")},
        {"Word wrap composition fields",
         check_text("When on, long lines in the compose, reply and direct-message fields wrap; "
                    "when off, they stay on one line.")},
        {"Set focus to posts in last used timeline on startup",
         check_text("When on, at start the posts list of the last selected timeline gets the "
                    "focus when it has posts, and the timeline's name is announced briefly. When "
                    "off, the focus starts in the Accounts list.")},
        {"Minimize to system tray",
         check_text("When on, QuilmoSocial keeps running in the notification area when its "
                    "window is minimised.")},
        {"Provide confirmation dialogs",
         check_text("Whether QuilmoSocial asks before closing a timeline, deleting a post, "
                    "deleting a filter, removing a list member, changing the data location or "
                    "deleting an account.")},
        {"Use Control+Enter to send posts instead of Enter",
         check_text("When on, Enter starts a new line and Control+Enter sends in the compose and "
                    "direct-message fields. When off, Enter sends.")},
        {"Posts to retrieve from server",
         combo_text("Posts to retrieve from server is how many posts most timeline refreshes ask "
                    "the server for. More history makes refreshes slower, above all with "
                    "several accounts.")},
        {"Cached posts to display",
         combo_text("Cached posts to display is how many locally cached items a timeline can "
                    "show, separate from the number retrieved from the server.")},
        {"Clear Timeline Cache",
         "Clear Timeline Cache removes the current account's cached timeline items and reloads "
         "the current timeline. Use it for stale or troublesome cached data. QuilmoSocial always "
         "asks first."},
    };
    return table;
}

// Help for the Reading tab. The sync entry may stay in the table when the account has no such
// check box, since an entry is used only when a focused control bears its name.
const HelpTable& reading_help() {
    static const HelpTable table = {
        {"Content warnings",
         combo_text("On Mastodon a content warning is a short warning or summary shown before "
                    "the post text. Show post text only shows the post text normally; Show "
                    "content warning followed by post text speaks the warning before the text; "
                    "Hide post text and show content warning only shows and speaks only the "
                    "warning until the post is opened.")},
        {"Sync home timeline position with Mastodon",
         check_text("When on, the Mastodon Home marker follows you through the Home timeline, "
                    "which may let another Mastodon app know where you were, depending on server "
                    "and app support.")},
    };
    return table;
}

// Each tab has its own table because labels repeat between tabs: "Move Up", "Move Down", "Remove"
// and "Restore to Defaults" are also keys in columns_help, with different meanings. One merged
// table would keep only one text for each. "Timelines" here is the name of the list, not of the
// tab, whose summary is in tab_summaries.
const HelpTable& timelines_help() {
    static const HelpTable table = {
        {"Timelines",
         "Timelines is the list of the account's timelines. Up and Down Arrow move in it. Move "
         "Up and Move Down reorder it, Rename gives a custom timeline a spoken and shown name, "
         "and Delete removes a removable timeline."},
        {"Move Up",
         "Move Up moves the selected timeline earlier in the list, which changes Control+1 to "
         "Control+9 and the order in the main window."},
        {"Move Down",
         "Move Down moves the selected timeline later in the list, which changes Control+1 to "
         "Control+9 and the order in the main window."},
        {"Rename",
         "Rename changes the shown and spoken name of a custom timeline; a user timeline such as "
         "Posts by alice@example.social can be renamed to Alice. Built-in timelines such as "
         "Home, Mentions and Notifications cannot be renamed."},
        {"Remove",
         "Remove takes the selected timeline off the account's list unless it is required. "
         "Home, Mentions, Notifications and Sent cannot be removed."},
        {"Add United View",
         "Add United View adds the United View timeline to the account. The United tab chooses "
         "what it holds."},
        {"Restore to Defaults",
         "Restore to Defaults restores the default timeline order of the account, without "
         "recreating custom timelines that were removed."},
    };
    return table;
}

// The four button keys also occur in timelines_help; table_of picks between the two by tab name.
// The Restore to Defaults text spells out the default fields and their order, so it has to be kept
// in step with the defaults by hand.
const HelpTable& columns_help() {
    static const HelpTable table = {
        {"Post fields spoken and Brailled",
         "Post fields spoken and Brailled is the list of virtual columns used when posts are "
         "read. Up and Down Arrow move in it. Move Up and Move Down change the speaking order, "
         "and Delete removes a field."},
        {"Move Up", "Move Up moves the selected field earlier in the speaking and Braille order."},
        {"Move Down",
         "Move Down moves the selected field later in the speaking and Braille order."},
        {"Remove", "Remove removes the selected post field. At least one field must remain."},
        {"Restore to Defaults",
         "Restore to Defaults restores the default post fields: Author, Post, Date, Client, "
         "Status, Favourites, Boosts and Replies."},
    };
    return table;
}

// Holds only the two fixed mute boxes. The boxes for single timelines depend on the account, so
// context_help_text builds their text from the label and no entry is needed when a timeline is
// added.
const HelpTable& speech_help() {
    static const HelpTable table = {
        {"Mute speech and sounds for this account",
         check_text("This silences speech, Braille announcements and new-item sounds for the "
                    "current account only. Other accounts are not affected.")},
        {"Mute speech for this account",
         check_text("This silences speech and Braille announcements for the current account "
                    "only. Its sounds still play when the Sounds tab allows them.")},
    };
    return table;
}

// Holds the fixed controls of the tab; the check boxes for single timelines are worded in
// context_help_text. Soundpack writes its own arrow lines, which speak of packs rather than
// values, so it is not passed through combo_text, which would add a second pair.
const HelpTable& sounds_help() {
    static const HelpTable table = {
        {"Mute sounds for this account",
         check_text("This turns off the current account's sounds only. Speech and Braille stay "
                    "on.")},
        {"Play startup sound",
         check_text("Whether the ready sound plays when QuilmoSocial has finished loading.")},
        {"Soundpack",
         "Soundpack chooses the account's set of sounds, or None for no sounds.\n\nUp Arrow "
         "chooses the previous pack.\nDown Arrow chooses the next pack."},
        {"Soundpacks Manager",
         "Soundpacks Manager opens the manager for adding, editing, deleting and previewing "
         "packs."},
        {"Sound volume",
         "Sound volume is the playback volume of QuilmoSocial's sounds.\n\nLeft Arrow lowers "
         "it.\nRight Arrow raises it."},
        {"Available sounds",
         "Available sounds lists the sound events of the chosen pack. Up and Down Arrow move in "
         "it, and Preview Sound plays the focused one."},
        {"Preview Sound",
         "Preview Sound plays the selected Available sounds item at the current volume."},
    };
    return table;
}

// Description and Shortcut key are text fields, but their entries win over the generic text field
// wording, because context_help_text looks in the table before it tests the type of control.
const HelpTable& shortcut_help() {
    static const HelpTable table = {
        {"Actions",
         "Actions lists the QuilmoSocial commands that can have shortcuts. Up and Down Arrow "
         "move in it, and the Description field explains the selected action."},
        {"Description",
         "Description explains the selected action. It is read-only, so you can review it with "
         "the Arrow keys."},
        {"Shortcut key",
         "Shortcut key is where you type the shortcut for the selected action, such as "
         "Control+Shift+D or Alt+Shift+Up."},
        {"Make this shortcut global",
         check_text("Whether the shortcut works outside QuilmoSocial. Global shortcuts may clash "
                    "with the desktop, the screen reader, Quilmo or other programs.")},
        {"Assign", "Assign stores the typed shortcut for the selected action."},
        {"Clear", "Clear removes the shortcut from the selected action."},
        {"Reset This Shortcut",
         "Reset This Shortcut restores the selected action to its default shortcut."},
        {"Restore Defaults", "Restore Defaults restores all shortcut keys to their defaults."},
    };
    return table;
}

// Picks the table by tab name, so that a label shared by two tabs is explained for the tab the
// user is on. The pointer refers to a static table and must not be deleted.
const HelpTable* table_of(const std::string& tab) {
    if (tab == "General") return &general_help();
    if (tab == "Reading") return &reading_help();
    if (tab == "Timelines") return &timelines_help();
    if (tab == "Columns") return &columns_help();
    if (tab == "Speech") return &speech_help();
    if (tab == "Sounds") return &sounds_help();
    if (tab == "Shortcut keys") return &shortcut_help();
    // United ends here, as does any name not listed above. The caller has to test for null; it
    // then goes on to the generic wording by control type. The United check boxes are answered
    // before this function is called.
    return nullptr;
}

// Always gives some text: a tab name without a summary, even an empty one, gets the two Tab key
// lines, so the help never has an empty body.
std::string tab_summary(const std::string& tab) {
    const auto it = tab_summaries().find(tab);
    return it != tab_summaries().end()
               ? it->second
               : "Tab moves to the next control.\nShift+Tab moves to the previous control.";
}

// Compares pointers, not labels, so a control counts as a timeline box only if it is the very one
// stored in the list. An empty list gives false.
bool holds(const std::vector<wxCheckBox*>& boxes, wxWindow* focus) {
    return std::find(boxes.begin(), boxes.end(), focus) != boxes.end();
}

}  // namespace

// The name returned here is spoken by where_am_i_text and is also the lookup key for the help
// tables, so a change to it affects both. An empty result means there is nothing to name:
// where_am_i_text then leaves the control out and context_help_text explains the whole tab.
std::string OptionsDialog::context_control_name(wxWindow* focus) const {
    if (!focus) return "";
    // For buttons and check boxes the visible label comes before any remembered name, so a label
    // changed at run time is followed at once. Only the mnemonic marks are removed: "&Browse"
    // gives "Browse", while other characters, such as trailing dots, stay and would have to be in
    // the table key too. A control with an empty label goes on to the remembered names.
    if (dynamic_cast<wxButton*>(focus) || dynamic_cast<wxCheckBox*>(focus)) {
        const std::string label = wxControl::RemoveMnemonics(focus->GetLabel()).utf8_string();
        if (!label.empty()) return label;
    }
    // Climbs from the focused window towards the dialog, and the nearest remembered name wins.
    // This covers a control whose focus sits in an inner child window: the child has no entry, but
    // its parent does. The dialog itself is not looked up, and the null test ends the climb for a
    // window that is not inside it.
    for (wxWindow* w = focus; w && w != this; w = w->GetParent())
        if (const auto it = control_names_.find(w); it != control_names_.end()) return it->second;
    return "";
}

// Goes from the widest place to the narrowest and leaves out empty account and control parts
// together with their commas. With the Speech tab, the label "No account" and focus on the first
// mute box it gives "Options, Speech tab, No account, Mute speech and sounds for this account".
std::string OptionsDialog::where_am_i_text() {
    std::string text = "Options, " + selected_tab_name() + " tab";
    if (!values_.active_account_label.empty()) text += ", " + values_.active_account_label;
    const std::string control = context_control_name(shell::focused_control_of(this));
    if (!control.empty()) text += ", " + control;
    return text;
}

void OptionsDialog::on_where_am_i() { speaker().speak(where_am_i_text()); }

// Builds the help in three parts: an opening with tab and focus, a body, and the keys that work
// throughout the dialog. The body is chosen from the most specific source to the least: a
// timeline's own check box, the tab's help table, the type of control, then the tab summary. The
// order of the branches matters, since a control can match several of them.
std::string OptionsDialog::context_help_text() {
    const std::string tab = selected_tab_name();
    wxWindow* focus = shell::focused_control_of(this);
    const std::string name = context_control_name(focus);
    std::string body;
    // Also covers a null focus, for which context_control_name returns an empty string. Past this
    // branch focus is therefore not null.
    if (name.empty()) {
        body = tab_summary(tab);
    } else if (tab == "United" && holds(united_checks, focus)) {
        body = name + " decides whether the " + name +
               " timeline is included in United View for this account. United View combines the "
               "selected timelines into one reading list, so mentions, notifications and other "
               "chosen items are less likely to be missed. Press Space to include or exclude it.";
    } else if (tab == "Speech" && holds(speech_checks, focus)) {
        // The label is used twice: a box labelled Home gives "Home decides whether new items from
        // the Home timeline are spoken", and check_text adds the Space sentence at the end.
        body = check_text(name + " decides whether new items from the " + name +
                          " timeline are spoken and Brailled for the current account. These "
                          "automatic announcements do not stop you reading the timeline.");
    } else if (tab == "Sounds" && holds(sound_timeline_checks, focus)) {
        body = check_text(name + " sounds decides whether new-item sounds play for the " + name +
                          " timeline on the current account. Boundary and command sounds can "
                          "still play when a pack is chosen and sounds are otherwise on.");
    } else if (const HelpTable* table = table_of(tab); table && table->find(name) != table->end()) {
        body = table->find(name)->second;
    } else if (dynamic_cast<wxButton*>(focus)) {
        body = common_button_help_text(name);
    } else if (dynamic_cast<wxCheckBox*>(focus)) {
        body = name + " is an option on the " + tab + " tab. Press Space to check or uncheck it.";
    } else if (dynamic_cast<wxChoice*>(focus) || dynamic_cast<wxComboBox*>(focus)) {
        body = name + " is a setting on the " + tab + " tab.\n\n" + COMBO_KEYS;
    } else if (dynamic_cast<wxListBox*>(focus)) {
        body = name + " is a list on the " + tab +
               " tab.\n\nUp Arrow moves to the previous item.\nDown Arrow moves to the next item.";
    } else if (auto* text = dynamic_cast<wxTextCtrl*>(focus)) {
        // A read-only field says "review" instead of "edit". The parentheses are needed: + binds
        // tighter than ?:, so without them the whole joined string would be taken as the
        // condition.
        body = name + " is a text field on the " + tab + " tab.\n\nUse the Arrow keys to " +
               (text->IsEditable() ? "edit" : "review") + " it.";
    } else if (dynamic_cast<wxSlider*>(focus)) {
        body = name + " is a slider on the " + tab +
               " tab.\n\nLeft Arrow decreases the value.\nRight Arrow increases the value.";
    } else {
        // Reached when the control has a name but is none of the types above, for example an inner
        // window named through its parent. The opening still names it, while the body describes
        // the tab.
        body = tab_summary(tab);
    }
    // With focus on Browse this gives "This is the General tab in Options. Focus is on Browse.";
    // without a name the second sentence is left out, which fits the tab summary that follows.
    std::string opening = "This is the " + tab + " tab in Options.";
    if (!name.empty()) opening += " Focus is on " + name + ".";
    // The last direct shortcut is taken from the number of pages, so eight tabs give
    // "Control+Shift+8" and the text follows when a tab is added. The notebook must exist by now,
    // as its pointer is null until the dialog creates it.
    return opening + "\n\n" + body +
           "\n\nControl+Tab moves to the next Options tab.\n"
           "Shift+Control+Tab moves to the previous Options tab.\n"
           "Control+Shift+1 through to Control+Shift+" +
           std::to_string(notebook->GetPageCount()) +
           " move directly to a tab.\n"
           "Tab to OK and press Enter or Space to save changes.\n"
           "Escape cancels Options.";
}

}  // namespace quilmo::social
