// The persistent clipboard write against a real X server with no clipboard
// manager: the text must outlive the writing process, in every text target, also
// when it needs INCR, and the keeper must go once another program takes over.
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/processes.h>

#include "platform/tests/desk_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace quilmo::platform {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::wait_until;

const std::string NON_ASCII = "Grüße, naïve café — 日本語 ✓ 𝄞\nsecond line\n";

std::filesystem::path keeper() {
    return std::filesystem::path(testing::bin_dir()) / "quilmo-clipboard-keeper";
}

// Whether a process runs on our display (other desktops of the pool run keepers too).
bool on_our_display(const std::filesystem::path& process) {
    const char* ours = std::getenv("DISPLAY");
    std::ifstream in(process / "environ", std::ios::binary);
    const std::string wanted = std::string("DISPLAY=") + (ours ? ours : "");
    for (std::string entry; std::getline(in, entry, '\0');)
        if (entry.rfind("DISPLAY=", 0) == 0) return entry == wanted;
    return false;
}

// Keeper processes of this build on our display that are still running.
int keepers_running() {
    int count = 0;
    std::error_code error;
    auto wanted = std::filesystem::canonical(keeper(), error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ignored;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", ignored);
        if (!ignored && exe == wanted && on_our_display(entry.path())) ++count;
    }
    return count;
}

std::filesystem::path write_temp(const std::string& text) {
    auto path = std::filesystem::temp_directory_path() /
                ("desk_clipboard_" + std::to_string(getpid()) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Writes through a separate process that exits before the clipboard is read.
void write_from_other_process(const std::string& text) {
    auto file = write_temp(text);
    auto result = run(testing::quoted(testing::test_program("desk_clipboard_writer")) + " < " +
                      testing::quoted(file.string()));
    std::filesystem::remove(file);
    ASSERT_EQ(result.exit_code, 0) << "the persistent write reported failure";
}

// Equality without gtest's line diff, which takes minutes on a megabyte.
::testing::AssertionResult same_text(const std::string& got, const std::string& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    return ::testing::AssertionFailure()
           << "got " << got.size() << " bytes, wanted " << wanted.size() << "; first difference at "
           << at << ": \"" << got.substr(at, 40) << "\" for \"" << wanted.substr(at, 40) << "\"";
}

std::string xclip_out(const std::string& target = "") {
    std::string command = "timeout 20 xclip -o -selection clipboard";
    if (!target.empty()) command += " -t " + testing::quoted(target);
    return run(command + " 2>/dev/null").output;
}

TEST(DeskClipboard, PersistentWriteOutlivesTheWriter) {
    struct Case {
        const char* what;
        std::string text;
    };
    std::string big;
    big.reserve(1 << 20);
    for (int i = 0; big.size() < (1u << 20); ++i) big += "line " + std::to_string(i) + " ääö €\n";
    big.resize(1 << 20);
    // Cut back to a whole character so the text stays valid UTF-8.
    while ((static_cast<unsigned char>(big.back()) & 0xC0) == 0x80) big.pop_back();
    if (static_cast<unsigned char>(big.back()) >= 0xC0) big.pop_back();
    const Case cases[] = {{"non-ASCII text", NON_ASCII}, {"1 MB text", big}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_from_other_process(c.text);
        EXPECT_TRUE(same_text(xclip_out(), c.text));
        EXPECT_TRUE(same_text(xclip_out("text/plain;charset=utf-8"), c.text));
        auto read_back = get_clipboard_text();
        ASSERT_TRUE(read_back.has_value());
        EXPECT_TRUE(same_text(*read_back, c.text));
    }
}

TEST(DeskClipboard, KeeperOffersTextTargetsAndLatin1String) {
    write_from_other_process("Grüße €");
    std::string targets = xclip_out("TARGETS");
    for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        EXPECT_NE(targets.find(target), std::string::npos) << target << " missing from " << targets;
    }
    // STRING is Latin-1: what it cannot hold becomes '?'.
    EXPECT_EQ(xclip_out("STRING"),
              "Gr\xFC\xDF"
              "e ?");
}

TEST(DeskClipboard, KeeperExitsWhenAnotherProgramTakesTheClipboard) {
    write_from_other_process("first");
    write_from_other_process("second");
    // The first keeper lost the clipboard to the second and is gone.
    EXPECT_TRUE(wait_until([] { return keepers_running() == 1; })) << keepers_running();
    EXPECT_EQ(get_clipboard_text().value_or(""), "second");

    // xclip serves one request and exits; nothing of ours is left behind.
    run("printf 'from xclip' | xclip -i -selection clipboard -loops 1 >/dev/null 2>&1");
    EXPECT_TRUE(wait_until([] { return keepers_running() == 0; })) << keepers_running();
    EXPECT_EQ(get_clipboard_text().value_or(""), "from xclip");
    // That was xclip's one request: now nobody owns the clipboard.
    EXPECT_TRUE(wait_until([] { return !get_clipboard_text().has_value(); }));
}

TEST(DeskClipboard, WxClipboardWhileRunningIsServedToOtherPrograms) {
    use_wx_clipboard();
    EXPECT_TRUE(set_clipboard_text(NON_ASCII));
    // run() keeps our GTK loop turning, which answers xclip's request.
    EXPECT_EQ(xclip_out(), NON_ASCII);
    EXPECT_EQ(get_clipboard_text().value_or(""), NON_ASCII);
    write_from_other_process("from the keeper");
    EXPECT_EQ(get_clipboard_text().value_or(""), "from the keeper");
    set_clipboard_for_testing(nullptr);
}

// An owner on its own connection that holds back its answers until told, as a
// program whose loop is busy does, and answers every request from then on.
class LateOwner {
  public:
    explicit LateOwner(std::string text) : text_(std::move(text)) {
        worker_ = std::thread([this] { serve(); });
    }
    ~LateOwner() {
        stop_ = true;
        worker_.join();
    }
    bool owning() {
        return wait_until([&] { return owning_.load(); }, 10s);
    }
    /// Sends the held answers; returns once the server has them.
    bool answer_late() {
        release_ = true;
        return wait_until([&] { return answered_.load(); }, 10s);
    }

  private:
    void serve() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Window own = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, clipboard, own, CurrentTime);
        owning_ = XGetSelectionOwner(d, clipboard) == own;
        std::vector<XSelectionRequestEvent> held;
        while (!stop_) {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == SelectionRequest) held.push_back(event.xselectionrequest);
            }
            if (release_) {
                for (const auto& request : held) {
                    XSelectionEvent notify{};
                    notify.type = SelectionNotify;
                    notify.requestor = request.requestor;
                    notify.selection = request.selection;
                    notify.target = request.target;
                    notify.time = request.time;
                    notify.property = None;
                    if (request.target == utf8 || request.target == XA_STRING) {
                        notify.property = request.property;
                        XChangeProperty(d, request.requestor, request.property, request.target, 8,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(text_.data()),
                                        static_cast<int>(text_.size()));
                    }
                    XSendEvent(d, request.requestor, False, NoEventMask,
                               reinterpret_cast<XEvent*>(&notify));
                }
                held.clear();
                XSync(d, False);
                answered_ = true;
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        XCloseDisplay(d);
    }

    std::string text_;
    std::atomic<bool> owning_{false}, release_{false}, answered_{false}, stop_{false};
    std::thread worker_;
};

TEST(DeskClipboard, ALateAnswerToAnAbandonedReadIsNotTakenForTheNextOne) {
    LateOwner owner("late text");
    ASSERT_TRUE(owner.owning());
    // The owner stays silent past the read's own deadline.
    EXPECT_FALSE(get_clipboard_text().has_value());
    ASSERT_TRUE(owner.answer_late());
    EXPECT_EQ(get_clipboard_text().value_or("(nothing)"), "late text");
}

// What this process's own GTK holds is read in the call, on the UI thread that GTK
// needs to answer a request over X, in every form; another program still gets it.
TEST(DeskClipboard, WhatOurOwnToolkitHoldsIsReadAtOnce) {
    GtkClipboard* own = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const auto written = clipboard_sequence_number();
    gtk_clipboard_set_text(own, NON_ASCII.c_str(), -1);
    ASSERT_TRUE(wait_until([&] { return clipboard_sequence_number() != written; }));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(get_clipboard_text().value_or("(nothing)"), NON_ASCII);
    EXPECT_EQ(get_clipboard_data("UTF8_STRING").value_or("(nothing)"), NON_ASCII);
    EXPECT_FALSE(get_clipboard_data("image/png").has_value());
    const auto forms = get_clipboard_targets();
    EXPECT_NE(std::find(forms.begin(), forms.end(), "UTF8_STRING"), forms.end());
    EXPECT_EQ(std::find(forms.begin(), forms.end(), "TARGETS"), forms.end());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, testing::scaled(500ms));
    EXPECT_EQ(xclip_out(), NON_ASCII);
    gtk_clipboard_clear(own);
}

TEST(DeskClipboard, MissingKeeperReportsFailure) {
    setenv("QUILMO_CLIPBOARD_KEEPER", "/nonexistent/quilmo-clipboard-keeper", 1);
    EXPECT_FALSE(set_clipboard_text_persistent("lost"));
    unsetenv("QUILMO_CLIPBOARD_KEEPER");
}

// Files as file managers copy them: every form, served after the writer's call by
// the keeper, read back with names holding blanks and other letters intact, and a
// new owner each time.
TEST(ClipboardFiles, ServedInEveryFormAndReadBackWhole) {
    ::setenv("QUILMO_CLIPBOARD_KEEPER", keeper().c_str(), 1);
    const std::filesystem::path a = "/tmp/My Files/Grüße.txt", b = "/tmp/plain";
    const auto before = clipboard_sequence_number();
    ASSERT_TRUE(set_clipboard_files({a, b}));
    const auto after = clipboard_sequence_number();
    ASSERT_TRUE(after);
    EXPECT_NE(before, after);
    EXPECT_EQ(run("xclip -o -selection clipboard -t x-special/gnome-copied-files").output,
              "copy\nfile:///tmp/My%20Files/Gr%C3%BC%C3%9Fe.txt\nfile:///tmp/plain");
    EXPECT_EQ(run("xclip -o -selection clipboard -t text/uri-list").output,
              "file:///tmp/My%20Files/Gr%C3%BC%C3%9Fe.txt\r\nfile:///tmp/plain\r\n");
    EXPECT_EQ(get_clipboard_files(), (std::vector<std::filesystem::path>{a, b}));
    ASSERT_TRUE(set_clipboard_data_persistent({}));
    EXPECT_TRUE(get_clipboard_files().empty());
    EXPECT_NE(clipboard_sequence_number(), after);
}

}  // namespace
}  // namespace quilmo::platform

namespace quilmo::platform {
namespace {

// One GTK program writing twice keeps its one owner window: the number still moves.
TEST(DeskClipboard, TheChangeNumberMovesWhenTheSameOwnerWritesAgain) {
    const char* script = R"(
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
def next_line(source, condition):
    line = sys.stdin.readline().strip()
    if not line:
        Gtk.main_quit()
        return False
    clipboard.set_text(line, -1)
    GLib.timeout_add(100, lambda: print("set", flush=True) and False)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN, next_line)
Gtk.main()
)";
    SpawnOptions options;
    options.stdin_mode = StdioMode::Pipe;
    options.stdout_mode = StdioMode::Pipe;
    options.env = {{"GDK_BACKEND", "x11"}};
    ChildProcess owner({"/usr/bin/python3", "-c", script}, options);
    std::string replies;
    size_t writes = 0;
    auto wrote = [&](const std::string& text) {
        ASSERT_TRUE(owner.write_stdin(text + "\n"));
        ++writes;
        // One "set" line for each write, however the pipe splits them.
        ASSERT_TRUE(wait_until(
            [&] {
                if (auto chunk = owner.read_some(ChildStream::Stdout, 200ms)) replies += *chunk;
                size_t seen = 0;
                for (size_t at = replies.find("set"); at != std::string::npos;
                     at = replies.find("set", at + 1))
                    ++seen;
                return seen >= writes;
            },
            30s))
            << "the GTK owner did not write " << text;
        ASSERT_TRUE(wait_until([&] { return get_clipboard_text() == text; }, 10s));
    };
    wrote("one");
    const auto first = clipboard_sequence_number();
    ASSERT_TRUE(first.has_value());
    wrote("two");
    EXPECT_NE(clipboard_sequence_number(), first);
    const auto second = clipboard_sequence_number();
    EXPECT_EQ(clipboard_sequence_number(), second) << "nothing new was written";
    owner.close_stdin();
    owner.wait(5s);
}

}  // namespace
}  // namespace quilmo::platform
