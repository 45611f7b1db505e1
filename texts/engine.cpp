#include "texts/engine.h"

#include <unistd.h>

#include <condition_variable>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/keyboard.h>
#include <quilmo/platform/windows.h>

#include "base/text.h"
#include "texts/services.h"

namespace quilmo::texts {

namespace {

// At most this much of the former clipboard is kept for the restore.
constexpr size_t MAX_SAVED_CLIPBOARD_BYTES = 32 * 1024 * 1024;
constexpr size_t MAX_BUFFER_CHARACTERS = 80;
// How often and how far apart a worker asks what has the focus while it cannot be told.
constexpr int FOCUS_QUERY_TRIES = 6;
constexpr std::chrono::milliseconds FOCUS_QUERY_INTERVAL{50};
// How long all of that may take: a program that does not answer gets nothing.
constexpr std::chrono::milliseconds FOCUS_QUERY_DEADLINE{2000};

using Forms = std::vector<std::pair<std::string, std::string>>;

Forms clipboard_snapshot() {
    Forms forms;
    size_t total = 0;
    for (const std::string& target : platform::get_clipboard_targets()) {
        auto bytes = platform::get_clipboard_data(target);
        if (!bytes) continue;
        total += bytes->size();
        if (total > MAX_SAVED_CLIPBOARD_BYTES) break;
        forms.emplace_back(target, std::move(*bytes));
    }
    return forms;
}

// Drops the last character (a whole UTF-8 sequence).
void pop_character(std::string& text) {
    if (text.empty()) return;
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at);
}

void keep_last_characters(std::string& text, size_t count) {
    const size_t have = character_count(text);
    if (have <= count) return;
    size_t i = 0;
    for (size_t n = 0; n < have - count; ++n) base::next_code_point(text, i);
    text.erase(0, i);
}

bool is_one_character(const std::string& text) {
    size_t i = 0;
    if (text.empty()) return false;
    base::next_code_point(text, i);
    return i == text.size();
}

bool is_white_space(const std::string& text) {
    for (size_t i = 0; i < text.size();)
        if (!base::is_python_space(base::next_code_point(text, i))) return false;
    return !text.empty();
}

std::uint64_t foreground_handle() {
    try {
        return platform::foreground_window();
    } catch (...) {
        return 0;
    }
}

int foreground_owner() {
    try {
        const platform::WindowHandle window = platform::foreground_window();
        return window ? platform::window_pid(window) : 0;
    } catch (...) {
        return 0;
    }
}

bool paste_keys_held() {
    try {
        return platform::key_is_down("ctrl") || platform::key_is_down("v");
    } catch (...) {
        return false;
    }
}

}  // namespace

// The text among the forms, as the history reads it.
static std::string text_of(const Forms& forms) {
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
        for (const auto& [name, bytes] : forms)
            if (name == target) return bytes;
    return {};
}

// ---- ClipboardPaster ----

ClipboardPaster::~ClipboardPaster() { finish_restores(); }

void ClipboardPaster::set_own_write_note(OwnWriteNote note) {
    std::lock_guard lock(note_lock_);
    note_ = std::move(note);
}

void ClipboardPaster::note_own_write(const std::string& text) {
    std::lock_guard lock(note_lock_);
    try {
        if (note_ && !text.empty()) note_(text);
    } catch (...) {
    }
}

void ClipboardPaster::send_backspaces(int count) {
    if (count > 0) platform::inject_backspaces(count);
}

bool ClipboardPaster::paste_text(const std::string& text, std::chrono::milliseconds restore_delay,
                                 int backspaces_first) {
    try {
        const auto watch = paste_watched(text, restore_delay, backspaces_first);
        // A program that pastes takes the text from the clipboard: one that has not
        // by the time the old content is put back never got it.
        return watch && watch->wait_fetched_elsewhere(restore_delay);
    } catch (...) {
        return false;
    }
}

std::shared_ptr<platform::ClipboardFetchWatch> ClipboardPaster::paste_watched(
    const std::string& text, std::chrono::milliseconds restore_delay, int backspaces_first) {
    std::unique_lock lock(lock_);
    try {
        std::optional<Forms> kept;
        {
            std::lock_guard restores(restores_lock_);
            if (pending_ && pending_->ours &&
                platform::clipboard_sequence_number() == pending_->ours)
                kept = pending_->former;
        }
        Forms former = kept ? std::move(*kept) : clipboard_snapshot();
        note_own_write(text_of(former));
        note_own_write(text);
        std::shared_ptr<platform::ClipboardFetchWatch> watch =
            platform::set_clipboard_text_watched(text);
        if (!watch) return nullptr;
        // Nothing is removed until the text is known to be there.
        if (platform::get_clipboard_text() != text) return nullptr;
        const auto ours = platform::clipboard_sequence_number();
        send_backspaces(backspaces_first);
        if (!platform::inject_paste()) return nullptr;
        std::unique_lock restores(restores_lock_);
        auto pending = std::make_shared<Pending>(Pending{std::move(former), ours});
        pending_ = pending;
        restores_.emplace_back([this, pending, restore_delay] {
            std::this_thread::sleep_for(restore_delay);
            // Not between a later paste's write and its Ctrl+V.
            std::lock_guard paste(lock_);
            try {
                // A copy the user made meanwhile stays, and so does a later paste
                // of ours, which gives the same forms back itself.
                if (!pending->ours || platform::clipboard_sequence_number() != pending->ours)
                    return;
                platform::set_clipboard_data_persistent(pending->former);
            } catch (...) {
            }
            std::lock_guard restores(restores_lock_);
            if (pending_ == pending) pending_.reset();
        });
        return watch;
    } catch (...) {
        return nullptr;
    }
}

void ClipboardPaster::finish_restores() {
    std::vector<std::thread> pending;
    {
        std::lock_guard lock(restores_lock_);
        pending.swap(restores_);
    }
    for (std::thread& t : pending)
        if (t.joinable()) t.join();
}

// ---- AbbreviationEngine ----

const std::vector<std::string>& shifted_number_row(char digit) {
    static const std::vector<std::string> rows[10] = {
        {")"}, {"!"}, {"\"", "@"}, {"\xC2\xA3", "#"}, {"$"}, {"%"}, {"^"}, {"&"}, {"*"}, {"("}};
    static const std::vector<std::string> none;
    return digit >= '0' && digit <= '9' ? rows[digit - '0'] : none;
}

Target typing_target(int pid, std::uint64_t window,
                     const std::function<platform::FocusKind(int)>& query) {
    const auto deadline = std::chrono::steady_clock::now() + FOCUS_QUERY_DEADLINE;
    // A key grab (a hotkey's, another client's) takes the focus from the program
    // for a moment, so one that cannot be told is asked again before it counts.
    for (int tries = FOCUS_QUERY_TRIES;; --tries) {
        platform::FocusKind kind = platform::FocusKind::Unknown;
        try {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const platform::FocusKind bus =
                query ? query(pid) : platform::focused_control_kind_within(pid, left);
            kind = platform::typing_target_kind(window, bus);
        } catch (...) {
        }
        if (kind != platform::FocusKind::Unknown)
            return kind == platform::FocusKind::Ordinary ? Target::Field : Target::Other;
        if (std::chrono::steady_clock::now() + FOCUS_QUERY_INTERVAL >= deadline)
            return Target::NoAnswer;
        if (tries <= 1) return Target::Other;
        std::this_thread::sleep_for(FOCUS_QUERY_INTERVAL);
    }
}

struct AbbreviationEngine::Shared {
    ClipboardPaster paster;
    Announce announce;
    FocusQuery focus_query;

    // Only an ordinary field takes our keys: a terminal, a password field and a
    // program that cannot tell us what has its focus keep what was typed.
    Target target_kind(int pid, std::uint64_t window) {
        return typing_target(pid, window, focus_query);
    }
    // What reached the field since an expansion's trigger, in the order the server
    // delivered it: the user's keys, ours, and where our pastes landed. Keys typed
    // on reach the field before our Backspaces and Ctrl+V; this tells what it holds.
    struct Seen {
        enum class What { Typed, Erased, Unknown, OurBackspace, OurPaste, Landed } what;
        std::string text;
    };
    std::mutex seen_lock;
    std::condition_variable seen_changed;
    bool expanding = false;
    std::vector<Seen> seen;
    // When the user last typed (the trigger, to begin with), and how many keys.
    std::chrono::steady_clock::time_point last_typed;
    size_t typed_keys = 0;

    void note_key(const platform::ObservedKey& key) {
        using Kind = platform::ObservedKey::Kind;
        using What = Seen::What;
        std::lock_guard lock(seen_lock);
        if (!expanding) return;
        const bool plain = !key.ctrl && !key.alt && !key.super;
        if (key.injected) {
            if (key.kind == Kind::BackSpace) seen.push_back({What::OurBackspace, {}});
            if (key.v && key.ctrl) seen.push_back({What::OurPaste, {}});
        } else if (key.kind == Kind::Modifier) {
            return;
        } else if (plain && key.kind == Kind::Space) {
            seen.push_back({What::Typed, key.text.empty() ? std::string(" ") : key.text});
        } else if (plain && key.kind == Kind::Character && !key.dead && !key.text.empty()) {
            seen.push_back({What::Typed, key.text});
        } else if (plain && key.kind == Kind::BackSpace) {
            seen.push_back({What::Erased, {}});
        } else {
            // An arrow, Enter, a dead key, a shortcut: where the text goes is not ours to tell.
            seen.push_back({What::Unknown, {}});
        }
        if (!key.injected) {
            last_typed = std::chrono::steady_clock::now();
            ++typed_keys;
        }
        seen_changed.notify_all();
    }

    void note_landed(const std::string& text) {
        std::lock_guard lock(seen_lock);
        seen.push_back({Seen::What::Landed, text});
        seen_changed.notify_all();
    }

    bool land(const std::string& typed, const std::string& text);

    std::mutex observer_lock;
    platform::KeyObserver* observer = nullptr;
    std::mutex provider_lock;
    SequentialPasteProvider provider;
    std::function<void()> grabbed_paste_passer;
    // Caught Ctrl+V presses are taken one at a time.
    std::mutex caught_lock;

    std::optional<SequentialPasteItem> next_item() {
        PasteSupply supply;
        {
            std::lock_guard lock(provider_lock);
            try {
                if (provider) supply = provider();
            } catch (...) {
                supply = std::monostate{};
            }
        }
        if (auto* marked = std::get_if<SequentialPasteItem>(&supply)) return *marked;
        if (auto* text = std::get_if<std::string>(&supply)) return SequentialPasteItem{*text, 1, 1};
        return std::nullopt;
    }

    void pass_on_grabbed_paste() {
        if (grabbed_paste_passer) return grabbed_paste_passer();
        std::lock_guard lock(observer_lock);
        if (observer) platform::pass_grabbed_paste(*observer);
    }

    void say(const std::string& message, bool braille) {
        try {
            if (announce) announce(message, braille);
        } catch (...) {
        }
    }
};

AbbreviationEngine::AbbreviationEngine(SnapshotSource snapshot, Announce announce,
                                       std::unique_ptr<platform::KeyObserver> observer)
    : snapshot_(std::move(snapshot)),
      shared_(std::make_shared<Shared>()),
      observer_(observer ? std::move(observer)
                         : platform::make_key_observer("QuilmoTextsKeyboardHook")),
      foreground_pid_(foreground_owner),
      foreground_window_(foreground_handle),
      own_pid_(static_cast<int>(::getpid())) {
    shared_->announce = std::move(announce);
    shared_->observer = observer_.get();
}

AbbreviationEngine::~AbbreviationEngine() {
    stop();
    // A worker still pasting must not tell a window that has gone.
    shared_->paster.set_own_write_note(nullptr);
    {
        std::lock_guard lock(shared_->observer_lock);
        shared_->observer = nullptr;
    }
    shared_->paster.finish_restores();
}

void AbbreviationEngine::start() {
    if (running_) return;
    running_ = observer_->start([this](const platform::ObservedKey& key) { handle_key(key); });
    if (!running_) shared_->say("Keyboard hook could not be started", true);
}

void AbbreviationEngine::stop() {
    if (!running_) return;
    observer_->stop(1500);
    running_ = false;
}

void AbbreviationEngine::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        std::lock_guard lock(buffer_lock_);
        clear_unlocked();
    }
}

void AbbreviationEngine::set_sequential_paste_provider(SequentialPasteProvider provider) {
    std::lock_guard lock(shared_->provider_lock);
    shared_->provider = std::move(provider);
}

void AbbreviationEngine::set_own_write_note(ClipboardPaster::OwnWriteNote note) {
    shared_->paster.set_own_write_note(std::move(note));
}

void AbbreviationEngine::set_grabbed_paste_passer(std::function<void()> passer) {
    shared_->grabbed_paste_passer = std::move(passer);
}

void AbbreviationEngine::set_paste_grab(bool on) { observer_->set_paste_grab(on); }

void AbbreviationEngine::set_focus_query(FocusQuery query) {
    shared_->focus_query = std::move(query);
}

size_t AbbreviationEngine::buffer_length() const {
    std::lock_guard lock(buffer_lock_);
    return character_count(buffer_);
}

void AbbreviationEngine::clear_unlocked() {
    buffer_.clear();
    dead_key_ = false;
}

std::optional<QuilmoText> AbbreviationEngine::find_match(const LookupSnapshot& snapshot,
                                                         const std::string& buffer) const {
    if (auto found = snapshot.find(buffer)) return found;
    if (buffer.empty()) return std::nullopt;
    for (const std::string& symbol : shifted_number_row(buffer[0]))
        if (auto found = snapshot.find(symbol + buffer.substr(1))) return found;
    return std::nullopt;
}

void AbbreviationEngine::handle_key(const platform::ObservedKey& key) {
    using Kind = platform::ObservedKey::Kind;
    shared_->note_key(key);
    if (key.injected) return;
    std::unique_lock lock(buffer_lock_);
    try {
        if (key.kind == Kind::Super || key.super) {
            clear_unlocked();
            return;
        }
        const int foreground = foreground_pid_ ? foreground_pid_() : 0;
        const bool ours = foreground == own_pid_;
        if (!ours && key.v && key.ctrl && !key.alt) {
            // A held Ctrl+V pastes once: the server's repeats, grabbed or not, would
            // paste the marked entry again while it is on the clipboard.
            if (key.repeat) return;
            if (key.grabbed) {
                // The grab keeps the focus from the program until V is let go, so
                // what has its focus is asked on a worker afterwards.
                buffer_.clear();
                std::thread([shared = shared_, foreground,
                             window = foreground_window_ ? foreground_window_() : 0] {
                    take_caught_paste(shared, foreground, window);
                }).detach();
                return;
            }
            if (auto item = shared_->next_item()) {
                buffer_.clear();
                std::thread([shared = shared_, item = *item] {
                    paste_sequential(shared, item);
                }).detach();
                return;
            }
        } else if (key.grabbed) {
            // Our own windows, and a Ctrl+V the marks do not take, get it as typed.
            if (shared_->grabbed_paste_passer)
                shared_->grabbed_paste_passer();
            else
                std::thread([shared = shared_] { shared->pass_on_grabbed_paste(); }).detach();
        }
        if (!enabled_ || ours) {
            clear_unlocked();
            return;
        }
        if (key.dead) {
            buffer_.clear();
            dead_key_ = true;
            return;
        }
        if (dead_key_) {
            clear_unlocked();
            return;
        }
        const std::shared_ptr<const LookupSnapshot> snapshot = snapshot_();
        if (key.kind == Kind::Space) {
            const std::string typed = std::exchange(buffer_, {});
            if (!snapshot) return;
            if (auto match = find_match(*snapshot, typed)) {
                lock.unlock();
                expand(*match, typed, {}, foreground,
                       foreground_window_ ? foreground_window_() : 0);
            }
            return;
        }
        std::string character = key.text;
        if (key.shift && character.size() == 1 && character[0] >= '0' && character[0] <= '9')
            character = shifted_number_row(character[0]).front();
        if (!buffer_.empty() && snapshot && snapshot->expand_before_punctuation &&
            is_one_character(character) &&
            snapshot->punctuation_triggers.find(character) != std::string::npos) {
            const std::string typed = std::exchange(buffer_, {});
            if (auto match = find_match(*snapshot, typed)) {
                lock.unlock();
                expand(*match, typed, character, foreground,
                       foreground_window_ ? foreground_window_() : 0);
            }
            return;
        }
        if (key.kind == Kind::BackSpace) {
            pop_character(buffer_);
            return;
        }
        if (key.kind == Kind::Return || key.kind == Kind::Tab || key.kind == Kind::Escape) {
            buffer_.clear();
            return;
        }
        if (character.empty()) return;
        if (is_white_space(character)) {
            buffer_.clear();
            return;
        }
        buffer_ += character;
        keep_last_characters(buffer_, MAX_BUFFER_CHARACTERS);
    } catch (...) {
        clear_unlocked();
    }
}

namespace {

// How many times the field is put right when keys typed on raced our own.
constexpr int LANDING_ROUNDS = 3;
// How long our own keys may take to come past the observer.
constexpr std::chrono::milliseconds OWN_KEYS_SEEN{1000};
// A fluent typist's longest time between keys.
constexpr std::chrono::milliseconds TYPING_PAUSE{150};

// The byte length of the first `count` characters of `text`.
size_t bytes_of_characters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t n = 0; n < count && at < text.size(); ++n) base::next_code_point(text, at);
    return at;
}

// The characters `a` and `b` begin with alike.
size_t common_characters(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0, count = 0;
    while (i < a.size() && j < b.size()) {
        const size_t ai = i, bj = j;
        base::next_code_point(a, i);
        base::next_code_point(b, j);
        if (a.compare(ai, i - ai, b, bj, j - bj) != 0) break;
        ++count;
    }
    return count;
}

}  // namespace

// Replaces `typed` and its trigger, already in the field, by `text` followed by
// whatever the user typed on meanwhile, in as many rounds as keys racing ours
// take. True once the field is known to hold that. False when it cannot be told
// or put right: before anything was sent (an arrow, Enter or a shortcut came
// first), the field keeps what was typed.
bool AbbreviationEngine::Shared::land(const std::string& typed, const std::string& text) {
    using What = Seen::What;
    int our_backspaces = 0, our_pastes = 0;
    for (int round = 0;; ++round) {
        std::string field, wanted;
        // What the field holds after the trigger, and what it should, by what has
        // come past: false when that cannot be told.
        auto read = [&] {
            field = typed;
            wanted = text;
            for (const Seen& e : seen) switch (e.what) {
                    case What::Typed:
                        field += e.text;
                        wanted += e.text;
                        break;
                    case What::Erased:
                        // Backspaces past what this expansion put there touch text of the user's.
                        if (field.empty() || wanted.empty()) return false;
                        pop_character(field);
                        pop_character(wanted);
                        break;
                    case What::OurBackspace:
                        if (field.empty()) return false;
                        pop_character(field);
                        break;
                    case What::Landed:
                        field += e.text;
                        break;
                    case What::OurPaste:
                        break;
                    case What::Unknown:
                        // Once the field holds what it should, the user's keys are theirs.
                        return field == wanted && round > 0;
                }
            return true;
        };
        {
            std::unique_lock lock(seen_lock);
            // The stream must have come past every key of ours before it is read.
            const bool caught_up = seen_changed.wait_for(lock, OWN_KEYS_SEEN, [&] {
                int backspaces = 0, pastes = 0, landed = 0;
                for (const Seen& e : seen) {
                    backspaces += e.what == What::OurBackspace;
                    pastes += e.what == What::OurPaste;
                    landed += e.what == What::Landed;
                }
                return backspaces >= our_backspaces && pastes >= our_pastes && landed >= our_pastes;
            });
            if (!caught_up || !read()) return false;
            if (field == wanted) return true;
            if (round == LANDING_ROUNDS) return false;
            // A paste takes a while to land, and keys the program takes meanwhile go
            // in before it: ours go just after a key of the user's, the longest way
            // from the next, or once the user has paused.
            const size_t keys = typed_keys;
            seen_changed.wait_until(lock, last_typed + TYPING_PAUSE,
                                    [&] { return typed_keys != keys; });
            if (!read()) return false;
        }
        const size_t keep = common_characters(field, wanted);
        const int erase = static_cast<int>(character_count(field) - keep);
        const std::string insert = wanted.substr(bytes_of_characters(wanted, keep));
        our_backspaces += erase;
        if (insert.empty()) {
            paster.send_backspaces(erase);
            continue;
        }
        const auto watch =
            paster.paste_watched(insert, ClipboardPaster::DEFAULT_RESTORE_DELAY, erase);
        if (!watch) return false;
        ++our_pastes;
        // The program puts the text where its cursor is once it has fetched it:
        // keys it took after our Ctrl+V and before that went in first.
        {
            std::unique_lock lock(seen_lock);
            const int pastes = our_pastes;
            seen_changed.wait_for(lock, OWN_KEYS_SEEN, [&] {
                int seen_pastes = 0;
                for (const Seen& e : seen) seen_pastes += e.what == What::OurPaste;
                return seen_pastes >= pastes;
            });
        }
        if (!watch->wait_fetched_elsewhere(ClipboardPaster::DEFAULT_RESTORE_DELAY)) return false;
        note_landed(insert);
    }
}

void AbbreviationEngine::expand(const QuilmoText& snippet, const std::string& typed,
                                const std::string& punctuation, int target_pid,
                                std::uint64_t target_window) {
    if (expander_) {
        expander_(snippet, typed, punctuation, target_pid);
        return;
    }
    {
        // One expansion at a time: keys typed meanwhile are the field's, not a trigger.
        std::lock_guard lock(shared_->seen_lock);
        if (shared_->expanding) return;
        shared_->expanding = true;
        shared_->seen.clear();
        shared_->last_typed = std::chrono::steady_clock::now();
    }
    std::thread([shared = shared_, snippet, typed, punctuation, target_pid, target_window] {
        auto done = [&shared] {
            std::lock_guard lock(shared->seen_lock);
            shared->expanding = false;
            shared->seen.clear();
        };
        const Target target = shared->target_kind(target_pid, target_window);
        if (target != Target::Field) {
            done();
            // A program that does not answer in time is not typed into, and the user is told.
            if (target == Target::NoAnswer) shared->say("QuilmoText could not be inserted", true);
            return;
        }
        std::string text = snippet.text + punctuation;
        if (snippet.add_trailing_space) text += " ";
        // The trigger reached the field too.
        const bool landed =
            shared->land(typed + (punctuation.empty() ? std::string(" ") : punctuation), text);
        done();
        if (!landed) {
            shared->say("QuilmoText could not be inserted", true);
            return;
        }
        if (snippet.play_sound && !snippet.sound_path.empty()) play_sound(snippet.sound_path);
        if (snippet.speak_expansion) {
            if (snippet.speech_mode == SPEECH_MODE_FULL_TEXT)
                shared->say(snippet.text, false);
            else
                shared->say(snippet.name + " Inserted", true);
        }
    }).detach();
}

namespace {

void wait_for_paste_keys_up() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (paste_keys_held() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

void AbbreviationEngine::take_caught_paste(const std::shared_ptr<Shared>& shared, int pid,
                                           std::uint64_t window) {
    std::lock_guard lock(shared->caught_lock);
    wait_for_paste_keys_up();
    // Anything but an ordinary field gets its Ctrl+V as typed, and the marks wait.
    std::optional<SequentialPasteItem> item;
    if (shared->target_kind(pid, window) == Target::Field) item = shared->next_item();
    if (!item) return shared->pass_on_grabbed_paste();
    paste_sequential(shared, *item);
}

void AbbreviationEngine::paste_sequential(const std::shared_ptr<Shared>& shared,
                                          SequentialPasteItem item) {
    // The grab is lifted for our Ctrl+V: a V still held would repeat into the program.
    wait_for_paste_keys_up();
    if (!shared->paster.paste_text(base::python_rstrip(item.text))) {
        shared->say("Clipboard entry could not be inserted", true);
        return;
    }
    shared->say(
        "Pasted marked item " + std::to_string(item.index) + " of " + std::to_string(item.total),
        true);
}

}  // namespace quilmo::texts
