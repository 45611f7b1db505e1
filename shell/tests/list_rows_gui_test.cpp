// Lists as the screen reader hears them: a refilled list is heard as one reading
// of its focused row, and type-ahead moves the row the arrows go on from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <cstdio>
#include <functional>

#include "shell/foreground.h"
#include "shell/list_rows.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(stem + " " + std::to_string(i));
    return out;
}

// A frame holding one list, in front with the list focused on its first row.
struct ListFrame {
    explicit ListFrame(bool report) {
        print_wx_asserts();
        frame =
            new wxFrame(nullptr, wxID_ANY, "List Rows Test", wxDefaultPosition, wxSize(500, 400));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        if (report) {
            auto* view = new wxDataViewListCtrl(frame, wxID_ANY);
            view->AppendTextColumn("Name");
            view->AppendTextColumn("Kind");
            list = view;
        } else {
            list = new wxListBox(frame, wxID_ANY);
        }
        platform::set_accessible_name(list, "Results");
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~ListFrame() {
        frame->Destroy();
        pump(50ms);
    }
    void fill(const std::vector<std::string>& names, std::optional<size_t> focus) {
        if (auto* view = dynamic_cast<wxDataViewListCtrl*>(list)) {
            std::vector<std::vector<std::string>> rows;
            for (const auto& n : names) rows.push_back({n, "File"});
            replace_rows(view, rows, focus);
        } else {
            replace_items(static_cast<wxListBox*>(list), names, focus);
        }
    }
    std::string row_text(const std::string& name) const {
        return dynamic_cast<wxDataViewListCtrl*>(list) ? name + ", File" : name;
    }
    bool bring_to_front(const HeardLog& log, const std::string& first_reading) {
        force_foreground_window(frame, list, ForegroundVariant{});
        return log.wait_heard(
            [&](const std::string& t) { return t.find(first_reading) != std::string::npos; }, 15s);
    }
    wxFrame* frame = nullptr;
    wxWindow* list = nullptr;
};

// A sort with the focused row kept, a refill with fewer rows (a new word's
// suggestions), and one with more: one reading of the focused row each time.
TEST(ListRowsGui, ARefilledListIsHeardAsOneReadingOfTheFocusedRow) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report list" : "list box");
        ListFrame f(report);
        HeardLog log;
        const auto eleven = numbered("Entry", 11);
        f.fill(eleven, 0);
        ASSERT_TRUE(f.bring_to_front(log, f.row_text("Entry 1") + ", 1 of 11"))
            << HeardLog::joined(log.texts());
        log.settle();

        const struct {
            std::vector<std::string> names;
            size_t focus;
        } refills[] = {
            {{eleven.rbegin(), eleven.rend()}, 0},  // sorted the other way
            {{"their", "there", "three"}, 0},       // fewer rows
            {numbered("Word", 6), 2},               // more rows, focus further down
        };
        for (const auto& r : refills) {
            log.mark();
            f.fill(r.names, r.focus);
            const std::string expected = f.row_text(r.names[r.focus]) + ", " +
                                         std::to_string(r.focus + 1) + " of " +
                                         std::to_string(r.names.size());
            EXPECT_TRUE(log.wait_heard(expected)) << HeardLog::joined(log.texts());
            log.settle();
            EXPECT_EQ(log.texts(), std::vector<std::string>{expected})
                << HeardLog::joined(log.texts());
        }
    }
}

// Arrowing through one list while a second, unfocused one is refilled for each row
// (a playlist's tracks beside the playlists): only the focused list is heard.
TEST(ListRowsGui, ARefillBesideTheFocusedListIsNotHeardAsAFocusMove) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report lists" : "list boxes");
        ListFrame f(report);
        wxWindow* tracks = nullptr;
        if (report) {
            auto* view = new wxDataViewListCtrl(f.frame, wxID_ANY);
            view->AppendTextColumn("Name");
            view->AppendTextColumn("Kind");
            tracks = view;
        } else {
            tracks = new wxListBox(f.frame, wxID_ANY);
        }
        platform::set_accessible_name(tracks, "Tracks");
        f.frame->GetSizer()->Add(tracks, 1, wxEXPAND);
        f.frame->Layout();
        const auto playlists = numbered("Playlist", 5);
        auto refill_tracks = [&] {
            const auto row = selected_row(f.list).value_or(0);
            const auto names = numbered("track" + std::to_string(row + 1) + ".mp3", 1);
            if (auto* view = dynamic_cast<wxDataViewListCtrl*>(tracks))
                replace_rows(view, {{names[0], "File"}}, 0);
            else
                replace_items(static_cast<wxListBox*>(tracks), names, 0);
        };
        if (report)
            f.list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                         [&](wxDataViewEvent& e) { refill_tracks(), e.Skip(); });
        else
            f.list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) { refill_tracks(), e.Skip(); });
        HeardLog log;
        f.fill(playlists, 0);
        refill_tracks();
        ASSERT_TRUE(f.bring_to_front(log, f.row_text("Playlist 1") + ", 1 of 5"))
            << HeardLog::joined(log.texts());
        log.settle();
        log.mark();
        std::vector<std::string> expected;
        for (int row = 2; row <= 5; ++row) {
            send_keys("Down");
            expected.push_back(f.row_text("Playlist " + std::to_string(row)) + ", " +
                               std::to_string(row) + " of 5");
            EXPECT_TRUE(log.wait_heard(expected.back())) << HeardLog::joined(log.texts());
        }
        log.settle();
        EXPECT_EQ(log.texts(), expected) << HeardLog::joined(log.texts());
    }
}

// The same refills as the bus reports them: none of the unfocused list's rows is
// said to take the focus, whatever a screen reader makes of such a report.
TEST(ListRowsGui, ARefillBesideTheFocusedListReportsNoFocusOnTheBus) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report lists" : "list boxes");
        ListFrame f(report);
        wxWindow* tracks = nullptr;
        if (report) {
            auto* view = new wxDataViewListCtrl(f.frame, wxID_ANY);
            view->AppendTextColumn("Name");
            view->AppendTextColumn("Kind");
            tracks = view;
        } else {
            tracks = new wxListBox(f.frame, wxID_ANY);
        }
        platform::set_accessible_name(tracks, "Tracks");
        f.frame->GetSizer()->Add(tracks, 1, wxEXPAND);
        f.frame->Layout();
        auto refill_tracks = [&](int playlist) {
            const auto names = numbered("track" + std::to_string(playlist) + ".mp3", 3);
            if (auto* view = dynamic_cast<wxDataViewListCtrl*>(tracks))
                replace_rows(view, {{names[0], "File"}, {names[1], "File"}, {names[2], "File"}},
                             static_cast<size_t>(playlist % 3));
            else
                replace_items(static_cast<wxListBox*>(tracks), names,
                              static_cast<size_t>(playlist % 3));
        };
        HeardLog log;
        f.fill(numbered("Playlist", 5), 0);
        refill_tracks(1);
        ASSERT_TRUE(f.bring_to_front(log, f.row_text("Playlist 1") + ", 1 of 5"))
            << HeardLog::joined(log.texts());
        log.settle();

        const std::string script =
            (quilmo::testing::source_dir() / "shell/tests/atspi_focus_events.py").string();
        const double seconds = std::chrono::duration<double>(
                                   platform::testing::scaled(std::chrono::milliseconds(1500)))
                                   .count();
        FILE* events = ::popen(("/usr/bin/python3 '" + script + "' " + std::to_string(::getpid()) +
                                " " + std::to_string(seconds) + " 2>/dev/null")
                                   .c_str(),
                               "r");
        ASSERT_NE(events, nullptr);
        char line[512];
        ASSERT_NE(std::fgets(line, sizeof line, events), nullptr);
        ASSERT_STREQ(line, "ready\n");
        for (int playlist = 2; playlist <= 5; ++playlist) {
            refill_tracks(playlist);
            pump(30ms);
        }
        std::vector<std::string> focused_tracks;
        while (std::fgets(line, sizeof line, events))
            if (std::string_view(line).find("\tTracks") != std::string_view::npos)
                focused_tracks.push_back(line);
        ::pclose(events);
        EXPECT_TRUE(focused_tracks.empty()) << ::testing::PrintToString(focused_tracks);

        // Entered, the list is on the row it was given, and the arrows go on from it.
        log.mark();
        send_keys("Tab");
        const std::string entered = f.row_text("track5.mp3 3") + ", 3 of 3";
        EXPECT_TRUE(log.wait_heard([&](const std::string& text) {
            return text.find("Tracks") != std::string::npos &&
                   text.find(entered) != std::string::npos;
        })) << HeardLog::joined(log.texts());
        send_keys("Up");
        EXPECT_TRUE(log.wait_heard(f.row_text("track5.mp3 2") + ", 2 of 3"))
            << HeardLog::joined(log.texts());
    }
}

// A list refilled with what it shows already (a window that refreshes its list each
// second) tells the bus nothing: each refill selected its row and moved its cursor
// again, a focus on the row each second that kept Orca reading behind the user.
TEST(ListRowsGui, ARefillThatChangesNothingTellsNothing) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report list" : "list box");
        ListFrame f(report);
        HeardLog log;
        const auto names = numbered("Queued", 3);
        f.fill(names, 1);
        ASSERT_TRUE(f.bring_to_front(log, f.row_text("Queued 2") + ", 2 of 3"))
            << HeardLog::joined(log.texts());
        log.settle();
        const std::string script =
            (quilmo::testing::source_dir() / "shell/tests/atspi_focus_events.py").string();
        const double seconds = std::chrono::duration<double>(
                                   platform::testing::scaled(std::chrono::milliseconds(1500)))
                                   .count();
        FILE* events = ::popen(("/usr/bin/python3 '" + script + "' " + std::to_string(::getpid()) +
                                " " + std::to_string(seconds) + " 2>/dev/null")
                                   .c_str(),
                               "r");
        ASSERT_NE(events, nullptr);
        char line[512];
        ASSERT_NE(std::fgets(line, sizeof line, events), nullptr);
        ASSERT_STREQ(line, "ready\n");
        for (int tick = 0; tick < 3; ++tick) {
            f.fill(names, 1);
            pump(30ms);
        }
        std::vector<std::string> focused;
        while (std::fgets(line, sizeof line, events)) focused.push_back(line);
        ::pclose(events);
        EXPECT_TRUE(focused.empty()) << ::testing::PrintToString(focused);
        EXPECT_EQ(selected_row(f.list), std::optional<size_t>(1));
    }
}

// What the bus is told of the list's selection over `seconds` while `act` runs: one
// line per row or cell (un)selected and per change of the table's selection.
std::vector<std::string> selections_told(std::chrono::milliseconds seconds,
                                         const std::function<void()>& act) {
    const std::string script =
        (quilmo::testing::source_dir() / "shell/tests/atspi_focus_events.py").string();
    const double wait = std::chrono::duration<double>(platform::testing::scaled(seconds)).count();
    FILE* events = ::popen(("/usr/bin/python3 '" + script + "' " + std::to_string(::getpid()) +
                            " " + std::to_string(wait) + " --selections 2>/dev/null")
                               .c_str(),
                           "r");
    std::vector<std::string> told;
    if (!events) return {"the bus listener did not start"};
    char line[512];
    if (!std::fgets(line, sizeof line, events) || std::string_view(line) != "ready\n") {
        ::pclose(events);
        return {"the bus listener did not start"};
    }
    act();
    while (std::fgets(line, sizeof line, events))
        if (std::string_view(line).find("\tResults") != std::string_view::npos)
            told.push_back(line);
    ::pclose(events);
    return told;
}

// A list put on the row it is on already (a window that puts its list back on its
// row as a dialog opens from it) tells the bus nothing of its selection, in front
// and behind another window: each time its row was unselected and selected again,
// cell by cell, and a screen reader works through those before it hears the
// dialog, which a loaded machine leaves unannounced.
// (Each kind of list is a test of its own: each case watches the bus for a while.)
void check_put_on_its_row(bool report) {
    for (bool behind : {false, true}) {
        SCOPED_TRACE(std::string(report ? "report list" : "list box") +
                     (behind ? ", behind another window" : ", in front"));
        ListFrame f(report);
        HeardLog log;
        const auto names = numbered("Queued", 3);
        f.fill(names, 1);
        const std::string row = f.row_text("Queued 2") + ", 2 of 3";
        ASSERT_TRUE(f.bring_to_front(log, row)) << HeardLog::joined(log.texts());
        log.settle();
        auto* other =
            new wxFrame(nullptr, wxID_ANY, "In Front", wxDefaultPosition, wxSize(300, 200));
        auto* button = new wxButton(other, wxID_ANY, "Stay");
        if (behind) {
            other->Show();
            force_foreground_window(other, button, ForegroundVariant{});
            ASSERT_TRUE(wait_until([&] { return other->IsActive(); }));
            log.settle();
        }
        log.mark();
        const auto told = selections_told(3000ms, [&] {
            focus_list_row(f.list, 1);
            if (behind) {
                force_foreground_window(f.frame, f.list, ForegroundVariant{});
                EXPECT_TRUE(log.wait_heard([&](const std::string& t) {
                    return t.find(row) != std::string::npos;
                })) << HeardLog::joined(log.texts());
            }
            pump(100ms);
        });
        EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
        EXPECT_EQ(selected_row(f.list), std::optional<size_t>(1));
        other->Destroy();
        pump(50ms);
    }
}

TEST(ListRowsGui, AListBoxPutOnTheRowItIsOnTellsNothingOfItsSelection) {
    check_put_on_its_row(false);
}

TEST(ListRowsGui, AReportListPutOnTheRowItIsOnTellsNothingOfItsSelection) {
    check_put_on_its_row(true);
}

// A match found by type-ahead is the row Down goes on from.
TEST(ListRowsGui, TypeAheadMovesTheRowTheArrowsGoOnFrom) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "report list" : "list box");
        ListFrame f(report);
        HeardLog log;
        const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "epsilon"};
        f.fill(names, 0);
        std::vector<std::string> folded = names;
        TypeAhead typeahead;
        double now = 0;
        f.list->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
            if (!list_typeahead(typeahead, event, f.list, folded, now += 0.1).taken) event.Skip();
        });
        ASSERT_TRUE(f.bring_to_front(log, f.row_text("alpha") + ", 1 of 5"))
            << HeardLog::joined(log.texts());
        log.settle();
        log.mark();
        send_keys("g");
        EXPECT_TRUE(log.wait_heard(f.row_text("gamma") + ", 3 of 5"));
        send_keys("Down");
        EXPECT_TRUE(log.wait_heard(f.row_text("delta") + ", 4 of 5"));
        log.settle();
        EXPECT_EQ(log.texts(), (std::vector<std::string>{f.row_text("gamma") + ", 3 of 5",
                                                         f.row_text("delta") + ", 4 of 5"}))
            << HeardLog::joined(log.texts());
        EXPECT_EQ(selected_row(f.list), std::optional<size_t>(3));
    }
}

}  // namespace
