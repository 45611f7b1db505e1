// QuilmoConversation: a live spoken conversation with an AI assistant that can search the web.
#include "cloudtools/quilmo_conversation/conversation_frame.h"
#include "shell/program.h"
#include "shell/wx_scheduler.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    using namespace quilmo::cloudtools::conversation;
    return shell::run_program(
        {conversation_variant(), argc, argv}, [](shell::ProgramStart& start) -> wxWindow* {
            auto* frame = new QuilmoConversationFrame(start.speaker(), shell::ui_scheduler());
            frame->Show();
            return frame;
        });
}
