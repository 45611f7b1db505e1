// quilmo-clipboard-keeper: holds a content on the X CLIPBOARD after the program that
// wrote it has exited. Reads the UTF-8 text from stdin until end of file (or, with
// --targets, frames of "<target>\n<length>\n<bytes>", one content in several forms),
// leaves the writer's session, takes CLIPBOARD, writes "ready\n" to stdout, closes
// it, then serves requests until another program takes the clipboard. With
// --report it keeps stdout and writes "fetched\n" each time it hands out the
// content, so the writer can tell whether a paste took it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Atoms {
    Atom clipboard, targets, timestamp, utf8, text_plain_utf8, string, incr;
};

// One form of the content: its target and its bytes.
struct Form {
    std::string name;
    std::string data;
    Atom atom = None;
};

// The frames of --targets; a malformed input gives what was read whole before it.
std::vector<Form> parse_forms(const std::string& input) {
    std::vector<Form> forms;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t name_end = input.find('\n', at);
        if (name_end == std::string::npos) break;
        const std::size_t length_end = input.find('\n', name_end + 1);
        if (length_end == std::string::npos) break;
        const std::string length_text = input.substr(name_end + 1, length_end - name_end - 1);
        char* end = nullptr;
        const unsigned long long length = std::strtoull(length_text.c_str(), &end, 10);
        if (length_text.empty() || *end != '\0' || length > input.size() - length_end - 1) break;
        forms.push_back(
            {input.substr(at, name_end - at), input.substr(length_end + 1, length), None});
        at = length_end + 1 + length;
    }
    return forms;
}

// A transfer in pieces to one requestor, driven by its deleting our property.
struct IncrTransfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* data;
    std::size_t offset;
};

std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

// STRING is Latin-1: decode the UTF-8, map what Latin-1 lacks to '?'.
std::string to_latin1(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = 0;
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            length = 2;
        } else {
            code = '?';
            length = (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        }
        out += static_cast<char>(code <= 0xFF ? code : '?');
        i += length;
    }
    return out;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

Time fresh_time(Display* d, Window w) {
    Atom stamp = XInternAtom(d, "_QUILMO_TIMESTAMP", False);
    unsigned char nothing = 0;
    XChangeProperty(d, w, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
    for (;;) {
        XEvent event;
        XWindowEvent(d, w, PropertyChangeMask, &event);
        if (event.type == PropertyNotify) return event.xproperty.time;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Keep none of the writer's descriptors (its log pipes, sockets) alive.
    close_range(3, ~0U, 0);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    bool framed = false, report = false;
    for (int i = 1; i < argc; ++i) {
        framed = framed || std::strcmp(argv[i], "--targets") == 0;
        report = report || std::strcmp(argv[i], "--report") == 0;
    }
    std::string text = read_all(STDIN_FILENO);

    // Leave the writer: the intermediate process exits at once, so the writer reaps
    // it and is not left with a zombie; the keeper lives on in a session of its own.
    pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) _exit(0);
    setsid();
    if (chdir("/") != 0) {
    }
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);

    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    Atoms a{XInternAtom(d, "CLIPBOARD", False),
            XInternAtom(d, "TARGETS", False),
            XInternAtom(d, "TIMESTAMP", False),
            XInternAtom(d, "UTF8_STRING", False),
            XInternAtom(d, "text/plain;charset=utf-8", False),
            XA_STRING,
            XInternAtom(d, "INCR", False)};

    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    Window own = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent,
                               InputOnly, CopyFromParent, CWEventMask, &attributes);
    Time acquired = fresh_time(d, own);
    XSetSelectionOwner(d, a.clipboard, own, acquired);
    bool owner = XGetSelectionOwner(d, a.clipboard) == own;
    const char* reply = owner ? "ready\n" : "failed\n";
    if (write(STDOUT_FILENO, reply, std::strlen(reply)) < 0) {
    }
    if (null_fd >= 0) {
        if (!report) dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
    }
    // A writer that stopped reading must never hold the clipboard up.
    if (report) fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    if (!owner) return 1;

    // The forms served: the text's three, or the frames as given.
    std::vector<Form> forms;
    if (framed) {
        forms = parse_forms(text);
        for (auto& f : forms) f.atom = XInternAtom(d, f.name.c_str(), False);
    } else {
        forms = {{"UTF8_STRING", text, a.utf8},
                 {"text/plain;charset=utf-8", text, a.text_plain_utf8},
                 {"STRING", to_latin1(text), a.string}};
    }
    std::vector<Atom> offered = {a.targets, a.timestamp};
    for (const auto& f : forms) offered.push_back(f.atom);
    // Anything larger than one request goes in pieces (INCR).
    long max_request = XExtendedMaxRequestSize(d);
    if (max_request == 0) max_request = XMaxRequestSize(d);
    const std::size_t chunk =
        std::min<std::size_t>(static_cast<std::size_t>(max_request) * 4 - 1024, 1 << 18);
    std::vector<IncrTransfer> transfers;

    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == a.clipboard) {
            break;
        }
        if (event.type == SelectionRequest) {
            XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent notify{};
            notify.type = SelectionNotify;
            notify.display = d;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.time = request.time;
            // Obsolete clients leave the property out; ICCCM says use the target then.
            Atom property = request.property != None ? request.property : request.target;
            notify.property = property;
            Atom target = request.target;
            if (request.selection != a.clipboard ||
                (request.time != CurrentTime && request.time < acquired)) {
                notify.property = None;
            } else if (target == a.targets) {
                XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(offered.data()),
                                static_cast<int>(offered.size()));
            } else if (target == a.timestamp) {
                long stamp = static_cast<long>(acquired);
                XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&stamp), 1);
            } else if (const auto form =
                           std::find_if(forms.begin(), forms.end(),
                                        [&](const Form& f) { return f.atom == target; });
                       form != forms.end()) {
                if (report && write(STDOUT_FILENO, "fetched\n", 8) < 0 && errno == EPIPE)
                    report = false;
                const std::string& data = form->data;
                if (data.size() > chunk) {
                    long size = static_cast<long>(data.size());
                    XSelectInput(d, request.requestor, PropertyChangeMask);
                    XChangeProperty(d, request.requestor, property, a.incr, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&size), 1);
                    transfers.push_back({request.requestor, property, target, &data, 0});
                } else {
                    XChangeProperty(d, request.requestor, property, target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()),
                                    static_cast<int>(data.size()));
                }
            } else {
                notify.property = None;
            }
            XSendEvent(d, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&notify));
            XFlush(d);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            // The requestor took the last piece: send the next; an empty one ends it.
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (it->requestor != event.xproperty.window ||
                    it->property != event.xproperty.atom) {
                    continue;
                }
                std::size_t left = it->data->size() - it->offset;
                std::size_t length = std::min(left, chunk);
                XChangeProperty(
                    d, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                    static_cast<int>(length));
                it->offset += length;
                if (length == 0) {
                    XSelectInput(d, it->requestor, NoEventMask);
                    transfers.erase(it);
                }
                XFlush(d);
                break;
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
