// QuilmoConnect's main window: the filtered list of contacts and every command
// on them, the custom fields, the data location, where-am-I, context help, the
// command palette and the watch that closes the window once JAWS has gone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "connect/connect_kit.h"
#include "connect/contact_store.h"
#include "connect/data_location_config.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speaker_host.h"

class wxButton;
class wxListBox;
class wxMenuItem;
class wxTextCtrl;

namespace quilmo::connect {

class MainFrame : public wxFrame, public shell::SpeakerHost, public CustomFieldCommands {
  public:
    /// `scheduler` times the JAWS watch (nullptr: the UI scheduler).
    MainFrame(std::unique_ptr<ContactStore> store, shell::Speaker& notifier,
              shell::Scheduler* scheduler = nullptr);
    ~MainFrame() override;

    shell::Speaker* host_speaker() override { return &notifier_; }
    void on_add_custom_field() override;
    void on_manage_custom_fields() override;

    void on_new();
    void on_view();
    void on_edit();
    void on_delete();
    void on_create_email();
    void on_copy_address();
    void on_copy_email();
    void on_copy_phone();
    void on_copy_x_username();
    void on_copy_mastodon_username();
    void on_options();
    void on_command_centre();

    std::string describe_where_am_i() const;
    std::string get_context_help_text() const;

    wxTextCtrl* filter_ctrl() const { return filter_ctrl_; }
    wxListBox* contact_list() const { return list_; }
    wxButton* button(const std::string& name) const;
    const std::vector<Contact>& contacts() const { return contacts_; }
    const std::vector<std::string>& custom_field_names() const { return custom_field_names_; }
    const shell::ScreenReaderWatch& watch() const { return *watch_; }
    std::vector<shell::CommandDefinition> command_definitions();

  private:
    void build_controls();
    void build_menus();
    void bind_events();
    void load_contacts();
    void refresh_contact_list(const std::optional<std::string>& preferred);
    void update_states();
    const Contact* selected_contact() const;
    std::optional<std::string> selected_name() const;
    bool save_contacts(const std::string& success, const std::optional<std::string>& preferred);
    void set_status_line(const std::string& text);
    void say(const std::string& text);
    void adopt_custom_fields(const std::vector<std::string>& names);
    void copy_text(const std::string& text, const std::string& success);
    void copy_from(const std::string& no_selection,
                   std::vector<std::pair<std::string, std::string>> candidates,
                   const std::string& nothing_stored, const std::string& title,
                   const std::string& prompt, const std::string& success);
    void announce(const std::string& message);
    void show_error(const std::string& message);
    void on_char_hook(wxKeyEvent& event);
    void close_for_missing_jaws();
    void finish_forced_close();
    void close_window();
    /// A modal dialog of ours ended because the window is closing: its result is dropped.
    bool closing() const { return forced_close_; }

    /// Held by each command while it may run a modal loop: the window is destroyed
    /// only once every such command has returned.
    class CommandScope {
      public:
        explicit CommandScope(MainFrame& frame);
        ~CommandScope();

      private:
        MainFrame& frame_;
    };
    int commands_running_ = 0;

    std::unique_ptr<ContactStore> store_;
    shell::Speaker& notifier_;
    DataLocationConfig data_location_config_;
    std::vector<Contact> contacts_;
    std::vector<std::string> custom_field_names_;
    std::vector<size_t> filtered_contacts_;  // positions in contacts_
    bool forced_close_ = false;
    // A failed save is boxed once, then said once in a few words; a close past it asks.
    shell::SaveReports save_reports_{[this](const std::string& line) { set_status_line(line); },
                                     shell::SaveReports::Scope::File,
                                     [this](const std::string& words) { say(words); }};
    bool file_left_as_it_is_ = false;  // unreadable and not set aside: never saved over
    std::unique_ptr<shell::ScreenReaderWatch> watch_;

    wxTextCtrl* filter_ctrl_ = nullptr;
    wxListBox* list_ = nullptr;
    std::vector<std::pair<std::string, wxButton*>> buttons_;
    std::vector<std::pair<std::string, wxMenuItem*>> selection_items_;
    wxMenuItem* create_email_item_ = nullptr;
};

}  // namespace quilmo::connect
