#include "connect/main_frame.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "connect/contact_dialogs.h"
#include "connect/options_dialog.h"
#include "connect/variant.h"
#include "shell/clipboard.h"
#include "shell/command_keys.h"
#include "shell/command_palette.h"
#include "shell/confirmation.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/data_location.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace quilmo::connect {

namespace {

struct MainButton {
    const char* label;
    const char* name;
};

const MainButton MAIN_BUTTONS[] = {
    {"&New...", "New"},
    {"&View...", "View"},
    {"&Edit...", "Edit"},
    {"&Delete", "Delete"},
    {"Create &email", "Create email"},
    {"Copy &address", "Copy address"},
    {"Copy &email", "Copy email"},
    {"Copy &phone", "Copy phone"},
    {"Copy &X username", "Copy X username"},
    {"Copy &Mastodon username", "Copy Mastodon username"},
    {"Cl&ose", "Close"},
};

// Buttons whose where-am-I names the selected contact.
const char* const CONTACT_BUTTONS[] = {
    "View",       "Edit",       "Delete",          "Create email",          "Copy address",
    "Copy email", "Copy phone", "Copy X username", "Copy Mastodon username"};

// The action each named button's help sentence tells.
const std::pair<const char*, const char*> BUTTON_ACTIONS[] = {
    {"New", "create a new contact."},
    {"View", "open the selected contact in read only view."},
    {"Edit", "edit the selected contact."},
    {"Delete", "remove the selected contact after confirmation."},
    {"Create email",
     "open your default email program for the selected contact. If more than one email address "
     "is stored, you will be asked which one to use."},
    {"Copy address", "place the selected contact's address on the clipboard."},
    {"Copy email", "place the selected contact's email address on the clipboard."},
    {"Copy phone", "place the selected contact's phone number on the clipboard."},
    {"Copy X username", "place the selected contact's X username on the clipboard."},
    {"Copy Mastodon username", "place the selected contact's Mastodon username on the clipboard."},
    {"Close", "leave QuilmoConnect."},
};

enum MenuId {
    ID_NEW = wxID_HIGHEST + 400,
    ID_OPTIONS,
    ID_EXIT,
    ID_VIEW,
    ID_EDIT,
    ID_DELETE,
    ID_CREATE_EMAIL,
    ID_ADD_FIELD,
    ID_MANAGE_FIELDS,
    ID_COPY_ADDRESS,
    ID_COPY_EMAIL,
    ID_COPY_PHONE,
    ID_COPY_X,
    ID_COPY_MASTODON,
    ID_COMMAND_CENTRE,
};

std::vector<std::pair<std::string, std::string>> email_candidates(const Contact& c) {
    std::vector<std::pair<std::string, std::string>> list;
    if (const std::string work = base::python_strip(c.work_email); !work.empty())
        list.emplace_back("Work email", work);
    if (const std::string home = base::python_strip(c.home_email); !home.empty())
        list.emplace_back("Home email", home);
    return list;
}

bool any_modal_dialog_open() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) return true;
    return false;
}

}  // namespace

MainFrame::MainFrame(std::unique_ptr<ContactStore> store, shell::Speaker& notifier,
                     shell::Scheduler* scheduler)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(900, 640)),
      store_(std::move(store)),
      notifier_(notifier),
      data_location_config_(read_data_location_config()) {
    shell::Scheduler& timers = scheduler ? *scheduler : shell::ui_scheduler();
    watch_ = std::make_unique<shell::ScreenReaderWatch>(
        quilmo_connect_variant().screen_reader_watch, timers, [this] {
            // Out of the timer's own call: the close destroys the watch.
            CallAfter([this] { close_for_missing_jaws(); });
        });
    build_controls();
    CreateStatusBar(1);
    SetStatusText("Ready.");
    build_menus();
    update_states();
    bind_events();
    shell::bind_context_help(
        this, [this] { return get_context_help_text(); }, quilmo_connect_variant().context_help);
    bind_custom_field_shortcuts(
        this, [this] { on_add_custom_field(); }, [this] { on_manage_custom_fields(); });
    shell::bind_where_am_i(
        this, [this] { return describe_where_am_i(); },
        [this](const std::string& text) { announce(text); });
    load_contacts();
    watch_->start();
    Centre();
    shell::give_first_focus(filter_ctrl_);
}

MainFrame::~MainFrame() { watch_->stop(); }

void MainFrame::build_controls() {
    shell::FormSpacing spacing;
    spacing.margin = 12;
    spacing.edge = 12;
    spacing.below = 12;
    spacing.between = 8;
    shell::Form f(this, spacing);
    wxStaticText* heading = f.note("QuilmoConnect address book");
    heading->SetFont(heading->GetFont().Bold());
    f.note(
        "Search the list, press Enter or choose View to review a contact, and use standard "
        "buttons for add, edit, delete, and copy.",
        760);
    filter_ctrl_ = f.text("Filter contacts");
    list_ = f.list("Contacts", {}, -1, 1);
    std::vector<shell::ButtonSpec> specs;
    for (const MainButton& spec : MAIN_BUTTONS) specs.push_back({wxID_ANY, spec.label, spec.name});
    const std::vector<wxButton*> made = f.buttons(specs, shell::ButtonRow::Wrap);
    for (size_t i = 0; i < made.size(); ++i) buttons_.emplace_back(MAIN_BUTTONS[i].name, made[i]);
    f.finish();
}

void MainFrame::build_menus() {
    auto* file = new wxMenu;
    file->Append(ID_NEW, "&New contact\tCtrl+N");
    file->Append(ID_OPTIONS, "&Options...\tCtrl+,");
    file->AppendSeparator();
    file->Append(ID_EXIT, "E&xit\tAlt+F4");
    auto* edit = new wxMenu;
    selection_items_.emplace_back("View", edit->Append(ID_VIEW, "&View contact..."));
    selection_items_.emplace_back("Edit", edit->Append(ID_EDIT, "&Edit contact...\tAlt+E"));
    selection_items_.emplace_back("Delete", edit->Append(ID_DELETE, "&Delete contact\tDel"));
    create_email_item_ = edit->Append(ID_CREATE_EMAIL, "Create &email");
    edit->AppendSeparator();
    edit->Append(ID_ADD_FIELD, "Add custom &field...\tCtrl+Shift+A");
    edit->Append(ID_MANAGE_FIELDS, "Manage custom &fields...\tCtrl+Shift+M");
    edit->AppendSeparator();
    selection_items_.emplace_back("Copy address", edit->Append(ID_COPY_ADDRESS, "Copy &address"));
    selection_items_.emplace_back("Copy email", edit->Append(ID_COPY_EMAIL, "Copy &email"));
    selection_items_.emplace_back("Copy phone", edit->Append(ID_COPY_PHONE, "Copy &phone"));
    selection_items_.emplace_back("Copy X username", edit->Append(ID_COPY_X, "Copy &X username"));
    selection_items_.emplace_back("Copy Mastodon username",
                                  edit->Append(ID_COPY_MASTODON, "Copy &Mastodon username"));
    auto* tools = new wxMenu;
    tools->Append(shell::WHERE_AM_I_ID, "&Where Am I\tCtrl+Shift+I");
    tools->Append(ID_COMMAND_CENTRE, "Quilmo Command &Centre...\tCtrl+Shift+C");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(tools, "&Tools");
    SetMenuBar(bar);
}

wxButton* MainFrame::button(const std::string& name) const {
    for (const auto& [key, b] : buttons_)
        if (key == name) return b;
    return nullptr;
}

void MainFrame::bind_events() {
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A change only the window holds is not lost unasked.
        if (!forced_close_ && !save_reports_.may_close(this, event.CanVeto())) {
            event.Veto();
            return;
        }
        watch_->stop();
        event.Skip();
    });
    filter_ctrl_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        refresh_contact_list(selected_name());
        event.Skip();
    });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_states(); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_view(); });
    Bind(wxEVT_CHAR_HOOK, &MainFrame::on_char_hook, this);
    // A list or button would take these for itself, and the menu would never see them.
    shell::bind_command_keys(
        this, {
                  {{wxMOD_CONTROL, 'N'}, [this] { on_new(); }},
                  {{wxMOD_CONTROL, ','}, [this] { on_options(); }},
                  {{wxMOD_CONTROL | wxMOD_SHIFT, 'C'}, [this] { on_command_centre(); }},
              });

    const std::pair<const char*, void (MainFrame::*)()> actions[] = {
        {"New", &MainFrame::on_new},
        {"View", &MainFrame::on_view},
        {"Edit", &MainFrame::on_edit},
        {"Delete", &MainFrame::on_delete},
        {"Create email", &MainFrame::on_create_email},
        {"Copy address", &MainFrame::on_copy_address},
        {"Copy email", &MainFrame::on_copy_email},
        {"Copy phone", &MainFrame::on_copy_phone},
        {"Copy X username", &MainFrame::on_copy_x_username},
        {"Copy Mastodon username", &MainFrame::on_copy_mastodon_username},
        {"Close", &MainFrame::close_window},
    };
    for (const auto& [name, action] : actions)
        button(name)->Bind(wxEVT_BUTTON,
                           [this, action = action](wxCommandEvent&) { (this->*action)(); });

    const std::pair<int, void (MainFrame::*)()> menu[] = {
        {ID_NEW, &MainFrame::on_new},
        {ID_OPTIONS, &MainFrame::on_options},
        {ID_EXIT, &MainFrame::close_window},
        {ID_VIEW, &MainFrame::on_view},
        {ID_EDIT, &MainFrame::on_edit},
        {ID_DELETE, &MainFrame::on_delete},
        {ID_CREATE_EMAIL, &MainFrame::on_create_email},
        {ID_ADD_FIELD, &MainFrame::on_add_custom_field},
        {ID_MANAGE_FIELDS, &MainFrame::on_manage_custom_fields},
        {ID_COPY_ADDRESS, &MainFrame::on_copy_address},
        {ID_COPY_EMAIL, &MainFrame::on_copy_email},
        {ID_COPY_PHONE, &MainFrame::on_copy_phone},
        {ID_COPY_X, &MainFrame::on_copy_x_username},
        {ID_COPY_MASTODON, &MainFrame::on_copy_mastodon_username},
        {ID_COMMAND_CENTRE, &MainFrame::on_command_centre},
    };
    for (const auto& [id, action] : menu)
        Bind(
            wxEVT_MENU, [this, action = action](wxCommandEvent&) { (this->*action)(); }, id);
}

void MainFrame::on_char_hook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool plain = !event.HasAnyModifiers();
    wxWindow* focus = shell::focused_control_of(this);
    const bool in_filter = shell::focus_within(focus, filter_ctrl_);
    if (code == 'F' && event.GetModifiers() == wxMOD_CONTROL) {
        filter_ctrl_->SetFocus();
        return;
    }
    if (code == 'E' && event.GetModifiers() == wxMOD_ALT) {
        if (button("Edit")->IsEnabled()) on_edit();
        return;
    }
    if (code == WXK_DELETE && plain && in_filter) {
        // The menu's Delete accelerator would take the key: the field's own edit.
        long from = 0, to = 0;
        filter_ctrl_->GetSelection(&from, &to);
        if (from == to && to < filter_ctrl_->GetLastPosition()) ++to;
        if (from != to) filter_ctrl_->Remove(from, to);
        return;
    }
    if (code == WXK_DELETE && plain && !any_modal_dialog_open()) {
        if (button("Delete")->IsEnabled()) on_delete();
        return;
    }
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && plain &&
        shell::focus_within(focus, list_)) {
        on_view();
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------------------
// The list

void MainFrame::load_contacts() {
    file_left_as_it_is_ = false;
    try {
        LoadedContacts loaded = store_->load();
        custom_field_names_ = std::move(loaded.custom_field_names);
        contacts_ = std::move(loaded.contacts);
    } catch (const ContactLoadError& error) {
        custom_field_names_.clear();
        contacts_.clear();
        // Set aside before any save can write an empty list in its place.
        const shell::DataFileRead read = store_->set_aside_unreadable(error.what());
        file_left_as_it_is_ = !read.writable();
        show_error(std::string(error.what()) + "\n\n" + shell::set_aside_notice(read));
    }
    refresh_contact_list(std::nullopt);
}

void MainFrame::refresh_contact_list(const std::optional<std::string>& preferred) {
    const std::string filter = base::python_strip(filter_ctrl_->GetValue().utf8_string());
    filtered_contacts_.clear();
    std::vector<std::string> rows;
    for (size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].matches(filter)) {
            filtered_contacts_.push_back(i);
            rows.push_back(contacts_[i].display_name());
        }
    std::optional<size_t> row;
    if (!filtered_contacts_.empty()) {
        row = 0;
        if (preferred)
            for (size_t i = 0; i < filtered_contacts_.size(); ++i)
                if (contacts_[filtered_contacts_[i]].display_name() == *preferred) {
                    row = i;
                    break;
                }
    }
    shell::replace_items(list_, rows, row);
    update_states();
}

const Contact* MainFrame::selected_contact() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND || row >= static_cast<int>(filtered_contacts_.size())) return nullptr;
    return &contacts_[filtered_contacts_[row]];
}

std::optional<std::string> MainFrame::selected_name() const {
    const Contact* contact = selected_contact();
    if (!contact) return std::nullopt;
    return contact->display_name();
}

void MainFrame::update_states() {
    const Contact* contact = selected_contact();
    SetStatusText(contact ? shell::wx("Selected " + contact->display_name() + ".")
                          : wxString("No contact selected."));
    for (const char* name : CONTACT_BUTTONS) button(name)->Enable(contact != nullptr);
    for (const auto& [name, item] : selection_items_) item->Enable(contact != nullptr);
    const bool email = contact && !contact->best_email().empty();
    button("Create email")->Enable(email);
    create_email_item_->Enable(email);
}

void MainFrame::announce(const std::string& message) {
    SetStatusText(shell::wx(message));
    notifier_.say(message);
}

void MainFrame::show_error(const std::string& message) {
    SetStatusText("Error.");
    notifier_.say("Error.");
    show_connect_error(this, message);
}

void MainFrame::set_status_line(const std::string& text) {
    SetStatusText(wxString::FromUTF8(text));
}

void MainFrame::say(const std::string& text) { notifier_.say(text); }

bool MainFrame::save_contacts(const std::string& success,
                              const std::optional<std::string>& preferred) {
    // A file that could not be read nor moved aside is never written over.
    const shell::SaveResult saved =
        file_left_as_it_is_
            ? shell::SaveResult::failure(store_->path(),
                                         "contacts.json could not be read and was left as it "
                                         "is, so nothing is written over it.")
            : store_->save(custom_field_names_, contacts_);
    if (!saved) {
        if (!save_reports_.failing(saved.file())) {
            SetStatusText("Error.");
            notifier_.say("Error.");
        }
        static_cast<void>(
            save_reports_.report(this, saved, "Unable to save the contacts file.\n\n{reason}"));
        return false;
    }
    static_cast<void>(save_reports_.report(this, saved));
    // Another program's save came in: the file holds both, and so does the list.
    std::optional<ContactsMerge> merged = store_->take_merge();
    if (merged) {
        custom_field_names_ = std::move(merged->contents.custom_field_names);
        contacts_ = std::move(merged->contents.contacts);
    }
    sort_contacts(contacts_);
    refresh_contact_list(preferred);
    announce(success);
    if (merged) say(merged->notice());
    return true;
}

void MainFrame::adopt_custom_fields(const std::vector<std::string>& names) {
    custom_field_names_ = names;
    align_custom_fields(contacts_, custom_field_names_);
}

// ---------------------------------------------------------------------------
// Commands

void MainFrame::on_new() {
    const CommandScope scope(*this);
    ContactDialog dialog(this, custom_field_names_);
    if (dialog.ShowModal() != wxID_OK || closing()) return;
    adopt_custom_fields(dialog.get_custom_field_names());
    Contact contact = dialog.get_contact();
    const std::string name = contact.display_name();
    contacts_.push_back(std::move(contact));
    if (save_contacts("Contact added.", name)) list_->SetFocus();
}

void MainFrame::on_view() {
    const CommandScope scope(*this);
    const Contact* contact = selected_contact();
    if (!contact) {
        show_error("Select a contact before choosing View.");
        return;
    }
    {
        ContactViewDialog dialog(this, *contact, custom_field_names_);
        dialog.ShowModal();
    }
    if (!closing()) list_->SetFocus();
}

void MainFrame::on_edit() {
    const CommandScope scope(*this);
    const Contact* selected = selected_contact();
    if (!selected) {
        show_error("Select a contact before choosing Edit.");
        return;
    }
    const Contact before = *selected;
    const std::string old_name = before.display_name();
    ContactDialog dialog(this, custom_field_names_, &before);
    if (dialog.ShowModal() != wxID_OK || closing()) return;
    Contact edited = dialog.get_contact();
    const std::string new_name = edited.display_name();
    auto it = std::find(contacts_.begin(), contacts_.end(), before);
    if (it != contacts_.end()) *it = std::move(edited);
    adopt_custom_fields(dialog.get_custom_field_names());
    if (save_contacts("Contact updated.", new_name))
        list_->SetFocus();
    else
        refresh_contact_list(old_name);
}

void MainFrame::on_delete() {
    const CommandScope scope(*this);
    const Contact* selected = selected_contact();
    if (!selected) {
        show_error("Select a contact before choosing Delete.");
        return;
    }
    const Contact doomed = *selected;
    if (!shell::confirm_destructive_action(
            "Delete " + doomed.display_name() + "?\n\nThis cannot be undone.", APP_TITLE, this,
            quilmo_connect_variant().confirmation) ||
        closing())
        return;
    const size_t row = static_cast<size_t>(list_->GetSelection());
    std::optional<std::string> preferred;
    if (row + 1 < filtered_contacts_.size())
        preferred = contacts_[filtered_contacts_[row + 1]].display_name();
    else if (row > 0)
        preferred = contacts_[filtered_contacts_[row - 1]].display_name();
    auto it = std::find(contacts_.begin(), contacts_.end(), doomed);
    if (it != contacts_.end()) contacts_.erase(it);
    if (save_contacts("Contact deleted.", preferred))
        list_->SetFocus();
    else
        refresh_contact_list(preferred);
}

void MainFrame::copy_text(const std::string& text, const std::string& success) {
    if (base::python_strip(text).empty()) {
        show_error("There is nothing available to copy for the selected action.");
        return;
    }
    if (!shell::set_unicode_clipboard_text(text, quilmo_connect_variant().clipboard)) {
        show_error("The clipboard is not available right now.");
        return;
    }
    announce(success);
}

void MainFrame::copy_from(const std::string& no_selection,
                          std::vector<std::pair<std::string, std::string>> candidates,
                          const std::string& nothing_stored, const std::string& title,
                          const std::string& prompt, const std::string& success) {
    const CommandScope scope(*this);
    if (!selected_contact()) {
        show_error(no_selection);
        return;
    }
    std::erase_if(candidates, [](const auto& c) { return base::python_strip(c.second).empty(); });
    if (candidates.empty()) {
        show_error(nothing_stored);
        return;
    }
    std::optional<std::string> value = base::python_strip(candidates.front().second);
    if (candidates.size() > 1) value = choose_value(this, title, prompt, candidates);
    if (!value || closing()) return;
    copy_text(base::python_strip(*value), success);
}

void MainFrame::on_copy_address() {
    const CommandScope scope(*this);
    const Contact* c = selected_contact();
    if (!c) {
        show_error("Select a contact before copying the address.");
        return;
    }
    if (!c->has_address()) {
        show_error("The selected contact does not have an address stored.");
        return;
    }
    copy_text(c->formatted_address(), "Address copied.");
}

void MainFrame::on_copy_email() {
    const Contact* c = selected_contact();
    copy_from("Select a contact before copying an email address.",
              c ? email_candidates(*c) : decltype(email_candidates(*c)){},
              "The selected contact does not have an email address stored.", "Copy email",
              "Choose the email address to copy.", "Email copied.");
}

void MainFrame::on_copy_phone() {
    const Contact* c = selected_contact();
    std::vector<std::pair<std::string, std::string>> phones;
    if (c)
        phones = {{"Mobile phone", c->mobile_phone},
                  {"Work phone", c->work_phone},
                  {"Home phone", c->home_phone}};
    copy_from("Select a contact before copying a phone number.", phones,
              "The selected contact does not have a phone number stored.", "Copy phone",
              "Choose the phone number to copy.", "Phone number copied.");
}

void MainFrame::on_copy_x_username() {
    const Contact* c = selected_contact();
    std::vector<std::pair<std::string, std::string>> names;
    if (c) names = {{"X username", c->x_username}};
    copy_from("Select a contact before copying the X username.", names,
              "The selected contact does not have an X username stored.", "", "",
              "X username copied.");
}

void MainFrame::on_copy_mastodon_username() {
    const Contact* c = selected_contact();
    std::vector<std::pair<std::string, std::string>> names;
    if (c) names = {{"Mastodon username", c->mastodon_username}};
    copy_from("Select a contact before copying the Mastodon username.", names,
              "The selected contact does not have a Mastodon username stored.", "", "",
              "Mastodon username copied.");
}

void MainFrame::on_create_email() {
    const CommandScope scope(*this);
    const Contact* c = selected_contact();
    if (!c) {
        show_error("Select a contact before creating an email.");
        return;
    }
    const auto candidates = email_candidates(*c);
    if (candidates.empty()) {
        show_error("The selected contact does not have an email address stored.");
        return;
    }
    std::optional<std::string> address = candidates.front().second;
    if (candidates.size() > 1)
        address =
            choose_value(this, "Create email", "Choose the email address to use.", candidates);
    if (!address || closing()) return;
    if (!platform::open_with_shell(mailto_link(*address))) {
        show_error("The default email program could not be opened.");
        return;
    }
    announce("Email program opened.");
}

void MainFrame::on_add_custom_field() {
    const CommandScope scope(*this);
    const std::string name = prompt_for_custom_field_name(this, custom_field_names_);
    if (name.empty() || closing()) return;
    const std::optional<std::string> preferred = selected_name();
    custom_field_names_.push_back(name);
    align_custom_fields(contacts_, custom_field_names_);
    save_contacts("Custom field added.", preferred);
}

void MainFrame::on_manage_custom_fields() {
    const CommandScope scope(*this);
    std::vector<std::string> result;
    {
        CustomFieldManagerDialog manager(this, custom_field_names_);
        manager.ShowModal();
        result = manager.get_custom_field_names();
    }
    if (closing()) return;
    if (result != custom_field_names_) {
        const std::optional<std::string> preferred = selected_name();
        adopt_custom_fields(result);
        save_contacts("Custom fields updated.", preferred);
    }
    list_->SetFocus();
}

void MainFrame::on_options() {
    const CommandScope scope(*this);
    DataLocationConfig target;
    bool restore = false;
    {
        OptionsDialog dialog(this, data_location_config_);
        if (dialog.ShowModal() != wxID_OK || closing()) return;
        restore = dialog.restore_requested();
        try {
            target = dialog.get_target_config();
        } catch (const DataLocationInputError& error) {
            show_error(error.what());
            return;
        }
    }
    const std::filesystem::path current_dir = store_->path().parent_path();
    if (shell::same_path(target.final_dir, current_dir)) return;
    shell::Question question;
    question.message = "Change the data location to:\n\n" + target.final_dir.string() +
                       "\n\nExisting data will be copied if needed.";
    question.title = APP_TITLE;
    question.default_answer = shell::Answer::No;
    if (shell::prompts().ask(this, question) != shell::Answer::Yes || closing()) return;
    try {
        migrate_data_to_location(current_dir, target, restore);
        save_data_location_pointer(target);
    } catch (const std::exception& error) {
        show_error(std::string("Unable to change the data location.\n\n") + error.what());
        return;
    }
    data_location_config_ = target;
    store_ = std::make_unique<ContactStore>(target.final_dir / DATA_FILE_NAME);
    load_contacts();
    announce("Data location changed.");
}

std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    // Aliases are phrases: "add contact" stays one piece for the whole-text match.
    auto def = [](std::string name, std::string shortcut, std::function<void()> handler,
                  std::vector<std::string> aliases) {
        shell::CommandDefinition c;
        c.name = std::move(name);
        c.shortcut = std::move(shortcut);
        c.handler = std::move(handler);
        c.aliases = std::move(aliases);
        return c;
    };
    auto run = [this](void (MainFrame::*action)()) {
        return std::function<void()>([this, action] { (this->*action)(); });
    };
    return {
        def("New contact", "Ctrl+N", run(&MainFrame::on_new),
            {"add contact", "create contact", "new item"}),
        def("View contact", "Enter on contact list", run(&MainFrame::on_view),
            {"open contact", "show contact", "review contact"}),
        def("Edit contact", "Alt+E", run(&MainFrame::on_edit),
            {"change contact", "update contact"}),
        def("Delete contact", "Delete", run(&MainFrame::on_delete),
            {"remove contact", "delete entry"}),
        def("Create email", "", run(&MainFrame::on_create_email),
            {"email contact", "mailto", "message contact", "send email"}),
        def("Add custom field", "Ctrl+Shift+A", [this] { on_add_custom_field(); },
            {"new field", "create field", "custom field"}),
        def("Manage custom fields", "Ctrl+Shift+M", [this] { on_manage_custom_fields(); },
            {"custom fields", "contact fields", "fields"}),
        def("Filter contacts", "Ctrl+F", [this] { filter_ctrl_->SetFocus(); },
            {"find", "search", "look up contact"}),
        def("Copy address", "", run(&MainFrame::on_copy_address), {"address"}),
        def("Copy email", "", run(&MainFrame::on_copy_email), {"email", "mail"}),
        def("Copy phone", "", run(&MainFrame::on_copy_phone), {"phone", "telephone", "mobile"}),
        def("Copy X username", "", run(&MainFrame::on_copy_x_username), {"x", "twitter", "social"}),
        def("Copy Mastodon username", "", run(&MainFrame::on_copy_mastodon_username),
            {"mastodon", "social"}),
        def("Options", "Ctrl+,", run(&MainFrame::on_options), {"settings", "preferences"}),
        def("Where Am I", "Ctrl+Shift+I", [this] { announce(describe_where_am_i()); },
            {"location", "context", "orientation"}),
        def("Close", "Alt+F4", run(&MainFrame::close_window), {"exit", "quit"}),
    };
}

void MainFrame::on_command_centre() {
    const CommandScope scope(*this);
    shell::run_command_centre(this, command_definitions(), connect_command_centre_spec(),
                              quilmo_connect_variant().context_help, &notifier_,
                              [](shell::CommandCentreDialog& dialog) {
                                  bind_main_window_custom_field_shortcuts(&dialog);
                              });
}

// ---------------------------------------------------------------------------
// Where am I and help

std::string MainFrame::describe_where_am_i() const {
    wxWindow* self = const_cast<MainFrame*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    const std::string count = std::to_string(filtered_contacts_.size());
    const int row = list_->GetSelection();
    const Contact* contact = selected_contact();
    const std::string position =
        contact ? contact->display_name() + ", " + std::to_string(row + 1) + " of " + count : "";
    if (shell::focus_within(focus, filter_ctrl_)) {
        const std::string text = base::python_strip(filter_ctrl_->GetValue().utf8_string());
        return std::string(APP_TITLE) + ", Filter contacts, " + (text.empty() ? "blank" : text) +
               ", " + count + " contacts.";
    }
    if (shell::focus_within(focus, list_)) {
        if (filtered_contacts_.empty()) return "QuilmoConnect, Contacts, empty list.";
        if (!contact) return "QuilmoConnect, Contacts, " + count + " contacts.";
        return "QuilmoConnect, Contacts, " + position + ".";
    }
    if (auto* b = shell::control_kind<wxAnyButton>(focus, self)) {
        const std::string name = button_name(b);
        const bool names_contact = std::find(std::begin(CONTACT_BUTTONS), std::end(CONTACT_BUTTONS),
                                             name) != std::end(CONTACT_BUTTONS);
        if (names_contact && contact) return "QuilmoConnect, " + name + ", " + position + ".";
        return "QuilmoConnect, " + name + ".";
    }
    return APP_TITLE;
}

std::string MainFrame::get_context_help_text() const {
    wxWindow* self = const_cast<MainFrame*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    if (shell::focus_within(focus, filter_ctrl_))
        return "This is the Filter contacts field. Type part of a name, company, phone number, "
               "email address or social media name to narrow the list. Press Control+F at any "
               "time to return here. Press Tab to move to the Contacts list.";
    if (shell::focus_within(focus, list_))
        return "This is the Contacts list. Use Up Arrow and Down Arrow to move through contacts. "
               "Press Enter to open the selected contact in read only view, Alt+E to edit it and "
               "Delete to remove it. Press Tab to move to the action buttons.";
    if (auto* b = shell::control_kind<wxAnyButton>(focus, self)) {
        const std::string name = button_name(b);
        for (const auto& [key, action] : BUTTON_ACTIONS)
            if (name == key) return std::string("Press Enter or Space to ") + action;
        return "This is the " + name + " button. Press Enter or Space to use it.";
    }
    return "This is the QuilmoConnect address book. Press Control+F for Filter contacts, use the "
           "arrows in the Contacts list, press Enter to view a contact and Alt+E to edit it.";
}

// ---------------------------------------------------------------------------
// Closing

void MainFrame::close_window() {
    if (!save_reports_.may_close(this, true)) return;
    watch_->stop();
    Destroy();
}

void MainFrame::close_for_missing_jaws() {
    if (forced_close_) return;
    forced_close_ = true;
    watch_->stop();
    shell::show_error_box(this, "The screen reader is no longer running. QuilmoConnect will close.",
                          APP_TITLE);
    // A dialog still open ends first, dropping what it holds; the window goes once
    // every modal loop has returned.
    shell::end_modal_dialogs(wxID_CANCEL);
    CallAfter(&MainFrame::finish_forced_close);
}

void MainFrame::finish_forced_close() {
    // A command still inside its modal loop posts this again when it returns.
    if (commands_running_ > 0) return;
    Destroy();
}

MainFrame::CommandScope::CommandScope(MainFrame& frame) : frame_(frame) {
    ++frame_.commands_running_;
}

MainFrame::CommandScope::~CommandScope() {
    if (--frame_.commands_running_ == 0 && frame_.forced_close_)
        frame_.CallAfter(&MainFrame::finish_forced_close);
}

}  // namespace quilmo::connect
