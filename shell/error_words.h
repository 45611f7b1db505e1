// Exceptions in the user's words. A library's own text ("filesystem error: cannot
// create directories: Not a directory [...]", "Expecting value: line 1 column 1")
// never reaches a box: what failed, with its path, and why, in a sentence.
#pragma once

#include <exception>
#include <string>
#include <system_error>

class wxWindow;

namespace quilmo::shell {

/// The sentence for `error`: a filesystem error names what could not be done to
/// which path and why; a JSON reader's error says the text is not valid JSON and
/// where; a web or archive error is already a sentence and stays one. `own`, the
/// program's sentence for what it was doing ("QuilmoSocial could not save its
/// settings."), comes first and the reason after it.
std::string plain_error(const std::exception& error, const std::string& own = {});

/// Why `code` failed, in the words plain_error uses ("the disk is full").
std::string reason_words(const std::error_code& code);

/// plain_error of the exception being handled; call inside a catch block.
std::string plain_current_error(const std::string& own = {});

/// The error box with plain_error's sentence.
void show_exception_box(wxWindow* parent, const std::exception& error, const std::string& title,
                        const std::string& own = {});

}  // namespace quilmo::shell
