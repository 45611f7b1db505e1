// FormatShifter's window: the engine's converter window run with FormatShifter's
// parser and writers, its own keys and its context help.
#pragma once

#include <filesystem>
#include <string>

#include "word/format_shifter/main_frame.h"

namespace quilmo::formatshifter {

class ShifterFrame : public format_shifter::MainFrame {
  public:
    explicit ShifterFrame(const std::filesystem::path& program_folder);

    /// The help text for the control that has the focus.
    std::string provide_context_help() const;

  private:
    void on_key(wxKeyEvent& event) override;
};

}  // namespace quilmo::formatshifter
