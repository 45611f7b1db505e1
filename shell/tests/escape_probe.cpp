// A program on the kit's start whose handlers throw: each failure is told through
// the prompts (printed here, one line each) and the program lives on to say "alive".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>

#include "shell/program.h"
#include "shell/tests/recording_prompts.h"

using namespace quilmo;

int main(int argc, char** argv) {
    static shell::ShellVariant v = [] {
        shell::ShellVariant r;
        r.title = "Escape Probe";
        r.guard.required_processes = {};
        return r;
    }();
    return shell::run_program({v, argc, argv}, [](shell::ProgramStart&) -> wxWindow* {
        static shell::testing::RecordingPrompts prompts;
        prompts.on_message = [](shell::MessageKind, const std::string& text, const std::string&) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        };
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Escape Probe");
        auto* button = new wxButton(frame, wxID_ANY, "Throw");
        button->Bind(wxEVT_BUTTON,
                     [](wxCommandEvent&) { throw std::runtime_error("the button broke"); });
        frame->Show();
        frame->CallAfter([frame, button] {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            frame->CallAfter([] { throw std::logic_error("a posted call broke"); });
            // A folder made under a file: the library's error in the user's words.
            frame->CallAfter([] {
                char file[] = "/tmp/quilmo-probe-XXXXXX";
                const int fd = ::mkstemp(file);
                if (fd >= 0) ::close(fd);
                struct Removed {
                    std::string path;
                    ~Removed() { ::unlink(path.c_str()); }
                } removed{file};
                std::filesystem::create_directories(std::filesystem::path(file) / "sub");
            });
            frame->CallAfter([frame] {
                std::printf("alive\n");
                std::fflush(stdout);
                frame->Close();
            });
        });
        return frame;
    });
}
