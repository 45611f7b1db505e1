// The password box of a protected document: a dialog with a hidden field, shown
// on the UI thread; a reader on a worker thread waits for its answer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "word/engine/document_opening.h"

class wxWindow;

namespace quilmo::word {

/// "<type> Password" asking "<file name> is password protected. Enter the
/// document password." over `parent` (the application's top window without one);
/// the typed text (also empty) after OK, nothing after Cancel. On the UI thread only.
std::optional<std::string> ask_document_password(const std::filesystem::path& path,
                                                 const std::string& document_type,
                                                 wxWindow* parent = nullptr);

/// The window a reader asks over, or nullptr once that window is gone.
using PasswordOwner = std::function<wxWindow*()>;

/// The prompt for readers on any thread: on a worker thread it asks on the UI
/// thread and waits; nothing once the application is gone, or with `owner` once
/// the window it names has gone (a reader let go by a closed window asks no one).
PasswordPrompt ui_password_prompt(PasswordOwner owner = {});

}  // namespace quilmo::word
