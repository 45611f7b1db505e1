#include "word/engine/engine_host_frame.h"

#include <filesystem>

#include <quilmo/platform/accessibility.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "shell/context_help.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

constexpr const char* EDITOR_HELP =
    "Document text. Type and edit the document here. Documents that QuilmoWord is "
    "asked to open while it runs open here.";

}  // namespace

EngineHostFrame::EngineHostFrame(shell::Speaker& speaker, const WordStartRequest& request,
                                 std::uint16_t port)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(1000, 700)),
      speaker_(speaker) {
    editor_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_RICH2 | wxTE_NOHIDESEL);
    editor_->SetName("Document text");
    platform::set_accessible_name(editor_, "Document text");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(editor_, 1, wxEXPAND);
    SetSizer(sizer);
    shell::bind_context_help(
        this, [] { return std::string(EDITOR_HELP); }, quilmo_word_variant().context_help);
    Bind(wxEVT_CLOSE_WINDOW, &EngineHostFrame::on_close, this);
    server_ = std::make_unique<InstanceServer>(this, *this, port);
    if (request.social_draft_path) {
        const std::string draft = *request.social_draft_path;
        CallAfter([this, draft] { open_quilmo_social_return_draft(draft); });
    } else if (request.initial_path) {
        const std::string path = *request.initial_path;
        CallAfter([this, path] { start_load_document(path); });
    }
    server_->start();
    update_title();
    Centre();
}

EngineHostFrame::~EngineHostFrame() { server_->stop(); }

void EngineHostFrame::announce(const std::string& message) { speaker_.say(message); }

void EngineHostFrame::update_title() {
    const std::string name = title_name_.empty() ? std::string(UNTITLED_NAME) : title_name_;
    SetTitle(wxString::FromUTF8(name + " - " + APP_NAME));
}

void EngineHostFrame::start_load_document(const std::string& path) {
    const fs::path file = fs::path(path);
    const std::string name = file.filename().string();
    try {
        const std::string text = normalize_editable_text(read_text_file(file));
        editor_->SetValue(wxString::FromUTF8(text));
        editor_->SetInsertionPoint(0);
        current_path_ = path;
        title_name_ = name;
        update_title();
        announce("Opened " + name);
    } catch (const std::exception& error) {
        shell::show_error_box(this, name + " could not be opened.\n\n" + error.what(), APP_NAME);
        announce("Could not open " + name);
    }
}

void EngineHostFrame::open_quilmo_social_return_draft(const std::string& path) {
    try {
        std::string bytes = base::read_file_bytes(path);
        const auto draft = base::parse_json(bytes, base::BomPolicy::Skip);
        if (!draft.is_object() || base::json_string(draft, "token").empty())
            throw std::runtime_error("The draft has no token.");
        std::string title = base::json_string(draft, "title");
        if (title.empty()) title = "QuilmoSocial Draft";
        editor_->SetValue(
            wxString::FromUTF8(normalize_editable_text(base::json_string(draft, "text"))));
        editor_->SetInsertionPointEnd();
        current_path_.reset();
        title_name_ = title;
        update_title();
        announce("Opened " + title + " from QuilmoSocial");
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("The QuilmoSocial draft could not be opened.\n\n") + error.what(),
            APP_NAME);
        announce("Could not open QuilmoSocial draft");
    }
}

void EngineHostFrame::open_social_draft_from_existing_instance(const std::string& path_text) {
    open_quilmo_social_return_draft(path_text);
    schedule_main_window_activation(this, editor_);
}

void EngineHostFrame::open_file_from_existing_instance(const std::string& path_text) {
    start_load_document(path_text);
    schedule_main_window_activation(this, editor_);
}

void EngineHostFrame::activate_from_existing_instance() {
    schedule_main_window_activation(this, editor_);
}

void EngineHostFrame::on_close(wxCloseEvent& event) {
    server_->stop();
    event.Skip();
}

}  // namespace quilmo::word
