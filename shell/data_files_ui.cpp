/*
 * Turns failed saves and escaped exceptions into words the user can read. save_failure_text does
 * the wording for saves; report_save shows it in a box, while SaveReports::report remembers which
 * files are failing and sends repeated failures to the status line and the spoken notice instead.
 * The same set of failing files later decides whether may_close has to ask before the window goes,
 * and a successful save takes its file out again.
 */
#include <exception>

#include "shell/data_files.h"
#include "shell/diagnostics.h"
#include "shell/error_words.h"
#include "shell/program_context.h"
#include "shell/prompts.h"

namespace quilmo::shell {

namespace {

std::string program_title() {
    return has_program_context() ? program_variant().title : std::string("The program");
}

void replace_all(std::string& text, std::string_view field, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains the field itself is
    // not expanded again.
    for (size_t at = 0; (at = text.find(field, at)) != std::string::npos; at += value.size())
        text.replace(at, field.size(), value);
}

std::string save_failure_text(const SaveResult& result, const std::string& message) {
    const std::string file_name = result.file().filename().string();
    std::string text = message;
    if (text.empty()) {
        text = program_title() + " could not save " +
               (file_name.empty() ? std::string("its data") : file_name) + ".\n\n{reason}";
    }
    // The file name goes in first, so a "{file}" that happens to stand in the reason stays as
    // written.
    replace_all(text, "{file}", file_name);
    replace_all(text, "{reason}", result.reason());
    return text;
}

}  // namespace

bool report_save(wxWindow* parent, const SaveResult& result, const std::string& message) {
    if (result.ok()) return true;
    show_error_box(parent, save_failure_text(result, message), program_title());
    return false;
}

bool SaveReports::report(wxWindow* parent, const SaveResult& result, const std::string& message) {
    if (result.ok()) {
        // Success forgets the file in both sets, so its next failure can be boxed and spoken
        // again.
        failing_.erase(result.file());
        spoken_.erase(result.file());
        return true;
    }
    // Read before the insert below: under Window scope one failing file silences the box for the
    // others, else each file has its own first box.
    const bool told =
        scope_ == Scope::Window ? !failing_.empty() : failing_.count(result.file()) > 0;
    failing_.insert(result.file());
    if (!told) return report_save(parent, result, message);
    // Told already: another box for each retry would take the keys the user meant
    // for the text.
    std::string line = save_failure_text(result, message);
    for (size_t at; (at = line.find("\n\n")) != std::string::npos;) line.replace(at, 2, " ");
    for (char& c : line)
        if (c == '\n') c = ' ';
    if (status_line_) status_line_(line);
    if (speak_ && spoken_.insert(result.file()).second) {
        const std::string name = result.file().filename().string();
        speak_((name.empty() ? std::string("The data") : name) + " still could not be saved.");
    }
    return false;
}

bool SaveReports::may_close(wxWindow* parent, bool can_refuse) const {
    if (failing_.empty() || !can_refuse) return true;
    const std::string name = failing_.begin()->filename().string();
    Question question;
    question.message = program_title() + " could not save " +
                       (name.empty() ? std::string("its data") : name) +
                       ", so your last changes are only in this window. Close anyway and lose "
                       "them?";
    question.title = program_title();
    question.default_answer = Answer::No;
    question.warning = true;
    return prompts().ask(parent, question) == Answer::Yes;
}

void report_escaped_exception(wxWindow* parent) noexcept {
    try {
        std::string reason = "an unexpected error";
        try {
            // Rethrows the exception being handled, so this function must be called from inside a
            // catch block; with none in flight the program terminates.
            throw;
        } catch (const std::exception& error) {
            write_diagnostic("Escaped from an event handler: " + describe_error(error), true);
            reason = plain_error(error);
        } catch (...) {
            write_diagnostic("Escaped from an event handler: an exception of unknown type", true);
        }
        show_error_box(parent, program_title() + " could not finish that: " + reason,
                       program_title());
    } catch (...) {
        // Reporting must never take the program down with it.
    }
}

}  // namespace quilmo::shell
