// The checks of a line's multi-step operations, run in the built program started by
// itself: killed at chosen points (the k-th change of its journal or of its output,
// seen from outside with inotify), then started again; and run onto a small disk
// that fills, mounted in a mount namespace of the program's own.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/file_lock.h"
#include "base/tests/test_paths.h"
#include "platform/tests/desk_support.h"
#include "shell/tests/conformance.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quilmo::shell::testing {

struct StartedChild {
    platform::ChildProcess process;
};

using platform::testing::scaled;
using platform::testing::wait_until;

// Starts argv in a process group of its own and waits up to 40 seconds for a top-level window
// whose pid is the child's own. A wrapper such as unshare or sh therefore has to exec the program
// in place rather than fork it, or the window is never matched.
StartedProgram::StartedProgram(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    options.new_process_group = true;
    child_ = std::make_unique<StartedChild>(StartedChild{platform::ChildProcess(argv, options)});
    const int id = pid();
    wait_until(
        [&] {
            for (const auto& shown : platform::top_level_windows())
                if (shown.pid == id) window_ = shown.handle;
            // A program that exits at once ends the wait here, so a failed start does not cost the
            // full 40 seconds.
            return window_ != 0 || !child_->process.running();
        },
        40s);
    // Without a window there is nothing to raise or to hear, so the caller must ask shown() before
    // it sends keys.
    if (!window_) return;
    platform::raise_and_activate(window_);
    wait_until([&] { return platform::foreground_window() == window_; }, 5s);
    // Its first window read: keys pressed from here reach its first focus.
    heard_.wait_heard([](const std::string&) { return true; }, 10s, id);
    heard_.settle(300ms, 5s);
}

StartedProgram::~StartedProgram() { stop(); }

int StartedProgram::pid() const { return child_->process.pid(); }

// Brings the main window back to the front if another one is there, then sends the keys. After
// window_in_front() has raised a dialog, this would raise the main window over it again;
// keys_here() leaves the dialog in front.
void StartedProgram::keys(const std::string& keys) {
    if (window_ && platform::foreground_window() != window_) {
        platform::raise_and_activate(window_);
        wait_until([&] { return platform::foreground_window() == window_; }, 5s);
    }
    keys_here(keys);
}

// Sends the keys to whatever has the focus now. The string goes into the command unquoted, so "Tab
// Return" becomes two arguments and is pressed as two keys in turn.
void StartedProgram::keys_here(const std::string& keys) {
    platform::testing::run("xdotool key --clearmodifiers " + keys + " 2>&1");
}

// The text is quoted to stay one shell word, and the "--" lets a text that begins with a dash be
// typed rather than taken for an option.
void StartedProgram::type(const std::string& text) {
    platform::testing::run("xdotool type --clearmodifiers --delay 8 -- " +
                           platform::testing::quoted(text) + " 2>&1");
}

// Matches part anywhere inside a single heard text, and only in texts that came from this
// program's pid, so speech of other programs cannot satisfy a check.
bool StartedProgram::heard(const std::string& part, std::chrono::milliseconds timeout) const {
    return heard_.wait_heard(
        [&](const std::string& text) { return text.find(part) != std::string::npos; }, timeout,
        pid());
}

// Waits for a window of this process with exactly this title, then raises it. False means either
// that no such window came within the timeout or that it did not reach the front in 5 more
// seconds. window_ keeps pointing at the main window.
bool StartedProgram::window_in_front(const std::string& title, std::chrono::milliseconds timeout) {
    platform::WindowHandle found = 0;
    const int id = pid();
    if (!wait_until(
            [&] {
                for (const auto& shown : platform::top_level_windows())
                    if (shown.pid == id && shown.title == title) found = shown.handle;
                return found != 0;
            },
            timeout))
        return false;
    platform::raise_and_activate(found);
    return wait_until([&] { return platform::foreground_window() == found; }, 5s);
}

size_t StartedProgram::times_told(const std::string& part) const {
    // Lets the speech come to rest before counting, so that a second telling that comes shortly
    // after the first is not missed.
    heard_.settle(500ms, 10s);
    size_t told = 0;
    // Counts entries, not occurrences: a text that holds part twice adds one. Entries that are
    // neither spoken nor the reading of a window are passed over, so moving the focus onto the
    // same text does not count as telling it again.
    for (const Heard& h : heard_.entries())
        if (h.pid == pid() && h.text.find(part) != std::string::npos &&
            (h.kind == "speak" || (h.kind == "read" && h.event == "window")))
            ++told;
    return told;
}

std::string StartedProgram::said() const { return HeardLog::joined(heard_.texts(pid())); }

// Gives the exit code, or nothing if the program still runs when the timeout is over.
std::optional<int> StartedProgram::wait(std::chrono::milliseconds timeout) {
    return child_->process.wait(timeout);
}

// Does nothing for a process that has already ended, so a test may call it early and leave the
// destructor to call it again.
void StartedProgram::stop() {
    if (child_ && child_->process.running()) child_->process.terminate();
}

namespace operation_checks {

// Takes "a.json", but neither ".json" itself (five characters) nor a hidden name such as
// ".a.json", so a hidden file is never counted as a journal.
bool is_journal(const std::string& name) {
    return name.size() > 5 && name[0] != '.' && name.compare(name.size() - 5, 5, ".json") == 0;
}

// Looks only at the folder's own entries. A folder that does not exist sets ec and gives 0, the
// same answer as an empty one, so callers can read 0 as "no work is open" in both cases.
size_t journals_in(const fs::path& folder) {
    size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_journal(it->path().filename().string())) ++count;
    return count;
}

// Where a kill lands: after the k-th change of the journal or of the output.
struct KillPoint {
    bool journal = false;
    // Counted from 1, as count() raises its number before it compares.
    size_t k = 0;
};

std::string where(const KillPoint& point) {
    return "killed after the " + std::to_string(point.k) + "th change of " +
           (point.journal ? "its journal" : "its output");
}

// Counts the changes under the operation's journal folder (its journals written or
// removed) and its output folder (anything made, written, renamed or removed, at any
// depth), and kills `victim` at the kill point. A folder not there yet is watched
// for from its parent.
class ChangeWatch {
  public:
    ChangeWatch(const fs::path& journal_folder, const fs::path& output, pid_t victim,
                std::optional<KillPoint> point)
        : journal_folder_(journal_folder), output_(output), victim_(victim), point_(point) {
        // Non-blocking, so that a read with nothing to fetch returns at once and cannot hold up
        // the thread's end.
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        watch_root(journal_folder_, true);
        watch_root(output_, false);
        // Started only after both roots are watched: from here on watched_ belongs to the thread
        // alone, which is why it needs no lock.
        thread_ = std::thread([this] { serve(); });
    }
    ~ChangeWatch() {
        // The thread sees done_ after at most one poll of 50 ms. It must be joined before the
        // descriptor is closed, as it still polls and reads it until then.
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    size_t journal_changes() const { return journal_changes_; }
    size_t output_changes() const { return output_changes_; }
    bool killed() const { return killed_; }
    // True once the journal has been there and gone again: the work ended.
    bool journal_ended() const { return journal_changes_ > 0 && journals_in(journal_folder_) == 0; }

  private:
    struct Watched {
        fs::path folder;
        bool journal = false;
        bool parent_of_root = false;  // watching for the root to be made
        fs::path root;
    };

    // A root that exists is watched directly. For one still to be made, its parent is watched, and
    // serve() moves on to the root itself when it appears.
    void watch_root(const fs::path& root, bool journal) {
        std::error_code ec;
        if (fs::is_directory(root, ec)) return watch_tree(root, journal);
        add(root.parent_path(), {root.parent_path(), journal, true, root});
    }
    // inotify reports only a folder's direct entries, so each folder below an output root needs a
    // watch of its own. Journals are looked for in the one folder only. Links to folders are not
    // followed, which keeps the watch inside the output.
    void watch_tree(const fs::path& folder, bool journal) {
        add(folder, {folder, journal, false, {}});
        if (journal) return;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) add(it->path(), {it->path()});
    }
    // inotify gives the same number for a folder it already watches, so adding a folder again
    // replaces its entry instead of making a second. A folder that has gone by now fails to be
    // added and is left out.
    void add(const fs::path& folder, Watched what) {
        const int wd = ::inotify_add_watch(
            fd_, folder.c_str(),
            IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR);
        if (wd >= 0) watched_[wd] = std::move(what);
    }

    void serve() {
        // Aligned for the event header, as the bytes read are used in place as inotify_event
        // records.
        alignas(struct inotify_event) char buffer[64 * 1024];
        while (!done_) {
            struct pollfd ready = {fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;  // woken at least so often to see done_
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) continue;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // Records differ in length: a header, then len bytes of name. The step to the next
                // one is taken before any of the continues below, so that a skipped event cannot
                // stall the loop.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                auto it = watched_.find(event->wd);
                // An event without a name is about the watched folder itself, and one with an
                // unknown wd belongs to no folder here; neither is a change to count.
                if (it == watched_.end() || !event->len) continue;
                // A copy, because watch_tree() below writes to watched_ while this entry is still
                // in use.
                const Watched what = it->second;
                const std::string name = event->name;
                if (what.parent_of_root) {
                    // The parent holds other entries too; only the root's own name matters.
                    if (name != what.root.filename().string()) continue;
                    if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR))
                        watch_tree(what.root, what.journal);
                    // The output folder's own appearance is a change of the output. The journal
                    // folder's is not a change of the journal, which begins with the first journal
                    // file.
                    if (!what.journal) count(false);
                    continue;
                }
                // Creating or closing a journal does not count, only its arrival under its final
                // name and its going. A journal renamed into place twice and then deleted makes
                // three changes.
                if (what.journal) {
                    if (is_journal(name) &&
                        (event->mask & (IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)))
                        count(true);
                    continue;
                }
                // A new folder is watched before it is counted, so that as few as possible of the
                // changes inside it go unseen. One file can make several changes: written as
                // "x.part-1" and renamed to "x", it is created, closed, moved from and moved to,
                // which makes four.
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR))
                    watch_tree(what.folder / name, false);
                count(false);
            }
        }
    }

    void count(bool journal) {
        const size_t n = journal ? ++journal_changes_ : ++output_changes_;
        // Sent at most once, and only when the right one of the two counters reaches k. The event
        // is read after the change was made, so the program may have gone a little further before
        // the signal lands.
        if (point_ && !killed_ && point_->journal == journal && point_->k == n) {
            ::kill(victim_, SIGKILL);
            // Says that the signal was sent, not that the process has gone; the caller still has
            // to wait for its end.
            killed_ = true;
        }
    }

    fs::path journal_folder_, output_;
    pid_t victim_;
    // Empty for a run that is only counted and left to finish.
    std::optional<KillPoint> point_;
    int fd_ = -1;
    std::map<int, Watched> watched_;
    // Written by the watching thread and read by the test's thread while the work runs, hence
    // atomic.
    std::atomic<size_t> journal_changes_{0}, output_changes_{0};
    std::atomic<bool> killed_{false}, done_{false};
    std::thread thread_;
};

using Snapshot = std::map<std::string, std::string>;

// The kept folders' files and folders by path (seen under `root`: the program's own
// view of the file system), the operation's ignored names and the journals left out.
Snapshot kept_state(const OperationWork& work, const ConformanceOperation& op,
                    const fs::path& journal_folder, const fs::path& root = {}) {
    Snapshot files;
    const char* root_env = std::getenv("QUILMO_DATA_ROOT");
    const std::string data_root = root_env ? root_env : "";
    for (const fs::path& kept : work.kept) {
        // relative_path() drops the leading slash; without that, joining an absolute path would
        // throw root away. With root "/proc/12/root", the kept folder "/tmp/a" is read at
        // "/proc/12/root/tmp/a".
        const fs::path seen = root.empty() ? kept : root / kept.relative_path();
        std::error_code ec;
        // A kept folder that is not there sets ec and adds nothing to the snapshot.
        for (auto it = fs::recursive_directory_iterator(seen, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path relative = fs::relative(it->path(), seen);
            const std::string last = it->path().filename().string();
            // An ignored name matches anywhere in the entry's last part. The journal folder is
            // compared by its path under kept, not under seen, so it is also recognised when the
            // files are read through another root.
            if (std::any_of(
                    op.ignored.begin(), op.ignored.end(),
                    [&](const std::string& part) { return last.find(part) != last.npos; }) ||
                kept / relative == journal_folder) {
                // Skipping a folder must skip its contents as well, or they would still be listed.
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            // Named from the kept folder on: each run has a root of its own.
            const std::string name = (kept.filename() / relative).string();
            // The closing slash keeps a folder apart from a file of the same name, and lets an
            // empty folder that was left behind show up as a difference.
            if (it->is_directory() && !it->is_symlink()) {
                files[name + "/"] = "";
                continue;
            }
            std::ifstream in(it->path(), std::ios::binary);
            std::string bytes(std::istreambuf_iterator<char>(in), {});
            // A path the program wrote (its pointer) names the run's root as the root.
            for (size_t at; !data_root.empty() && (at = bytes.find(data_root)) != bytes.npos;)
                bytes.replace(at, data_root.size(), "<root>");
            files[name] = std::move(bytes);
        }
    }
    return files;
}

// Gives an empty string for equal snapshots, and check_operations_on_a_full_disk() relies on that.
// Two equal sizes in a line mean that the length is the same but the bytes differ. Of six
// differences, four are listed, followed by "and 2 more".
std::string state_differences(const Snapshot& expected, const Snapshot& found) {
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : found) {
        auto it = expected.find(name);
        if (it == expected.end())
            lines.push_back("there is " + name);
        else if (it->second != bytes)
            lines.push_back(name + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                            std::to_string(it->second.size()));
    }
    for (const auto& [name, bytes] : expected)
        if (!found.count(name)) lines.push_back("missing " + name);
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 4; ++i) text += "\n    " + lines[i];
    if (lines.size() > 4) text += "\n    and " + std::to_string(lines.size() - 4) + " more";
    return text;
}

// Names the road or the operation leaves only while it runs.
std::vector<std::string> leftovers(const Snapshot& state, const ConformanceOperation& op) {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : state) {
        std::string last = name;
        // A folder's name ends in a slash here, and filename() of such a path is empty, so the
        // slash goes first.
        if (!last.empty() && last.back() == '/') last.pop_back();
        last = fs::path(last).filename().string();
        // Only the last part of the path is tested: a folder with such a mark is reported, but not
        // each plain file inside it.
        bool own = last.find(".part-") != std::string::npos;
        for (const std::string& mark : op.own_names) own = own || last.find(mark) != last.npos;
        if (own) found.push_back(name);
    }
    return found;
}

// One run of the line's fixture with the operation's input planted.
struct PlantedRun {
    ConformanceRun run;
    OperationWork work;
    fs::path journal_folder;
    // The fixture goes in before the operation's own input, so plant() finds the data folder as
    // the line lays it out. The work's folder lies beside the data folder, not in it, and so is no
    // part of the data.
    PlantedRun(const ConformanceLine& line, const ConformanceOperation& op) : run(line) {
        if (line.fixture) line.fixture(run.data_folder);
        const fs::path root = run.data_folder.parent_path() / "Operation";
        fs::create_directories(root);
        work = op.plant(run.data_folder, root);
        // An operation that names no journal folder is taken to use "Journal" in the data folder.
        journal_folder =
            work.journal_folder.empty() ? run.data_folder / "Journal" : work.journal_folder;
    }
    std::vector<std::string> argv(const ConformanceLine& line) const {
        std::vector<std::string> out = {(quilmo::testing::bin_dir() / line.program).string()};
        out.insert(out.end(), work.arguments.begin(), work.arguments.end());
        return out;
    }
};

// The kill points: the first two changes of the journal and its last two (the work
// whole, and the journal gone), then changes of the output spread over the work,
// ten in all at most.
std::vector<KillPoint> kill_points(size_t journal_changes, size_t output_changes) {
    std::vector<KillPoint> points;
    // With five journal changes this gives 1, 2, 4 and 5; with three or fewer, each one once.
    // There are never more than four, so the subtraction for left below cannot go under zero.
    for (size_t k = 1; k <= journal_changes; ++k)
        if (k <= 2 || k + 2 > journal_changes) points.push_back({true, k});
    // The watch sees a run's output changes only about as often as the whole run's:
    // alike events in a row merge, and a new folder's first ones can come before its
    // watch. The points stop a tenth short of the whole count; the journal's cover the end.
    const size_t reached = output_changes - output_changes / 10;
    const size_t left = 10 - points.size();
    const size_t spread = std::min(left, reached);
    for (size_t i = 0; i < spread; ++i) {
        // Spreads the points evenly from 1 to reached, both included. With 100 changes, reached is
        // 90; with six points left, k becomes 1, 18, 36, 54, 72 and 90. A single point is handled
        // apart, as spread - 1 would then divide by zero.
        const size_t k = spread == 1 ? 1 : 1 + i * (reached - 1) / (spread - 1);
        // A journal point with the same number is a different point, so only a repeated output
        // point is dropped.
        if (points.empty() || points.back().journal || points.back().k != k)
            points.push_back({false, k});
    }
    return points;
}

}  // namespace operation_checks

using namespace operation_checks;

ConformanceOperation data_move_operation(
    std::function<void(StartedProgram&, const fs::path& typed)> move_to, std::string finished,
    std::set<std::string> ignored) {
    ConformanceOperation op;
    op.name = "Data move";
    // Captures move_to by value, as the operation outlives this call.
    op.plant = [move_to](const fs::path& data, const fs::path& root) {
        // 300 files of 64 KiB make about 19 MB: enough changes to spread the kill points over, and
        // far more than the 2 MB disk of the full-disk check can hold.
        for (int i = 0; i < 300; ++i)
            std::ofstream(data / ("part " + std::to_string(i) + ".bin"), std::ios::binary)
                << std::string(64 << 10, static_cast<char>(i));
        const fs::path moved = root / "Moved";
        // Made beforehand, so that the watch can start on the folder itself and the small disk has
        // a place to be mounted on.
        fs::create_directories(moved);
        OperationWork work;
        // Both ends of the move are kept, so a snapshot shows a file that is lost, doubled or left
        // on the wrong side.
        work.kept = {data, moved};
        work.output = moved;
        work.start = [move_to, moved](StartedProgram& program) { move_to(program, moved); };
        return work;
    };
    op.finished = std::move(finished);
    op.told_at_start = "was stopped; your data is still in";
    op.told_when_full = {"failed, as the disk is full; nothing was moved"};
    op.own_names = {".replaced-"};
    op.ignored = std::move(ignored);
    return op;
}

// Runs each operation whole once to learn its states before and after and its number of changes,
// then repeats it from a new fixture for each kill point. After the kill the program is started
// again on the same folders, which must then hold exactly one of those two states.
void check_stopped_operations(const ConformanceLine& line) {
    // Held until the function returns, by a failed ASSERT too.
    std::optional<base::FileLock> lock;
    if (!line.start_lock.empty()) lock.emplace(line.start_lock);
    for (const ConformanceOperation& op : line.operations) {
        SCOPED_TRACE(op.name);
        // Run whole once: what it changes, and what it leaves.
        Snapshot before, after;
        size_t journal_changes = 0, output_changes = 0;
        {
            // The order matters at the end of the block: the watch goes first, then the program,
            // and the planted folders last, when nothing uses them any more.
            PlantedRun planted(line, op);
            StartedProgram program(planted.argv(line));
            ASSERT_TRUE(program.shown()) << line.program << " showed no window";
            // Taken once it has started: what its start writes is no part of the work.
            before = kept_state(planted.work, op, planted.journal_folder);
            ChangeWatch watch(planted.journal_folder, planted.work.output, program.pid(), {});
            planted.work.start(program);
            ASSERT_TRUE(program.heard(op.finished, 120s))
                << op.name << " never ended; heard " << program.said();
            // The finishing message may come before the journal is removed, so the counts and the
            // snapshot wait for that as well.
            ASSERT_TRUE(wait_until([&] { return journals_in(planted.journal_folder) == 0; }, 10s))
                << op.name << " ended, but its journal stays";
            journal_changes = watch.journal_changes();
            output_changes = watch.output_changes();
            after = kept_state(planted.work, op, planted.journal_folder);
            // If both states were equal, the comparisons after each kill would prove nothing.
            ASSERT_NE(before, after) << op.name << " changed nothing";
        }
        for (const KillPoint& point : kill_points(journal_changes, output_changes)) {
            SCOPED_TRACE(where(point));
            PlantedRun planted(line, op);
            // Noted before the first start, so that a folder the program made for its journal can
            // be told from one that was planted.
            const bool journal_folder_there = fs::exists(planted.journal_folder);
            {
                StartedProgram program(planted.argv(line));
                ASSERT_TRUE(program.shown()) << line.program << " showed no window";
                ChangeWatch watch(planted.journal_folder, planted.work.output, program.pid(),
                                  point);
                planted.work.start(program);
                const bool killed = wait_until([&] { return watch.killed(); }, 120s);
                if (!killed) {
                    // This run took another way: fewer changes than the whole one made.
                    ADD_FAILURE() << op.name << " made " << watch.journal_changes()
                                  << " changes of its journal and " << watch.output_changes()
                                  << " of its output, and was never killed";
                    continue;
                }
                // The files are read and the program is started again only once the killed one is
                // really gone.
                ASSERT_TRUE(program.wait(scaled(10s)).has_value()) << "the kill did not end it";
            }
            // Work stopped between its before and its after is the user's to hear of.
            const Snapshot at_kill = kept_state(planted.work, op, planted.journal_folder);
            // A message is asked for only if a journal was left and the files match neither state.
            // A kill right after the first journal change, with nothing moved yet, still equals
            // before and demands none.
            const bool stopped =
                journals_in(planted.journal_folder) > 0 && at_kill != before && at_kill != after;
            StartedProgram again(planted.argv(line));
            ASSERT_TRUE(again.shown()) << "the next start showed no window";
            if (stopped && !op.told_at_start.empty()) {
                EXPECT_TRUE(again.heard(op.told_at_start, 20s))
                    << "the next start did not say what it did with the stopped work; heard "
                    << again.said();
            }
            EXPECT_TRUE(wait_until([&] { return journals_in(planted.journal_folder) == 0; }, 20s))
                << "the next start left the journal";
            if (!journal_folder_there) {
                EXPECT_FALSE(fs::exists(planted.journal_folder))
                    << "an empty journal folder stays in the data folder";
            }
            const Snapshot now = kept_state(planted.work, op, planted.journal_folder);
            EXPECT_EQ(leftovers(now, op), std::vector<std::string>{})
                << "partial work left at the next start";
            // Either state will do, but nothing between them: the next start may undo the work or
            // complete it.
            if (now != before && now != after)
                ADD_FAILURE() << "the next start left neither what was there before nor the "
                                 "finished work; from before:"
                              << state_differences(before, now)
                              << "\n  from the finished work:" << state_differences(after, now);
        }
    }
}

// Runs each operation with its output folder on a 2 MB disk, and expects the program to tell of
// the failure once and to put everything back. Skipped where the rights or the system do not allow
// such a mount.
void check_operations_on_a_full_disk(const ConformanceLine& line) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    // Tried with a command that does nothing, as being root is not enough in some containers.
    if (platform::testing::run("unshare --mount --propagation private true 2>&1").exit_code != 0)
        GTEST_SKIP() << "no mount namespace of its own can be made here";
    std::optional<base::FileLock> lock;
    if (!line.start_lock.empty()) lock.emplace(line.start_lock);
    for (const ConformanceOperation& op : line.operations) {
        SCOPED_TRACE(op.name);
        PlantedRun planted(line, op);
        // The output folder's contents onto a 2 MB disk mounted over it, seen by the
        // program alone; then the program in that mount namespace.
        const std::string script =
            "o=\"$1\"; shift; t=$(mktemp -d) || exit 97; "
            "cp -a \"$o/.\" \"$t/\" && mount -t tmpfs -o size=2m tmpfs \"$o\" && "
            "cp -a \"$t/.\" \"$o/\" || { rm -rf \"$t\"; exit 97; }; rm -rf \"$t\"; exec \"$@\"";
        // The second "sh" becomes $0 of the script and the output folder $1. After the shift, "$@"
        // is the program with its arguments, which the loop below appends. Private propagation
        // keeps the mount from showing outside the namespace.
        std::vector<std::string> argv = {"unshare", "--mount", "--propagation",
                                         "private", "sh",      "-c",
                                         script,    "sh",      planted.work.output.string()};
        for (const std::string& arg : planted.argv(line)) argv.push_back(arg);
        StartedProgram program(argv);
        if (!program.shown()) {
            const auto code = program.wait(scaled(5s));
            // Only 97 means that the disk could not be set up; any other end without a window is a
            // failure of the program.
            if (code && *code == 97) GTEST_SKIP() << "a small disk cannot be mounted here";
            FAIL() << line.program << " showed no window";
        }
        // The test stands outside the namespace, where the output path still shows the folder
        // under the mount. Through the process's own root it sees the small disk, but only while
        // that process lives.
        const fs::path seen = "/proc/" + std::to_string(program.pid()) + "/root";
        // Taken once it has started: what its start writes is no part of the work.
        const Snapshot before = kept_state(planted.work, op, planted.journal_folder, seen);
        planted.work.start(program);
        for (const std::string& part : op.told_when_full)
            EXPECT_TRUE(program.heard(part, 120s))
                << "the full disk was not told as \"" << part << "\"; heard " << program.said();
        if (!op.told_when_full.empty()) {
            // Hearing the message is not enough: it must come exactly once, not again from a
            // second part of the program.
            const size_t told = program.times_told(op.told_when_full.front());
            EXPECT_EQ(told, 1u) << "the full disk was told " << told
                                << " times: " << program.said();
        }
        // Looked for at its plain path, unlike the snapshots, as the mount covers the output
        // folder alone.
        EXPECT_TRUE(wait_until([&] { return journals_in(planted.journal_folder) == 0; }, 20s))
            << "the journal stays after the full disk";
        const Snapshot now = kept_state(planted.work, op, planted.journal_folder, seen);
        EXPECT_EQ(leftovers(now, op), std::vector<std::string>{})
            << "partial work left on the full disk";
        // Only the state before passes here, unlike after a kill: work that failed for want of
        // space has to be taken back completely.
        EXPECT_EQ(state_differences(before, now), "")
            << "the full disk left the work neither undone nor whole";
        program.stop();
    }
}

}  // namespace quilmo::shell::testing
