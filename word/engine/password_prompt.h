// The password box of a protected document: a dialog with a hidden field, shown
// on the UI thread; a reader on a worker thread waits for its answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "word/engine/document_opening.h"

class wxWindow;

namespace quilmo::word {

/// "<type> Password" asking "<file name> is password protected. Enter the
/// document password." over the application's top window; the typed text (also
/// empty) after OK, nothing after Cancel. On the UI thread only.
std::optional<std::string> ask_document_password(const std::filesystem::path& path,
                                                 const std::string& document_type);

/// The prompt for readers on any thread: on a worker thread it asks on the UI
/// thread and waits; nothing once the application is gone.
PasswordPrompt ui_password_prompt();

}  // namespace quilmo::word
