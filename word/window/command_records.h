// QuilmoWord's command tables without the toolkit: the three menus as rows of
// label, shortcut text and id, and the Command Centre's 82 records.
#pragma once

#include <string>
#include <vector>

namespace quilmo::word {

/// A menu row; id 0 is a separator.
struct MenuRow {
    std::string label;     // with its "&" access letter
    std::string shortcut;  // as the label shows it after a Tab; "" for none
    int id = 0;
    /// The command's name as the "not available" sentence says it.
    std::string name;
};

struct MenuTable {
    std::string title;  // "&File", "&Edit", "&Tools"
    std::vector<MenuRow> rows;
};

/// File, Edit and Tools, in menu order.
const std::vector<MenuTable>& word_menus();

/// The label a menu item carries: the label, then a Tab and the shortcut text.
std::string menu_item_label(const MenuRow& row);

/// One Command Centre record.
struct CommandRecord {
    std::string name;
    std::string shortcut;  // "Control+Shift+S", "Control+F4 or Control+W", or ""
    int id = 0;
    std::string aliases;  // lower-case words separated by single spaces
};

/// The 82 records, in the Command Centre's order.
const std::vector<CommandRecord>& word_command_records();

/// "<name> is not available in this version.": said by a command that this
/// version does not carry out yet.
std::string not_available_message(const std::string& name);

/// The name a command id goes by: its Command Centre name, else its menu label
/// without the access letter, else the name of a command outside the menus.
std::string command_name_for_id(int id);

}  // namespace quilmo::word
