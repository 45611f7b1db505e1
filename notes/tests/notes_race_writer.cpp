// A writer of the notes file for the race test: quick notes through the store (its
// lock), or the same read, change and write without the lock.
#include <cstdlib>
#include <iostream>
#include <string>

#include "notes/notes_data.h"

int main(int argc, char** argv) {
    using namespace quilmo::notes;
    if (argc != 5) {
        std::cerr << "usage: notes_race_writer FOLDER COUNT quick|window|unlocked LABEL\n";
        return 2;
    }
    const NotesStore store(argv[1]);
    const int count = std::atoi(argv[2]);
    const std::string how = argv[3], label = argv[4];
    for (int i = 0; i < count; ++i) {
        const std::string text = label + " " + std::to_string(i);
        bool saved = false;
        if (how == "quick") {
            saved = store.save_quick_note(text).result.ok();
        } else if (how == "window") {
            saved =
                store.update([&](Json& data) { data["items"].push_back(make_note(text, text)); })
                    .ok();
        } else {
            Json data = store.load();
            data["items"].push_back(make_note(text, text));
            saved = store.save(data).ok();
        }
        if (!saved) return 1;
    }
    return 0;
}
