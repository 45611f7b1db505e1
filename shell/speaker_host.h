// What a main window offers the dialogs it parents: its one speaker and its status bar.
#pragma once

#include <string>

class wxWindow;

namespace quilmo::shell {

class Speaker;

class SpeakerHost {
  public:
    virtual ~SpeakerHost() = default;
    virtual Speaker* host_speaker() = 0;
};

/// The speaker of `parent` when it is a SpeakerHost, else null.
Speaker* parent_speaker(wxWindow* parent);

/// Speaks through the parent's speaker, when it has one.
void say_through_parent(wxWindow* parent, const std::string& message);

/// Sets the parent's status bar text, when the parent is a frame with a status bar.
void set_parent_status_text(wxWindow* parent, const std::string& text);

}  // namespace quilmo::shell
