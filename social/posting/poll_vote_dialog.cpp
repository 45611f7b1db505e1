/*
 * Shows the options of a poll as check boxes or radio buttons and gives back the positions chosen.
 * The constructor reads the poll once and makes one control for each entry of its options array,
 * in the same order, so a control's index in options_ is the option's place in the poll.
 * selected_choices asks the controls afresh at each call. The Vote button runs on_vote, which ends
 * the dialog with OK only once something is chosen.
 */
#include "social/posting/poll_vote_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "base/json.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "social/core/constants.h"
#include "social/core/post_html.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

PollVoteDialog::PollVoteDialog(wxWindow* parent, const Json& poll)
    : wxDialog(parent, wxID_ANY, "Vote in Poll") {
    // A poll that is no object counts as single choice without options. The dialog still opens,
    // but Vote cannot succeed in it.
    multiple_ = poll.is_object() && base::json_bool(poll, "multiple");
    std::vector<std::string> titles;
    if (poll.is_object()) {
        const auto options = poll.find("options");
        if (options != poll.end() && options->is_array())
            for (const Json& option : *options) {
                const bool titled =
                    option.is_object() && option.contains("title") && option["title"].is_string();
                // An entry without a usable title still gets a control, since leaving it out would
                // shift the positions after it. An untitled second entry becomes "Option 2".
                titles.push_back(titled ? speakable_text(option["title"].get<std::string>())
                                        : "Option " + std::to_string(titles.size() + 1));
            }
    }
    shell::Form form(this);
    form.label("Poll options");
    if (multiple_) {
        for (const std::string& title : titles) options_.push_back(form.check(title));
    } else {
        std::vector<wxRadioButton*> group;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // wxRB_GROUP on the first button starts the group; the later ones join it by following
            // without the flag.
            auto* radio =
                new wxRadioButton(form.panel(), wxID_ANY, shell::wx(titles[i]), wxDefaultPosition,
                                  wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
            form.add(radio, titles[i]);
            group.push_back(radio);
            options_.push_back(radio);
        }
        shell::give_radio_keys(group);
        if (!group.empty()) {
            // GTK checks the first button of a group: a hidden last one takes the
            // check and goes, so no option is chosen until the user chooses. Made
            // last, it heads the toolkit's list of the group, and its going
            // changes the group every option reads its place from.
            auto* none = new wxRadioButton(form.panel(), wxID_ANY, "");
            none->Hide();
            none->SetValue(true);
            delete none;
        }
    }
    const auto buttons = form.buttons({{wxID_OK, "&Vote", "Vote"}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
    form.finish();
    // The handler does not skip the event, so wxDialog's own treatment of OK, which would close
    // the dialog without a choice, does not run.
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_vote(); });
    bind_dialog_where_am_i(this);
    Fit();
    CentreOnParent();
    // A poll without options has no first control to focus.
    if (!options_.empty()) focus_when_shown(this, options_.front());
}

std::vector<int> PollVoteDialog::selected_choices() const {
    std::vector<int> chosen;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        bool on = false;
        // options_ holds plain windows, so the casts find out the kind. A control is one or the
        // other, and the cast that fails leaves on as it was.
        if (auto* box = dynamic_cast<wxCheckBox*>(options_[i])) on = box->GetValue();
        if (auto* radio = dynamic_cast<wxRadioButton*>(options_[i])) on = radio->GetValue();
        if (on) chosen.push_back(int(i));
    }
    return chosen;
}

void PollVoteDialog::on_vote() {
    // Radio polls can get here as well, because no button is checked at the start.
    if (selected_choices().empty()) {
        shell::show_information_box(this, "Choose at least one poll option.", APP_NAME);
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::social
