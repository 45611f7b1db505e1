#include "spellcheck/app.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <quilmo/platform/selection.h>

#include "shell/data_location.h"
#include "shell/jaws_guard.h"
#include "shell/speech.h"
#include "shell/spell_session.h"
#include "shell/variant.h"
#include "spellcheck/paste_back.h"
#include "spellcheck/spell_check_frame.h"

namespace quilmo::spellcheck {

namespace {

class SpellCheckApp : public wxApp {
public:
  bool OnInit() override { return true; }
};

void error_box(const std::string& message) {
  wxMessageBox(wxString::FromUTF8(message), APP_TITLE, wxOK | wxICON_ERROR, nullptr);
}

}  // namespace

void show_startup_error(const std::string& message) {
  if (wxTheApp) {
    error_box(message);
    return;
  }
  int argc = 1;
  char name[] = "QuilmoSpellCheck";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  if (wxEntryStart(argc, argv)) {
    error_box(message);
    wxEntryCleanup();
  }
}

int main(int argc, char** argv, bool jaws_already_checked) {
  if (!jaws_already_checked && !shell::is_jaws_running()) {
    show_startup_error(JAWS_MISSING_MESSAGE);
    return 1;
  }
  // Noted before any window of ours exists, so it is the window the text came from.
  WindowHandle originating = get_foreground_window();

  wxApp::SetInstance(new SpellCheckApp);
  if (!wxEntryStart(argc, argv)) return 1;
  struct Cleanup {
    ~Cleanup() { wxEntryCleanup(); }
  } cleanup;
  if (!wxTheApp->CallOnInit()) return 1;
  // The text to paste over is still selected in the other program; selecting
  // anything here would take that selection away.
  platform::keep_focus_from_selecting_text();
  platform::leave_primary_selection_alone();

  const auto& location_variant = shell::spellcheck_variant().data_location;
  std::filesystem::path folder = shell::read_location(location_variant).folder;
  try {
    shell::ensure_data_folder(location_variant, folder);
  } catch (const std::exception&) {
    // The review still runs; saving will say what is wrong.
  }

  std::string text = read_clipboard_text();
  if (shell::is_blank_text(text)) {
    error_box(NO_CLIPBOARD_TEXT_MESSAGE);
    return 1;
  }

  auto* frame = new SpellCheckFrame(text, folder, originating);
  if (!frame->session_error().empty()) {
    std::string error = frame->session_error();
    frame->Destroy();
    shell::Speaker(shell::spellcheck_variant().speech, nullptr).say(error);
    error_box(error);
    return 1;
  }
  frame->Show();
  wxTheApp->OnRun();
  return 0;
}

}  // namespace quilmo::spellcheck
