// The resident program's own window: hidden, it keeps QuilmoTexts running with
// its store, speaker and abbreviation engine while abbreviations expand in
// every program. The manager's window takes its place.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <wx/frame.h>

namespace quilmo::texts {

class AbbreviationEngine;
class DataStore;
class StatusSpeaker;

class TextsHost : public wxFrame {
  public:
    /// `start_engine` false leaves the keyboard alone (tests of the windows).
    TextsHost(DataStore& store, StatusSpeaker& speaker, std::filesystem::path program_path,
              bool start_engine = true);
    ~TextsHost() override;

    DataStore& store() { return store_; }
    StatusSpeaker& speaker() { return speaker_; }
    AbbreviationEngine& engine() { return *engine_; }

    /// Says what the store's load set aside, once, in a box titled QuilmoTexts.
    void tell_load_notice();
    /// The previous version's snippets, once per data file.
    void import_previous_automatically();

  private:
    DataStore& store_;
    StatusSpeaker& speaker_;
    std::filesystem::path program_path_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<AbbreviationEngine> engine_;
};

}  // namespace quilmo::texts
