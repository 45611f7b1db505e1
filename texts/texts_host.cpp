/*
 * Ties the abbreviation engine to the store, the speaker and the user interface thread. The engine
 * gets three callbacks: one reads a store snapshot, one announces a message and one asks what kind
 * of control has the focus. The last two hand their work to the main loop. The store and speaker
 * are held by reference and must outlive the window.
 */
#include "texts/texts_host.h"

#include <chrono>
#include <future>

#include <wx/app.h>

#include "shell/prompts.h"
#include "texts/data_store.h"
#include "texts/engine.h"
#include "texts/legacy_import.h"
#include "texts/services.h"
#include "texts/variant.h"

namespace quilmo::texts {

TextsHost::TextsHost(DataStore& store, StatusSpeaker& speaker, std::filesystem::path program_path,
                     bool start_engine)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE),
      store_(store),
      speaker_(speaker),
      program_path_(std::move(program_path)),
      alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    StatusSpeaker* out = &speaker_;
    // Workers speak through the UI thread, and not once the window has gone.
    Announce announce = [alive, out](const std::string& message, bool braille) {
        if (!wxTheApp) return;
        wxTheApp->CallAfter([alive, out, message, braille] {
            if (alive.lock()) out->speak(message, true, braille);
        });
    };
    engine_ = std::make_unique<AbbreviationEngine>([&store] { return store.lookup_snapshot(); },
                                                   announce);
    // The accessibility bus's connection is served by this thread's main loop: a
    // worker reading from it too would race the loop for the replies.
    engine_->set_focus_query([](int pid) {
        // Shared, because on a timeout the caller leaves first and the queued call still needs a
        // promise to fill.
        auto answer = std::make_shared<std::promise<platform::FocusKind>>();
        std::future<platform::FocusKind> kind = answer->get_future();
        if (!wxTheApp) return platform::FocusKind::Unknown;
        wxTheApp->CallAfter(
            [answer, pid] { answer->set_value(platform::focused_control_kind(pid)); });
        // Meant for worker threads: called on the UI thread, it would block the very loop that
        // answers, and give Unknown after 3 seconds.
        if (kind.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
            return platform::FocusKind::Unknown;
        try {
            return kind.get();
        } catch (...) {
            // If the queued call is discarded unrun, its promise dies unfilled and get() throws.
            return platform::FocusKind::Unknown;
        }
    });
    // Started last, once both callbacks are in place.
    if (start_engine) engine_->start();
}

TextsHost::~TextsHost() {
    // Dropped before the engine, so announcements still queued find the token gone and stay
    // silent.
    alive_.reset();
    engine_.reset();
}

void TextsHost::tell_load_notice() {
    const std::string notice = store_.load_notice();
    if (notice.empty()) return;
    shell::prompts().message(nullptr, shell::MessageKind::Warning, notice, APP_TITLE, {});
}

void TextsHost::import_previous_automatically() {
    // The flag is only read here, not set.
    if (store_.settings().legacy_quilmotexts_import_attempted) return;
    const PreviousImport imported = import_previous_quilmotexts(store_, true);
    if (!imported.error.empty())
        shell::prompts().message(nullptr, shell::MessageKind::Error, imported.error, APP_TITLE, {});
    if (!imported.spoken.empty()) speaker_.speak(imported.spoken);
}

}  // namespace quilmo::texts
