// The two roads every data file of a program takes. Reading: a file that is there
// but cannot be used as it stands (unreadable, not JSON, the wrong shape) is renamed
// aside before anything can write over it, and the program learns it once. Saving:
// the result cannot be ignored, so a success message can only follow a write that
// happened, and a failure is logged, shown and leaves the unsaved state alone.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"

class wxWindow;

namespace quilmo::shell {

/// The most one data file may hold, which its readers and its writers take alike: a
/// reader refuses a larger file as damage, so a writer never writes one. A save that
/// would pass it fails before anything is written (the old file stays), and its
/// reason ends with `advice`, what the user can do. Most files keep the default; a
/// program whose own file can reasonably grow larger keeps one constant for it and
/// passes it to every reader and writer of that file:
///     inline constexpr std::size_t DIARY_FILE_MAX_BYTES = std::size_t(160) << 20;
///     JsonReadOptions options; options.max_bytes = DIARY_FILE_MAX_BYTES;
///     write_data_file(file, text, {DIARY_FILE_MAX_BYTES, "Delete old appointments."});
/// (base::read_file_bytes(file, DIARY_FILE_MAX_BYTES) for a reader of its own). Only
/// the size is raised: the parser's depth and the other hostile bounds stay.
struct DataFileBound {
    std::size_t max_bytes = base::DATA_FILE_MAX_BYTES;
    std::string advice;  // "Delete old clipboard entries."; empty: a general sentence
};

/// For a file the user keeps that no reader of ours takes back (an export, a saved
/// picture or transcript): the write road sets it no bound of its own.
inline DataFileBound unbounded_file() { return {std::numeric_limits<std::size_t>::max(), {}}; }

/// Why `bytes` bytes may not be saved as `file` ("" when they fit), as a save shows it:
/// "It would hold 50.6 MB, more than the 48 MB quilmo_texts.json may hold, so the file
/// was left as it was. Delete old clipboard entries."
std::string over_bound_reason(const std::filesystem::path& file, std::uintmax_t bytes,
                              const DataFileBound& bound);

/// What a JSON data file must hold at its top level to be used.
enum class JsonShape { Any, Object, Array };

struct JsonReadOptions {
    using Check = std::function<std::string(const nlohmann::ordered_json&)>;
    JsonReadOptions(JsonShape shape = JsonShape::Object,
                    base::BomPolicy bom = base::BomPolicy::Skip, Check check = {})
        : shape(shape), bom(bom), check(std::move(check)) {}
    JsonShape shape;
    base::BomPolicy bom;
    /// A further check of the parsed value: "" when it can be used, else why not.
    Check check;
    /// A larger file is unusable: the bound its writers take (DataFileBound).
    std::size_t max_bytes = base::DATA_FILE_MAX_BYTES;
    /// When set, an unusable file stays where it is and a copy of it is kept under
    /// this name beside it, or, when an earlier copy has it, the name with a counter
    /// (kept_copy_candidate); no copy means Stuck.
    std::string kept_copy_name;
};

struct DataFileRead {
    enum class State {
        Missing,   // no file: the program starts with its defaults
        Read,      // `value` holds the content
        SetAside,  // the file could not be used and now lies at `kept_as`
        Stuck,     // the file could not be used nor moved aside: do not write over it
    };
    State state = State::Missing;
    nlohmann::ordered_json value;
    std::filesystem::path file;     // the file that was read
    std::filesystem::path kept_as;  // SetAside: where the unusable file now is
    std::string reason;             // SetAside, Stuck: what was wrong with it

    bool read() const { return state == State::Read; }
    bool set_aside() const { return state == State::SetAside; }
    /// Whether the program may write a fresh file in its place.
    bool writable() const { return state != State::Stuck; }
};

/// Reads a JSON data file as the options say. Never throws.
DataFileRead read_json_data_file(const std::filesystem::path& file,
                                 const JsonReadOptions& options = {});

/// A copy of an unusable file's bytes, mode and times beside it under the first
/// free one of kept_copy_candidate's names, never replacing a file, and logged.
/// Returns the copy; empty when it could not be made.
std::filesystem::path keep_unreadable_copy(const std::filesystem::path& file, std::string_view name,
                                           std::string_view reason);
/// The n-th name for a kept copy: `name` for 1, then "<stem>-<n><extension>"
/// ("notes.invalid.json", "notes.invalid-2.json", ...).
std::filesystem::path kept_copy_candidate(const std::filesystem::path& file, std::string_view name,
                                          unsigned n);

/// `<name>.unreadable-<YYYYMMDD-HHMMSS>` beside the file, -2, -3 ... when taken.
std::filesystem::path unreadable_path(const std::filesystem::path& file,
                                      std::chrono::system_clock::time_point now);

/// For a data file the program read itself and found unusable (not JSON, say):
/// renames it aside as read_json_data_file does and logs why. Returns where it is
/// now; empty when it could not be moved (nothing may then write over it).
std::filesystem::path set_aside_unreadable(
    const std::filesystem::path& file, std::string_view reason,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// The one sentence a program says about a file it set aside ("" when it set none):
/// "<file> could not be read. It was kept as <kept name>." for SetAside, and
/// "<file> could not be read and was left as it is." for Stuck.
std::string set_aside_notice(const DataFileRead& read);

/// The outcome of a save. Marked so that no caller can drop it unlooked at.
class [[nodiscard]] SaveResult {
  public:
    static SaveResult success(std::filesystem::path file = {});
    static SaveResult failure(std::filesystem::path file, std::string reason);

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::filesystem::path& file() const { return file_; }
    /// What went wrong, for the user ("" on success).
    const std::string& reason() const { return reason_; }

  private:
    bool ok_ = true;
    std::filesystem::path file_;
    std::string reason_;
};

/// Writes the bytes atomically (the old content or the new, never a part). Bytes
/// that would pass the file's bound are refused before anything is written.
SaveResult write_data_file(const std::filesystem::path& file, std::string_view bytes,
                           const DataFileBound& bound = {});
/// The same for a file holding a secret: readable by its owner only.
SaveResult write_private_data_file(const std::filesystem::path& file, std::string_view bytes,
                                   const DataFileBound& bound = {});
/// Writes the value as the options say, atomically, within the bound.
SaveResult write_json_data_file(const std::filesystem::path& file,
                                const nlohmann::ordered_json& value,
                                const base::JsonWriteOptions& options,
                                const DataFileBound& bound = {});
/// Runs a program's own writer for `file`: an exception it throws is the failure.
SaveResult run_save(const std::filesystem::path& file, const std::function<void()>& write);

/// The end of the save road in a window: on failure the error box through the
/// prompts, with `message` ("{reason}" and "{file}" filled in; empty: "<program>
/// could not save <file name>.\n\n<reason>") and the program's title. True only
/// when the file was saved.
[[nodiscard]] bool report_save(wxWindow* parent, const SaveResult& result,
                               const std::string& message = {});

/// The save road of a window whose saves repeat (after each key, on a timer): a
/// failure is the error box of report_save once, each further one only goes to
/// `status_line` (the box's text on one line), so that no box takes keys meant for
/// the text or for another window. Scope::File tells each failing file once, until
/// a save of it succeeds; Scope::Window tells once while any file it told of still
/// fails. With `speak`, the next failure after the box is also said once, short
/// ("quilmo_diary_data.json still could not be saved."), for a user who never
/// reads the status line.
class SaveReports {
  public:
    using StatusLine = std::function<void(const std::string&)>;
    using Speak = std::function<void(const std::string&)>;
    enum class Scope { File, Window };
    explicit SaveReports(StatusLine status_line, Scope scope = Scope::File, Speak speak = {})
        : status_line_(std::move(status_line)), scope_(scope), speak_(std::move(speak)) {}

    /// As report_save. True only when the file was saved.
    [[nodiscard]] bool report(wxWindow* parent, const SaveResult& result,
                              const std::string& message = {});
    /// Records a failure the window told in its own box, so that further failures of
    /// the file go to the status line as report's own do.
    void told(const SaveResult& result) {
        if (!result.ok()) failing_.insert(result.file());
    }
    /// Whether a failure of `file` was told and no save of it has succeeded since.
    bool failing(const std::filesystem::path& file) const { return failing_.count(file) > 0; }
    /// Whether any failure told is still unmended: the window holds changes no file has.
    bool any_failing() const { return !failing_.empty(); }
    /// The close of the window. While a failure is unmended the user is asked, No the
    /// default, whether to close and lose the changes; never asked when nothing
    /// failed or the close cannot be refused (the session ends). True to close.
    [[nodiscard]] bool may_close(wxWindow* parent, bool can_refuse) const;

  private:
    StatusLine status_line_;
    Scope scope_;
    Speak speak_;
    std::set<std::filesystem::path> failing_;
    std::set<std::filesystem::path> spoken_;
};

/// Shows and logs an exception that escaped an event handler, as "<program> could
/// not finish that: <reason>"; the program goes on. Call inside a catch block.
void report_escaped_exception(wxWindow* parent = nullptr) noexcept;

}  // namespace quilmo::shell
