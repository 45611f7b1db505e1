// The records of the cloud tools built on the cloud-tool shell: no guard, no single
// instance, no pointer; speech without interrupt, Braille or a status-bar stand-in.
#pragma once

#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::cloudtools {

const shell::ShellVariant& transcribe_variant();
const shell::ShellVariant& speech_to_english_variant();
const shell::ShellVariant& file_questions_variant();
const shell::ShellVariant& picture_maker_variant();

wxWindow* open_transcribe(shell::ProgramStart& start);
wxWindow* open_speech_to_english(shell::ProgramStart& start);
wxWindow* open_file_questions(shell::ProgramStart& start);
wxWindow* open_picture_maker(shell::ProgramStart& start);

}  // namespace quilmo::cloudtools
