// A document page's own undo history: the editor control keeps none. Every change
// of the text is recorded as it happens; typing and deleting key by key gather into
// one step per word, a rewrite made inside a group is one step, and each step
// brings its cursor back.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::word {

/// One change of the text: `removed` taken out at `position` or `inserted` put
/// in there (UTF-8; positions count characters).
struct TextEdit {
    long position = 0;
    std::string removed;
    std::string inserted;
};

/// What the editor does to take a step back or again: each replacement in order
/// (the characters [position, position + length) give way to `text`), then the
/// cursor goes to `cursor`.
struct EditReplay {
    struct Replacement {
        long position = 0;
        long length = 0;
        std::string text;
    };
    std::vector<Replacement> replacements;
    long cursor = 0;
};

inline constexpr std::size_t EDIT_HISTORY_BYTE_LIMIT = 128u * 1024u * 1024u;

class EditHistory {
  public:
    explicit EditHistory(std::size_t byte_limit = EDIT_HISTORY_BYTE_LIMIT)
        : byte_limit_(byte_limit) {}

    /// A change made to the text, with the cursor as it stood before it. Outside a
    /// group a key's insertion or deletion joins the typing step before it while it
    /// follows on from it within one word.
    void record(TextEdit edit, long cursor_before);
    /// Changes until the matching end_group are one step; `cursor` is where the
    /// cursor stood before them. Groups nest.
    void begin_group(long cursor);
    void end_group();
    /// The next typed change starts a step of its own.
    void close_typing() { typing_open_ = false; }
    /// Forgets every step (a document read into the page).
    void clear();

    bool can_undo() const { return !undo_.empty() && group_depth_ == 0; }
    bool can_redo() const { return !redo_.empty() && group_depth_ == 0; }
    /// Takes the newest step back; `cursor_now` is where Redo will put the cursor.
    std::optional<EditReplay> undo(long cursor_now);
    std::optional<EditReplay> redo();

    /// While the replay of a step is written, its changes are not recorded again.
    bool replaying() const { return replaying_; }
    class Replaying {
      public:
        explicit Replaying(EditHistory& history) : history_(history) { history_.replaying_ = true; }
        ~Replaying() { history_.replaying_ = false; }
        Replaying(const Replaying&) = delete;
        Replaying& operator=(const Replaying&) = delete;

      private:
        EditHistory& history_;
    };

    std::size_t undo_steps() const { return undo_.size(); }
    std::size_t redo_steps() const { return redo_.size(); }

  private:
    struct Step {
        std::vector<TextEdit> edits;
        long cursor_before = 0;
        long cursor_after = 0;
        std::size_t bytes = 0;
    };
    bool joins_typing(const TextEdit& edit) const;
    void push(Step step);
    void trim_to_limit();

    std::deque<Step> undo_;
    std::vector<Step> redo_;
    std::optional<Step> group_;
    int group_depth_ = 0;
    bool typing_open_ = false;
    /// Where the next typed character goes if it follows on from the open step.
    long typing_end_ = 0;
    bool replaying_ = false;
    std::size_t bytes_ = 0;
    std::size_t byte_limit_;
};

}  // namespace quilmo::word
