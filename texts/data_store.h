// QuilmoTexts' one data file, quilmo_texts.json, and its contents in memory:
// snippets in the user's order, the clipboard history newest first, and the
// settings. Every change rewrites the whole file. The keyboard hook's thread
// reads only the lookup snapshot the store publishes after each change.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/files.h"
#include "shell/data_files.h"
#include "texts/records.h"

namespace quilmo::texts {

inline constexpr const char* DATA_FILE_NAME = "quilmo_texts.json";
/// The most the data file may hold: its reader's bound, which every save keeps to.
inline constexpr std::size_t DATA_FILE_MAX_BYTES = base::DATA_FILE_MAX_BYTES;
/// The most the clipboard history takes of the file as written, so that copies never
/// crowd out the snippets: the oldest entries go first.
inline constexpr std::size_t MAX_CLIPBOARD_HISTORY_BYTES = std::size_t(32) << 20;
/// What a save over the bound tells the user to do.
inline constexpr const char* DATA_FILE_ADVICE =
    "Delete old clipboard entries or shorten your largest QuilmoTexts.";

/// What the hook thread may look up while the UI thread changes the store.
struct LookupSnapshot {
    struct Abbreviation {
        std::string trimmed;  // the abbreviation, trimmed
        std::string folded;   // ... and case-folded
        bool case_sensitive = false;
        QuilmoText snippet;
    };
    std::vector<Abbreviation> abbreviations;  // enabled ones, in stored order
    bool expand_before_punctuation = true;
    std::string punctuation_triggers = DEFAULT_PUNCTUATION_TRIGGERS;

    /// The snippet the typed text expands (the first in stored order).
    std::optional<QuilmoText> find(std::string_view typed) const;
};

/// A change's value with its save, which the caller must look at.
template <typename T>
struct [[nodiscard]] Stored {
    T value;
    shell::SaveResult saved;
};

/// The file as written: Python's json.dumps(indent=2, ensure_ascii=False) with CR LF.
std::string data_file_text(const std::vector<QuilmoText>& texts,
                           const std::vector<ClipboardHistoryEntry>& history,
                           const AppSettings& settings);
/// Why the parsed file cannot be used ("" when it can), as loading checks it.
std::string data_file_problem(const nlohmann::ordered_json& value);

class DataStore {
  public:
    /// Loads the file at once (see load).
    explicit DataStore(std::filesystem::path data_file);

    const std::filesystem::path& data_file() const { return data_file_; }

    /// Reads the file again. A missing file is written with defaults; a damaged
    /// one is set aside first (the notice tells where), and one that cannot be
    /// set aside is never written over: the store then keeps its changes in
    /// memory and every save says so.
    shell::SaveResult load();
    shell::SaveResult save();
    shell::SaveResult reload_from(std::filesystem::path data_file);
    /// The sentence about a file the last load set aside or could not ("" for none).
    const std::string& load_notice() const { return load_notice_; }
    /// Whether saves may write the file (false while a damaged file is stuck).
    bool writable() const { return writable_; }

    std::vector<QuilmoText>& texts() { return texts_; }
    const std::vector<QuilmoText>& texts() const { return texts_; }
    std::vector<ClipboardHistoryEntry>& clipboard_history() { return history_; }
    const std::vector<ClipboardHistoryEntry>& clipboard_history() const { return history_; }
    AppSettings& settings() { return settings_; }
    const AppSettings& settings() const { return settings_; }

    /// Stores changed settings (a caller changes settings() and then calls this).
    shell::SaveResult update_settings(const AppSettings& settings);

    std::vector<std::string> categories() const;
    shell::SaveResult remember_category(std::string_view name);
    std::vector<QuilmoText> sorted_items() const;
    std::vector<QuilmoText> manager_items() const;
    std::vector<ClipboardHistoryEntry> clipboard_items() const;

    Stored<std::optional<ClipboardHistoryEntry>> add_clipboard_text(const std::string& text);
    /// What the last add_clipboard_text left out to keep the history within its bytes
    /// (MAX_CLIPBOARD_HISTORY_BYTES, and the file within DATA_FILE_MAX_BYTES).
    struct HistoryTrim {
        std::size_t oldest_dropped = 0;
        bool text_too_large = false;  // the new text alone would not fit: not kept
        bool first = false;           // the first entries this store dropped so
    };
    const HistoryTrim& last_history_trim() const { return history_trim_; }
    shell::SaveResult delete_clipboard_entry(const std::string& id);
    Stored<std::optional<ClipboardHistoryEntry>> update_clipboard_entry_text(
        const std::string& id, const std::string& text);
    const ClipboardHistoryEntry* find_clipboard_entry(const std::string& id) const;

    const QuilmoText* find_by_id(const std::string& id) const;
    std::optional<QuilmoText> find_abbreviation_match(std::string_view typed) const;
    bool abbreviation_exists(std::string_view abbreviation,
                             const std::string& ignore_id = {}) const;

    shell::SaveResult upsert(QuilmoText item);
    shell::SaveResult insert_new_item(QuilmoText item, const std::string& after_id = {});

    struct Move {
        bool moved = false;
        std::string message;
        shell::SaveResult saved;
    };
    Move move_item_relative_to_visible(const std::vector<QuilmoText>& visible, int index,
                                       int direction);
    Stored<bool> sort_items_alphabetically(const std::vector<QuilmoText>& visible);

    long long text_caret_position(const QuilmoText& item) const;
    shell::SaveResult remember_text_caret_position(const std::string& id, long long offset);
    Stored<std::optional<QuilmoText>> update_text_body(const std::string& id,
                                                       const std::string& text,
                                                       long long offset = 0);
    shell::SaveResult remember_last_reviewed_text(const std::string& id);
    Stored<std::optional<QuilmoText>> last_reviewed_text();

    shell::SaveResult remove(const std::string& id);
    shell::SaveResult rename_category(const std::string& old_name, const std::string& new_name);
    shell::SaveResult delete_category(const std::string& name);
    /// One pass of renames (folded old name to new name: a snippet moves at most
    /// once), then `categories` becomes the remembered list.
    shell::SaveResult apply_category_changes(const std::map<std::string, std::string>& renames,
                                             const std::vector<std::string>& categories);

    struct Imported {
        int added = 0;
        int skipped = 0;
        shell::SaveResult saved;
    };
    /// Adds the candidates (as read from the older files) that are not there yet.
    Imported import_legacy_quilmotexts(const std::vector<QuilmoText>& candidates);

    /// The snapshot the hook thread reads; never null.
    std::shared_ptr<const LookupSnapshot> lookup_snapshot() const;

  private:
    void publish();
    void set_caret(const std::string& id, long long offset);
    shell::SaveResult changed();
    void fit_history_to_bytes();

    std::filesystem::path data_file_;
    std::vector<QuilmoText> texts_;
    std::vector<ClipboardHistoryEntry> history_;
    AppSettings settings_;
    std::string load_notice_;
    bool writable_ = true;
    HistoryTrim history_trim_;
    bool history_dropped_before_ = false;
    mutable std::mutex snapshot_lock_;
    std::shared_ptr<const LookupSnapshot> snapshot_;
};

}  // namespace quilmo::texts
