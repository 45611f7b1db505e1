/*
 * Asks for a document's password in a modal dialog and makes that available to readers on other
 * threads. The prompt returned by ui_password_prompt asks directly on the UI thread; elsewhere it
 * posts the question there and blocks until a promise is fulfilled. No answer, as opposed to an
 * empty password, means that opening should stop.
 */
#include "word/engine/password_prompt.h"

#include <future>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include "shell/form_builder.h"
#include "word/engine/variant.h"

namespace quilmo::word {

std::optional<std::string> ask_document_password(const std::filesystem::path& path,
                                                 const std::string& document_type,
                                                 wxWindow* parent) {
    if (!parent) parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxDialog dialog(parent, wxID_ANY, shell::wx(document_type + " Password"));
    shell::Form form(&dialog);
    const std::string question =
        path.filename().string() + " is password protected. Enter the document password.";
    form.note(question);
    wxTextCtrl* field = form.text("&Password", "", wxTE_PASSWORD);
    form.help(field, "Type the document's password, then press Enter. Escape cancels opening.");
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    form.finish("Enter the password of " + path.filename().string() + ".",
                quilmo_word_variant().context_help);
    field->SetFocus();
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::string(field->GetValue().utf8_str());
}

PasswordPrompt ui_password_prompt(PasswordOwner owner) {
    return [owner](const std::filesystem::path& path,
                   const std::string& type) -> std::optional<std::string> {
        // Asked where the window is, when it still is: decided on the UI thread.
        const auto ask = [owner, path, type]() -> std::optional<std::string> {
            wxWindow* parent = nullptr;
            // An owner that returns null ends the question. Without an owner the null parent goes
            // on, and ask_document_password picks the top window.
            if (owner && !(parent = owner())) return std::nullopt;
            return ask_document_password(path, type, parent);
        };
        // The UI thread must ask directly: waiting below for a call in its own queue would block
        // it for good.
        if (wxThread::IsMain()) return ask();
        if (!wxTheApp) return std::nullopt;
        // Shared because the posted closure must be copyable, which a promise is not.
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        std::future<std::optional<std::string>> future = answer->get_future();
        wxTheApp->CallAfter([answer, ask] {
            try {
                answer->set_value(ask());
            } catch (...) {
                // An exception from the dialog reaches the waiting reader as no answer.
                answer->set_value(std::nullopt);
            }
        });
        return future.get();
    };
}

}  // namespace quilmo::word
