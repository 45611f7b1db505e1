// Work of many steps (a folder replace, a tree copy, a CD import, a backup) that a
// kill, a full disk or a cancel must not leave half done. The work records itself in
// the program's own data folder before its first change; each output is made under a
// name of this road's own and renamed into place only when whole. The window ends
// the work on a failure; the next start ends what a killed run's journal names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::shell {

class OperationJournal {
  public:
    // Writes the journal (kind, detail) under `folder`/"Journal" before the work's
    // first change. Throws std::runtime_error, a sentence, when it cannot: work that
    // could not be recorded must not start.
    OperationJournal(const std::filesystem::path& folder, std::string kind,
                     nlohmann::ordered_json detail);
    // Destroyed unfinished, the journal stays for the next start to end the work.
    ~OperationJournal();
    OperationJournal(OperationJournal&& other) noexcept;
    OperationJournal& operator=(OperationJournal&&) = delete;
    OperationJournal(const OperationJournal&) = delete;
    OperationJournal& operator=(const OperationJournal&) = delete;

    // Records progress (the whole detail, replaced atomically). Throws a sentence.
    void update(nlohmann::ordered_json detail);
    // The work ended, done or rolled back: the journal goes. Never throws.
    void finish() noexcept;

    const std::filesystem::path& file() const { return file_; }
    const nlohmann::ordered_json& detail() const { return detail_; }

  private:
    std::filesystem::path file_;
    std::string kind_;
    nlohmann::ordered_json detail_;
    int lock_fd_ = -1;  // held while the work runs, so no other start takes it
};

struct PendingOperation {
    std::filesystem::path file;
    std::string kind;
    nlohmann::ordered_json detail;
};

// Journals of `kind` that a killed run left under `folder`/"Journal", oldest first.
// Work still running in another process is not among them; a journal that cannot be
// read is removed (it names nothing that can be ended). Never throws.
std::vector<PendingOperation> pending_operations(const std::filesystem::path& folder,
                                                 std::string_view kind);
// Removes a pending journal once the start has ended its work. Never throws.
void remove_pending(const PendingOperation& op) noexcept;

// A new name of this road's own beside `final_path` (".<name>.part-XXXXXX"), made
// as an empty file, for output that reaches `final_path` only through place_output.
// Throws a sentence naming the folder.
std::filesystem::path partial_output_path(const std::filesystem::path& final_path);
// Syncs `partial` and renames it to `final_path`, replacing what is there. Throws a
// sentence naming `final_path`; `partial` stays for the caller to remove.
void place_output(const std::filesystem::path& partial, const std::filesystem::path& final_path);
// Removes every partial output of `final_path` (".<name>.part-*" beside it).
// Returns how many went; never throws.
std::size_t remove_partial_outputs(const std::filesystem::path& final_path) noexcept;

}  // namespace quilmo::shell
