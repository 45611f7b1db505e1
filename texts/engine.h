// Abbreviation expansion in any program: the key handler keeps the last typed
// characters and, at Space or a punctuation trigger after a snippet's
// abbreviation, a worker removes the abbreviation and the trigger and pastes
// the snippet's body through the clipboard, which gets its old content back
// afterwards. The same handler serves sequential paste: while marked clipboard
// entries wait, Ctrl+V in another program pastes the next one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/key_observer.h>

#include "texts/data_store.h"

namespace quilmo::texts {

/// Puts text into the window in front through the clipboard and puts the
/// clipboard's former content, every form of it, back after the restore delay
/// while the clipboard still holds what we put there.
class ClipboardPaster {
  public:
    static constexpr std::chrono::milliseconds DEFAULT_RESTORE_DELAY{1500};
    ClipboardPaster() = default;
    ~ClipboardPaster();
    ClipboardPaster(const ClipboardPaster&) = delete;
    ClipboardPaster& operator=(const ClipboardPaster&) = delete;

    /// True when the text went onto the clipboard, Ctrl+V was sent and the program
    /// in front took the text before the restore. The Backspaces go first, and
    /// only once the clipboard holds the text.
    bool paste_text(const std::string& text,
                    std::chrono::milliseconds restore_delay = DEFAULT_RESTORE_DELAY,
                    int backspaces_first = 0);
    bool insert_text(const std::string& text) { return paste_text(text); }
    /// paste_text without the wait: the watch of the text once Ctrl+V was sent, to
    /// ask whether the program took it (the UI thread, which never waits); nullptr
    /// when the text did not go on the clipboard or Ctrl+V was not sent.
    std::shared_ptr<platform::ClipboardFetchWatch> paste_watched(
        const std::string& text, std::chrono::milliseconds restore_delay = DEFAULT_RESTORE_DELAY,
        int backspaces_first = 0);
    static void send_backspaces(int count);
    /// Told, before each paste, the text the paste puts on the clipboard and the
    /// one it puts back, so the history keeps both out (any thread; nullptr: none).
    /// Setting it waits for a call in progress.
    using OwnWriteNote = std::function<void(const std::string& text)>;
    void set_own_write_note(OwnWriteNote note);
    /// Waits for the restores still pending (the program's exit does).
    void finish_restores();

  private:
    // The forms to put back and the clipboard's change number while it holds
    // what we put there. A paste before the restore keeps the same forms, so
    // pastes in a row give back what the user had, not our own text.
    struct Pending {
        std::vector<std::pair<std::string, std::string>> former;
        std::optional<std::uint64_t> ours;
    };
    void note_own_write(const std::string& text);
    std::mutex lock_;
    std::mutex note_lock_;
    OwnWriteNote note_;
    std::mutex restores_lock_;
    std::vector<std::thread> restores_;
    std::shared_ptr<Pending> pending_;
};

/// The message a worker asks the UI thread to speak; `braille` also sends it to
/// the Braille status.
using Announce = std::function<void(const std::string& message, bool braille)>;
/// What the main window supplies for sequential paste: the next marked entry
/// (using it up), a bare text, or nothing.
using PasteSupply = std::variant<std::monostate, SequentialPasteItem, std::string>;
using SequentialPasteProvider = std::function<PasteSupply()>;

/// Where typed keys and a paste would go in the window in front: an ordinary field,
/// something else (a terminal, a password field, a program that cannot tell), or a
/// program that did not answer in time. Asked on a worker, never the UI thread: a
/// program that hangs costs the asker at most two seconds. `query` replaces the
/// accessibility bus (tests).
enum class Target { Field, Other, NoAnswer };
Target typing_target(int pid, std::uint64_t window,
                     const std::function<platform::FocusKind(int)>& query = {});

/// The shifted number row: for each digit, the symbols tried, the first recorded.
const std::vector<std::string>& shifted_number_row(char digit);

class AbbreviationEngine {
  public:
    /// `snapshot` gives the store's current lookup snapshot (on any thread).
    using SnapshotSource = std::function<std::shared_ptr<const LookupSnapshot>()>;
    /// Who owns the window in front (0: none).
    using ForegroundPid = std::function<int()>;

    AbbreviationEngine(SnapshotSource snapshot, Announce announce,
                       std::unique_ptr<platform::KeyObserver> observer = nullptr);
    ~AbbreviationEngine();

    /// Starts watching the keyboard; "Keyboard hook could not be started" is
    /// announced once when it cannot.
    void start();
    void stop();
    bool running() const { return running_; }
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }
    void set_sequential_paste_provider(SequentialPasteProvider provider);
    /// How the engine's pastes tell the clipboard history what they write.
    void set_own_write_note(ClipboardPaster::OwnWriteNote note);
    /// Holds Ctrl+V back from other programs while marked entries wait.
    void set_paste_grab(bool on);
    /// How a worker learns what kind of control has the focus in a program (set
    /// before start; by default the accessibility bus is asked on the worker, within
    /// a deadline). Its answer is weighed with the window's class and process: only
    /// an ordinary field gets keys or a paste.
    using FocusQuery = std::function<platform::FocusKind(int pid)>;
    void set_focus_query(FocusQuery query);
    /// Replaces how a Ctrl+V the grab caught goes on to the focused program (tests).
    void set_grabbed_paste_passer(std::function<void()> passer);
    /// Replaces the foreground owner query (tests).
    void set_foreground_pid(ForegroundPid query) { foreground_pid_ = std::move(query); }
    /// Replaces the query of the window in front, asked when a paste may follow (tests).
    using ForegroundWindow = std::function<std::uint64_t()>;
    void set_foreground_window(ForegroundWindow query) { foreground_window_ = std::move(query); }

    /// One key as the observer saw it (the observer's thread calls it).
    void handle_key(const platform::ObservedKey& key);
    /// The typed buffer's length in characters (tests; never its text).
    size_t buffer_length() const;

    /// What a match starts: by default a worker thread that expands it.
    using Expander = std::function<void(const QuilmoText& snippet, const std::string& typed,
                                        const std::string& punctuation, int target_pid)>;
    void set_expander(Expander expander) { expander_ = std::move(expander); }

  private:
    struct Shared;
    std::optional<QuilmoText> find_match(const LookupSnapshot& snapshot,
                                         const std::string& buffer) const;
    void clear_unlocked();
    void expand(const QuilmoText& snippet, const std::string& typed, const std::string& punctuation,
                int target_pid, std::uint64_t target_window);
    static void paste_sequential(const std::shared_ptr<Shared>& shared, SequentialPasteItem item);
    static void take_caught_paste(const std::shared_ptr<Shared>& shared, int pid,
                                  std::uint64_t window);

    SnapshotSource snapshot_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::KeyObserver> observer_;
    ForegroundPid foreground_pid_;
    ForegroundWindow foreground_window_;
    Expander expander_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> running_{false};
    mutable std::mutex buffer_lock_;
    std::string buffer_;
    bool dead_key_ = false;
    int own_pid_ = 0;
};

}  // namespace quilmo::texts
