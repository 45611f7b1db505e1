/*
 * Supplies both launch menus with their command tables, Command Centre wording, status
 * announcements, Options dialog and screen reader watch. A Program value picks the variant, whose
 * title, help and data-location rules the other functions then use. Commands carry a handler that
 * passes their own name to the window's callback, so menu, keys and Command Centre can share one
 * dispatcher. A data location typed in Options is resolved first, then confirmed, saved and moved;
 * failures on that path are shown in a box, announced and turned into an empty or false result
 * rather than thrown on.
 */
#include "launch_menus/kit.h"

#include <quilmo/platform/accessibility.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "launch_menus/menu_shell.h"
#include "shell/command_centre_record.h"
#include "shell/command_palette.h"
#include "shell/data_location.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::launch_menus {

namespace {

// The pointers are to string literals in the command lists below, so a row owns nothing.
struct Row {
    const char* name;
    const char* shortcut;
    const char* aliases;  // separated by commas: an alias may hold blanks
};

// Builds the definitions in row order. The name serves as id, as visible name and as the argument
// given to `run`, so rewording a name also changes the string the window's dispatcher receives.
std::vector<shell::CommandDefinition> table(const std::vector<Row>& rows,
                                            const std::function<void(const std::string&)>& run) {
    std::vector<shell::CommandDefinition> commands;
    for (const auto& row : rows) {
        shell::CommandDefinition c;
        c.id = row.name;
        c.name = row.name;
        c.shortcut = row.shortcut;
        const std::string name = row.name;
        // The handler holds its own copies of `run` and the name, because it is called long after
        // the rows and the caller's argument may have gone.
        c.handler = [run, name] { run(name); };
        // Blanks around an alias are dropped but those inside stay: "edit name, change name" gives
        // "edit name" and "change name". An empty piece, as from a trailing comma, is skipped.
        for (const auto& alias : base::split(row.aliases, ','))
            if (!base::trim(alias).empty()) c.aliases.push_back(base::trim(alias));
        commands.push_back(std::move(c));
    }
    return commands;
}

const char* const HOME_NAME_START = "Start Menu";
const char* const HOME_NAME_MAIN = "Main Menu";

}  // namespace

// Two-way choice: whatever is not StartMenu gets the Main Menu's variant.
const shell::ShellVariant& variant_of(Program program) {
    return program == Program::StartMenu ? start_menu_variant() : main_menu_variant();
}

// Fills a table of rules and wording and converts it to the record the Command Centre takes. Both
// programs get the same behaviour; only one word of the field's help differs.
shell::CommandCentreSpec command_centre_spec(Program program) {
    shell::CommandCentreTable t;
    auto& r = t.rules;
    r.match = shell::MatchRule::AllWords;
    // A blank field lists every command, which is why the blank wording below also carries a
    // count.
    r.blank_lists_all = true;
    r.field_enter = shell::FieldEnterRule::SelectedRow;
    r.first_row_when_none_selected = true;
    t.field_keys = true;
    t.ok_key = false;
    t.cancel_key = false;
    t.nothing_to_run = "No command selected";
    t.cancelled = "Command Centre cancelled";
    // The words in braces are placeholders, so their spelling must stay as it is when the sentence
    // around them is changed.
    t.field_typed = "{text}, {count} matching {commands}";
    t.field_blank = "blank, {count} matching {commands}";
    t.list_selected = "{name}, {position} of {count}";
    t.list_unselected = "{count} commands";
    t.list_empty = "{count} commands";
    auto& h = t.help;
    h.list =
        "Matching commands lists the commands matching what you typed. Use Up Arrow and Down "
        "Arrow to move through the list. Press Enter or Num Pad Enter to run the selected "
        "command. Press Escape to leave the Command Centre without running a command.";
    // Starting from a std::string makes each + a string join; the conditional yields a plain char
    // pointer, which cannot be added to a literal.
    h.other = std::string("Command is an edit field for finding ") +
              (program == Program::StartMenu ? "app" : "Main Menu") +
              " commands. Type part of a command name, then press Tab to move to Matching "
              "commands. The list narrows as you type. Press Escape to leave the Command Centre "
              "without running a command.";
    t.layout = {520, 420, 10};
    t.speech = {true, true};
    return shell::command_centre_record(t);
}

// The shortcut column is only text stored in the definition. Keys are matched by bound_command
// against a table its caller passes, so a changed shortcut has to be changed in both places.
std::vector<shell::CommandDefinition> start_menu_commands(
    const std::function<void(const std::string&)>& run) {
    return table(
        {
            {"Launch", "Enter", "open, run, start"},
            {"Remove", "Delete", "delete, hide, remove shortcut"},
            {"Rename", "F2", "edit name, change name"},
            {"Add File", "Control+I", "portable, program, file"},
            {"Add to Quilmo Main Menu", "Control+M", "main menu, favorite, favourite, pin"},
            {"Create Desktop Shortcut", "Control+D", "desktop, shortcut, link"},
            {"Add to Startup Group", "Control+G",
             "startup, autostart, start with windows, login, boot"},
            {"Toggle Close After Launch", "Control+Shift+L",
             "stay open, close after launch, launch behaviour"},
            {"Uninstall Programs", "Alt+P", "remove software, apps, programs"},
            {"Startup Programs", "Alt+S", "startup, autostart, start with windows, login, boot"},
            {"Move Up", "Alt+U", "reorder, up"},
            {"Move Down", "Alt+D", "reorder, down"},
            {"Restore Removed", "Control+E", "restore, unhide"},
            {"Filter", "Control+F", "find, search, filter"},
            {"Refresh", "Control+R", "reload, rescan"},
            {"Options", "Control+Comma", "settings, data location"},
            {"Where Am I", "Control+Shift+I", "context, location"},
            {"Close", "Escape", "exit, quit"},
        },
        run);
}

// An empty shortcut means the command has no key to show; the two restoring commands are listed
// that way. As in the other list, row order is the order of the definitions.
std::vector<shell::CommandDefinition> main_menu_commands(
    const std::function<void(const std::string&)>& run) {
    return table(
        {
            {"Launch", "Enter", "open, run, start"},
            {"Remove", "Delete", "delete, remove shortcut"},
            {"Rename", "F2", "edit name, change name"},
            {"Add File", "Control+I", "portable, program, file"},
            {"Add URL", "Control+U", "web, website, link, address"},
            {"Reinstate All Main Menu shortcuts provided by Quilmo", "",
             "default shortcuts, reinstate, restore, quilmo shortcuts"},
            {"Restore all settings to defaults", "", "factory reset, reset, erase, start again"},
            {"Move Up", "Alt+U", "reorder, up"},
            {"Move Down", "Alt+D", "reorder, down"},
            {"Sort Alphabetically", "Control+Shift+S", "alphabetical, sort, order, a to z"},
            {"Refresh", "Control+R", "reload, rescan"},
            {"Options", "Control+Comma", "settings, data location, startup, start automatically"},
            {"Where Am I", "Control+Shift+I", "context, location"},
            {"Close", "Escape", "exit, quit"},
        },
        run);
}

// Takes the commands by value and moves them on, so a caller can pass a freshly built list without
// a further copy.
void open_command_centre(wxWindow* parent, Program program,
                         std::vector<shell::CommandDefinition> commands, shell::Speaker* speaker) {
    shell::run_command_centre(parent, std::move(commands), command_centre_spec(program),
                              variant_of(program).context_help, speaker);
}

shell::Announce make_status_announcer(wxWindow* frame, shell::Speaker* speaker) {
    return shell::make_announcer(speaker, shell::SpeechRoute{true, true}, frame);
}

std::string error_text(const std::string& sentence, const std::exception& failure) {
    return sentence + "\n\n" + failure.what();
}

// The mnemonic marks go before the blanks, so a label left with nothing but blanks falls through
// to the accessible name, and a blank name falls through to "button". The result is therefore
// never empty.
std::string button_name(wxButton* button) {
    std::string label = base::trim(shell::strip_mnemonic(button->GetLabel().utf8_string()));
    if (!label.empty()) return label;
    label = base::trim(button->GetName().utf8_string());
    return label.empty() ? "button" : label;
}

const char* bound_command(const std::vector<KeyBinding>& table, const wxKeyEvent& event) {
    for (const auto& key : table)
        if (key.code == event.GetKeyCode() && key.ctrl == event.ControlDown() &&
            key.alt == event.AltDown() && key.shift == event.ShiftDown())
            return key.command;
    return nullptr;
}

// `row` counts from 0 and is spoken from 1: row 0 of 5 reads "1 of 5". With a null `name` the row
// is ignored, so any value may be passed.
std::string list_where_am_i(const std::string& title, const std::string* name, size_t row,
                            size_t count) {
    if (name)
        return title + ", Applications, " + *name + ", " + std::to_string(row + 1) + " of " +
               std::to_string(count);
    return title + ", Applications, " + std::to_string(count) + " applications";
}

std::optional<std::string> choose_file_to_add(wxWindow* parent) {
    shell::FileRequest request;
    request.title = "Choose a file to add";
    // The part before the bar is the text shown, the part after it the patterns. Because *.* is
    // among them, files of other types can be picked as well.
    request.wildcard =
        "Programs and files (*.exe;*.bat;*.cmd;*.lnk;*.url;*.*)|*.exe;*.bat;*.cmd;*.lnk;*.url;*.*";
    return shell::choose_open_file(parent, request);
}

// Changes no setting of its own: it turns a failure to resolve into a box, an announcement and an
// empty result, so the caller can stop before asking for the move.
std::optional<std::filesystem::path> resolve_typed_location(wxWindow* parent, Program program,
                                                            const std::string& typed,
                                                            const shell::Announce& announce) {
    const auto& v = variant_of(program);
    try {
        return resolve_quilmo_data_folder(v, typed);
    } catch (const std::exception& e) {
        shell::show_error_box(parent, error_text("The data location could not be understood.", e),
                              v.title);
        announce("Data location failed");
        return std::nullopt;
    }
}

// `resolved` only appears in the question, while the move itself works from `typed`; both must
// therefore come from the same input, as resolve_typed_location gives it.
bool apply_data_location_change(wxWindow* parent, Program program, std::filesystem::path& folder,
                                const std::filesystem::path& resolved, const std::string& typed,
                                const std::function<void()>& save_current,
                                const shell::Announce& announce) {
    const auto& v = variant_of(program);
    // The question comes before anything is written, so a refusal leaves the data and `folder` as
    // they were.
    if (!shell::ask_yes_no(parent,
                           "Change the data location to:\n" + resolved.string() +
                               "\n\nExisting data will be copied there if needed. The old data "
                               "will not be deleted.",
                           v.title, true)) {
        announce("Data location unchanged");
        return false;
    }
    try {
        // Saving comes first so that the copy made by the move includes what the window holds
        // unsaved. If saving throws, the move is not tried.
        save_current();
        // The assignment happens only once the move has returned, so after an exception `folder`
        // still names the old place and the window can go on using it.
        folder = change_data_location(v, folder, typed);
    } catch (const std::exception& e) {
        shell::show_error_box(parent, error_text("The data location could not be changed.", e),
                              v.title);
        announce("Data location failed");
        return false;
    }
    return true;
}

bool apply_restore_default_location(wxWindow* parent, Program program,
                                    std::filesystem::path& folder,
                                    const std::function<void()>& save_current,
                                    const shell::Announce& announce) {
    const auto& v = variant_of(program);
    const std::filesystem::path def = shell::default_data_folder(v.data_location);
    // Already being at the default ends the matter before any question or save, and counts as no
    // change, so the caller does not reload.
    if (shell::same_path(folder, def)) {
        announce("Data location already default");
        return false;
    }
    if (!shell::ask_yes_no(parent,
                           "Restore the data location to:\n" + def.string() +
                               "\n\nCurrent data will be copied back to the default location "
                               "first.",
                           v.title, true)) {
        announce("Data location unchanged");
        return false;
    }
    try {
        // Same order as in apply_data_location_change: the window's data is saved at the current
        // place before it is copied back, and `folder` changes only on success.
        save_current();
        folder = restore_default_data_location(v, folder);
    } catch (const std::exception& e) {
        shell::show_error_box(parent, error_text("The data location could not be restored.", e),
                              v.title);
        announce("Data location failed");
        return false;
    }
    return true;
}

// Only collects choices: nothing is saved or moved here. After the dialog closes with OK, the
// caller reads the accessors and applies the result. The controls are made in the order the help
// texts describe for Tab.
OptionsDialog::OptionsDialog(wxWindow* parent, Program program, const std::string& data_folder,
                             bool start_automatically)
    : wxDialog(parent, wxID_ANY, "Options") {
    const bool main = program == Program::MainMenu;
    const std::string who = main ? HOME_NAME_MAIN : HOME_NAME_START;
    shell::FormSpacing spacing;
    spacing.margin = spacing.edge = 10;
    shell::Form form(this, spacing);
    // The check box exists for the Main Menu alone; for the Start Menu `start_` stays null, so
    // other code must test it before use.
    if (main) {
        start_ = form.check("Start automatically &with the desktop", start_automatically);
        form.help(start_,
                  "Start automatically with the desktop controls whether Quilmo Main Menu adds "
                  "itself to the current user's autostart programs, started as the desktop "
                  "starts. Press Space to check or uncheck it, then press Tab to continue "
                  "through Options.");
    }
    location_ = form.text("Data &location", data_folder);
    form.help(location_, "Data location is where " +
                             std::string(main ? "Main Menu" : "the Start Menu") +
                             " saves its writable data. You can type a base folder here. Quoted "
                             "paths copied from a file manager are accepted. Press Tab to move to "
                             "Browse, Restore to Location Default, OK, or Cancel.");
    auto line = form.line();
    wxButton* browse = line.button("Browse");
    wxButton* restore = line.button("Restore to Location Default");
    form.help(browse,
              "Browse opens a standard folder selection window so you can choose a base "
              "folder for " +
                  who +
                  " data. Press Enter or Space to open the folder "
                  "selector.");
    form.help(restore, "Restore to Location Default returns the " + who +
                           " data location to the normal Quilmo default. Press Enter or Space "
                           "to start that restore.");
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    const std::string general =
        main ? "Options contains automatic startup and data location settings. Change the "
               "settings you want, then press Tab to OK and press Enter or Space. Press Escape "
               "to cancel."
             : "Options contains the Start Menu data location setting. Review or change the "
               "folder, then press Tab to OK and press Enter or Space. Press Escape to cancel.";
    // The lambda keeps its own copy of the text, since the constructor's local is gone by the time
    // help is asked for.
    form.finish([general] { return general; }, variant_of(program).context_help);
    // Cancelling the folder window leaves the typed text alone. Focus returns to the field in
    // either case, so the user lands on the value that may have changed.
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        auto chosen = shell::choose_existing_folder(this, "Choose the base folder for Quilmo data",
                                                    location_->GetValue().utf8_string());
        if (chosen) location_->SetValue(wxString::FromUTF8(*chosen));
        location_->SetFocus();
    });
    // Closes with the same code as the OK button; only the flag tells the two apart. Callers must
    // check restore_requested() before they treat the field's text as a new location.
    restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        restore_requested_ = true;
        shell::end_dialog(this, wxID_OK);
    });
    // Sizing needs all controls in place, and centring needs the final size, so these two come
    // last and in this order.
    Fit();
    CentreOnParent();
}

// The text exactly as typed, quotes and blanks included; resolve_typed_location turns it into a
// folder.
std::string OptionsDialog::get_location() const { return location_->GetValue().utf8_string(); }

// Gives false for the Start Menu, where there is no box to read.
bool OptionsDialog::get_start_automatically() const { return start_ && start_->GetValue(); }

// The callback holds `owner` as a plain pointer, so that window must still exist whenever the
// watch fires. The caller owns the returned watch and has to keep it for as long as watching is
// wanted.
std::unique_ptr<shell::ScreenReaderWatch> start_jaws_watch(wxWindow* owner, Program program,
                                                           shell::Scheduler& scheduler,
                                                           std::function<void()> on_gone) {
    const shell::ShellVariant& v = variant_of(program);
    // The title is copied and `on_gone` moved into the callback, so neither depends on this call's
    // arguments once it has returned.
    auto watch = std::make_unique<shell::ScreenReaderWatch>(
        v.screen_reader_watch, scheduler, [owner, title = v.title, on_gone = std::move(on_gone)] {
            shell::show_error_box(
                owner, "The screen reader is no longer running. " + title + " will close.", title);
            // Runs after the box has been shown, so the user hears why before the window closes.
            // An empty function is allowed and leaves just the box.
            if (on_gone) on_gone();
        });
    watch->start();
    return watch;
}

}  // namespace quilmo::launch_menus
