// The office suite in Word automation's place: LibreOffice converts the document
// to text in a private, throw-away profile whose settings switch macros off.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include <quilmo/platform/automation.h>
#include <quilmo/platform/processes.h>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

fs::path office_program() {
    if (const char* configured = std::getenv("QUILMO_OFFICE_PROGRAM"); configured && *configured)
        return ::access(configured, X_OK) == 0 ? fs::path(configured) : fs::path();
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const fs::path folder = folders.substr(start, end == std::string::npos ? end : end - start);
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(folder / "soffice", ec) &&
            ::access((folder / "soffice").c_str(), X_OK) == 0)
            return folder / "soffice";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Macros never run: the security level is the highest and execution is off.
constexpr const char* PROFILE_SETTINGS = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quilmo-office-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw AutomationError("Word automation is not available.");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The suites running for this process, by process group: ended when the process
// exits, so closing the program never leaves a soffice.bin behind.
struct RunningOffices {
    std::mutex lock;
    std::set<int> groups;
};

RunningOffices& running_offices() {
    static RunningOffices* offices = [] {
        auto* made = new RunningOffices;  // outlives every static destructor
        std::atexit([] {
            RunningOffices& all = running_offices();
            std::lock_guard<std::mutex> hold(all.lock);
            for (int group : all.groups) ::kill(-group, SIGKILL);
        });
        return made;
    }();
    return *offices;
}

struct RegisteredOffice {
    int group;
    explicit RegisteredOffice(int pid) : group(pid) {
        std::lock_guard<std::mutex> hold(running_offices().lock);
        running_offices().groups.insert(group);
    }
    ~RegisteredOffice() {
        std::lock_guard<std::mutex> hold(running_offices().lock);
        running_offices().groups.erase(group);
    }
};

}  // namespace

bool office_text_available() { return !office_program().empty(); }

std::string office_document_text(const fs::path& document, std::chrono::seconds timeout,
                                 const std::atomic<bool>* stop) {
    const fs::path program = office_program();
    if (program.empty()) throw AutomationError("Word automation is not available.");
    std::error_code ec;
    if (!fs::is_regular_file(document, ec))
        throw AutomationError("The document " + document.filename().string() +
                              " could not be found.");
    TempFolder work;
    const fs::path profile = work.path / "profile";
    fs::create_directories(profile / "user");
    std::ofstream(profile / "user" / "registrymodifications.xcu") << PROFILE_SETTINGS;
    const fs::path out = work.path / "out";
    fs::create_directories(out);
    // A copy under a plain name: the suite decides the filter by content, and the
    // user's file is never opened for writing.
    const fs::path input = work.path / ("document" + document.extension().string());
    fs::copy_file(document, input, ec);
    if (ec) throw AutomationError("The document could not be read: " + ec.message());
    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;
    options.stderr_to_stdout = true;
    // Its own process group, ended with us even by a kill -9.
    options.end_with_parent = true;
    options.env = {{"HOME", work.path.string()}};
    options.memory_limit_bytes = OFFICE_MEMORY_LIMIT_BYTES;
    options.cpu_limit_seconds = static_cast<std::uint64_t>(timeout.count());
    ChildProcess office(
        {program.string(), "-env:UserInstallation=file://" + profile.string(), "--headless",
         "--invisible", "--norestore", "--nologo", "--nolockcheck", "--nodefault", "--convert-to",
         "txt:Text (encoded):UTF8", "--outdir", out.string(), input.string()},
        options);
    const RegisteredOffice registered(office.pid());
    // What the suite prints (Java warnings, "Error: source file could not be
    // loaded") is its console's, not the user's: drained, and only the fact is said.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (stop && stop->load()) {
            office.terminate(std::chrono::milliseconds(500));
            throw AutomationError("The office suite was stopped.");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            office.terminate(std::chrono::milliseconds(2000));
            throw AutomationError("The office suite did not finish reading the document.");
        }
        if (!office.read_some(ChildStream::Stdout, std::chrono::milliseconds(100))) break;
    }
    if (!office.wait(std::chrono::milliseconds(5000)))
        office.terminate(std::chrono::milliseconds(500));
    const fs::path text = out / "document.txt";
    if (!fs::is_regular_file(text, ec))
        throw AutomationError("The office suite could not open the document " +
                              document.filename().string() + ".");
    std::string content = read_whole(text);
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
    return content;
}

}  // namespace quilmo::platform
