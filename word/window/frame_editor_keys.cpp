// The main window's editor keys and mark commands: the window as the commands' host,
// the key routing of the editor and of the window-wide hook, and the rows of the
// handler map for the marks, paste and cut.
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include "word/window/command_ids.h"
#include "word/window/document_marks.h"
#include "word/window/editor_commands.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

// Passes the calls of the editor commands on to the frame. The editor, document, key and path are
// asked of the frame at each call and not kept, so a command works on the tab that is current when
// it runs. The frame is held by reference and must outlive the host.
class FrameEditorHost : public EditorHost {
  public:
    explicit FrameEditorHost(QuilmoWordFrame& frame) : frame_(frame) {}
    DocumentEditor* editor() override { return frame_.editor(); }
    DocumentState* active_document() override { return frame_.active_document(); }
    std::string current_document_key() override { return frame_.current_document_key(); }
    std::optional<std::filesystem::path> current_path() override { return frame_.current_path(); }
    nlohmann::ordered_json& settings() override { return frame_.settings(); }
    bool save_settings() override { return frame_.save_settings(); }
    void announce(const std::string& message, bool braille) override {
        frame_.announce(message, braille);
    }
    void editor_text_changed() override { frame_.mark_document_changed(frame_.active_document()); }
    void update_line_status() override { frame_.update_line_status(); }
    // Dereferences the frame's scheduler pointer, so it must be set before a command asks for it.
    shell::Scheduler& scheduler() override { return *frame_.scheduler_; }
    bool quick_navigation_mode() override { return frame_.quick_navigation_mode(); }
    wxWindow* dialog_parent() override { return &frame_; }

  private:
    QuilmoWordFrame& frame_;
};

void QuilmoWordFrame::install_editor_commands() {
    // The host comes first because EditorCommands is built on it. The rows below keep a reference
    // to the commands object, so it has to stay in place for as long as the handler map can run
    // them.
    editor_host_ = std::make_unique<FrameEditorHost>(*this);
    editor_commands_ = std::make_unique<EditorCommands>(*editor_host_);
    EditorKeyHooks& hooks = editor_commands_->hooks;
    // The keys of commands the map holds run them, or say they are not available yet.
    const auto run = [this](int id) { return [this, id] { run_command_id(id); }; };
    // These hooks hold an id and not a handler. The map is searched when the key is pressed, so a
    // handler put in it after this point is still found.
    hooks.context_help = run(CONTEXT_HELP_ID);
    hooks.toggle_quick_navigation = run(QUICK_NAVIGATION_TOGGLE_ID);
    hooks.find_next = run(FIND_NEXT_ID);
    hooks.find_previous = run(FIND_PREVIOUS_ID);
    // Letters other than b and i run underline.
    hooks.formatting = [this](char letter) {
        run_command_id(letter == 'b'   ? FORMAT_BOLD_ID
                       : letter == 'i' ? FORMAT_ITALIC_ID
                                       : FORMAT_UNDERLINE_ID);
    };
    install_spelling_hooks(hooks);

    EditorCommands& c = *editor_commands_;
    const std::vector<std::pair<int, CommandHandler>> rows = {
        {ID_STANDARD_CUT, [&c](wxCommandEvent*) { c.on_cut(); }},
        {ID_STANDARD_PASTE, [&c](wxCommandEvent*) { c.on_paste(); }},
        {SET_BOOKMARK_ID, [&c](wxCommandEvent*) { c.on_set_bookmark(); }},
        {BOOKMARKS_ID, [&c](wxCommandEvent*) { c.on_bookmarks(); }},
        {SET_TEMPORARY_BOOKMARK_ID, [&c](wxCommandEvent*) { c.on_set_temporary_bookmark(); }},
        {GO_TO_TEMPORARY_BOOKMARK_ID, [&c](wxCommandEvent*) { c.on_go_to_temporary_bookmark(); }},
        {ADD_DOCUMENT_NOTE_ID, [&c](wxCommandEvent*) { c.on_add_document_note(); }},
        {DOCUMENT_NOTES_ID, [&c](wxCommandEvent*) { c.on_document_notes(); }},
        {SPEAK_DOCUMENT_NOTE_ID, [&c](wxCommandEvent*) { c.on_speak_document_note(); }},
        {SPEAK_DOCUMENT_PATH_ID, [&c](wxCommandEvent*) { c.on_speak_document_path(); }},
        {QUILMO_POINTS_LIST_ID, [&c](wxCommandEvent*) { c.on_quilmo_points(); }},
    };
    for (const auto& [id, handler] : rows) set_command_handler(id, handler);
    // Points count from 1, so point 1 has the id base + 1 and the base id itself gets no handler
    // here. The lambdas copy the point, since the loop variable changes.
    for (int point = 1; point <= QUILMO_POINT_COUNT; ++point) {
        set_command_handler(QUILMO_POINT_SET_BASE_ID + point,
                            [&c, point](wxCommandEvent*) { c.set_quilmo_point(point); });
        set_command_handler(QUILMO_POINT_GOTO_BASE_ID + point,
                            [&c, point](wxCommandEvent*) { c.go_to_quilmo_point(point); });
    }
}

void QuilmoWordFrame::bind_editor_command_events(DocumentEditor* page_editor) {
    // An event that the commands take is not skipped, which keeps the control's own paste from
    // running as well. Before the commands exist the event goes on to the control.
    page_editor->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& event) {
        if (!editor_commands_ || !editor_commands_->on_editor_paste()) event.Skip();
    });
    page_editor->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (!editor_commands_ || !editor_commands_->on_editor_context_menu()) event.Skip();
    });
}

EditorCommands& QuilmoWordFrame::editor_commands() { return *editor_commands_; }

// Has no null check, unlike the bindings above: install_editor_commands must have run before a key
// arrives here.
void QuilmoWordFrame::on_editor_key(NativeKeyEventAdapter& event) {
    editor_commands_->on_editor_key(event);
}

// Gives false until the commands exist. The second argument tells whether the focus is in the
// current editor.
bool QuilmoWordFrame::global_key_taken(wxKeyEvent& event) {
    return editor_commands_ &&
           editor_commands_->on_global_key(window_key_of(event), wxWindow::FindFocus() == editor());
}

}  // namespace quilmo::word
