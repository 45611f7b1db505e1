// The data files of the suite's smaller programs, each read by its own store as
// the program reads it at start: notes (and QuilmoWord's reading of them for
// Insert QuilmoNote), diary (its appointments then written out
// as iCalendar lines), contacts, cuts and their settings, snippets, databases and
// templates, the launch menus' and main menu's lists, window bookmarks, the
// start-up store, the file clipboard state and settings, and the data-location
// pointers. The first byte picks the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/contact_store.h"
#include "connect/data_location_config.h"
#include "cuts/cuts_files.h"
#include "database_manager/database_store.h"
#include "diary/data_store.h"
#include "diary/ics.h"
#include "filemanager/file_clipboard.h"
#include "filemanager/settings.h"
#include "fuzz/targets/data_folder.h"
#include "launch_menus/start_menu_file.h"
#include "notes/notes_data.h"
#include "notes/notes_tree.h"
#include "shell/main_menu_file.h"
#include "texts/data_location.h"
#include "texts/data_store.h"
#include "utilities/quilmo_startup_manager/startup_entries.h"
#include "utilities/quilmo_window_bookmarks/bookmarks.h"
#include "word/window/quilmo_notes_reader.h"

namespace {

namespace fs = std::filesystem;
using quilmo::fuzz::DataFolder;

const DataFolder& folder() {
    static const DataFolder f;
    return f;
}

void read_one(unsigned choice, std::string_view bytes) {
    const fs::path dir = folder().root() / "program";
    switch (choice) {
        case 0: {
            quilmo::notes::NotesStore store(dir);
            DataFolder::plant(store.data_file(), bytes);
            const auto loaded = store.read();
            (void)quilmo::notes::notes_state_from(loaded.data);
            (void)quilmo::word::load_quilmo_notes_for_insert({store.data_file()});
            break;
        }
        case 1: {
            const fs::path file = dir / quilmo::diary::DATA_FILE_NAME;
            DataFolder::plant(file, bytes);
            quilmo::diary::DataStore store(file);
            // What was read goes out again as iCalendar lines.
            (void)quilmo::diary::ics_export_content(store.appointments(), {}, 1767225600);
            break;
        }
        case 2: {
            const fs::path file = dir / quilmo::connect::DATA_FILE_NAME;
            DataFolder::plant(file, bytes);
            (void)quilmo::connect::ContactStore(file).load();
            break;
        }
        case 3: {
            quilmo::cuts::CutsStore store(dir, dir / "paths.ini");
            DataFolder::plant(store.data_file(), bytes);
            (void)store.load_items();
            (void)store.load_categories();
            break;
        }
        case 4: {
            quilmo::cuts::CutsStore store(dir, dir / "paths.ini");
            DataFolder::plant(store.settings_file(), bytes);
            (void)store.load_settings();
            break;
        }
        case 5: {
            const fs::path file = dir / quilmo::texts::DATA_FILE_NAME;
            DataFolder::plant(file, bytes);
            quilmo::texts::DataStore store(file);
            break;
        }
        case 6: {
            DataFolder::plant(dir / quilmo::database::DATA_FILE_NAME, bytes);
            quilmo::database::DatabaseStore store(dir);
            break;
        }
        case 7: {
            const fs::path file = dir / "start_menu.json";
            DataFolder::plant(file, bytes);
            const auto data = quilmo::launch_menus::start_menu::load_json(file);
            (void)quilmo::launch_menus::start_menu::load_custom_items(data);
            (void)quilmo::launch_menus::start_menu::menu_items_from_cache(data);
            break;
        }
        case 8: {
            const fs::path file = dir / "main_menu.json";
            DataFolder::plant(file, bytes);
            (void)quilmo::shell::main_menu::load_main_menu(file);
            (void)quilmo::shell::main_menu::load_data(file);
            break;
        }
        case 9:
            DataFolder::plant(quilmo::window_bookmarks::bookmarks_file(), bytes);
            (void)quilmo::window_bookmarks::load_bookmarks();
            break;
        case 10:
            DataFolder::plant(quilmo::startup_manager::store_file(), bytes);
            (void)quilmo::startup_manager::load_disabled_items();
            break;
        case 11: {
            const fs::path marker = dir / "clipboard_state.json";
            DataFolder::plant(marker, bytes);
            (void)quilmo::filemanager::get_clipboard_operation(marker, {"/a", "/b"});
            break;
        }
        case 12: {
            const fs::path file = dir / "settings.json";
            DataFolder::plant(file, bytes);
            const auto read = quilmo::filemanager::read_settings(file);
            (void)quilmo::filemanager::load_keyboard_shortcuts(read.settings);
            break;
        }
        case 13:
            DataFolder::plant(quilmo::connect::get_pointer_file_path(), bytes);
            (void)quilmo::connect::read_data_location_config();
            break;
        default:
            DataFolder::plant(quilmo::texts::data_location_settings_file(), bytes);
            (void)quilmo::texts::load_data_location_setting();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned choice = quilmo::fuzz::pick(data, size, 15);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        // A clear error is a sound way out; a crash, a hang or a blow-up is not.
    }
    folder().clear();
    return 0;
}
