// The main window's context help, where-am-I and Command Centre rows.
#include "diary/main_frame.h"

#include "diary/main_frame_parts.h"

namespace quilmo::diary {

namespace {

// Turns the window's present state into spoken help, and its commands into searchable rows. Both
// text methods read the focused control and the view mode afresh on each call and return the first
// matching text, or a general one for the view when no tested control has the focus. The command
// rows mostly send the window a menu event, so they share the handlers bound to the menu ids. The
// title helper gives "Day view" for any mode but week and month, so the callers deal with the
// tasks mode before they use it.
std::string view_title(const std::string& mode) {
    if (mode == "week") return "Week view";
    if (mode == "month") return "Month view";
    return "Day view";
}

}  // namespace

// Gives the long help, which names the keys and covers the buttons as well as the pickers, filters
// and list. The text is fixed by mode and focus alone: it does not look at whether a row is
// selected or a button is enabled. A key or button whose action changes needs its wording changed
// here, and in where_am_i_text too if it is named there.
std::string MainFrame::context_help_text() const {
    // The method is const while the focus helper is handed a non-const window, hence the cast; the
    // method itself changes nothing in the frame. The focus is read once, so all the tests below
    // judge the same control.
    wxWindow* focus = shell::focused_control_of(const_cast<MainFrame*>(this));
    auto on = [&](wxWindow* control) { return shell::focus_within(focus, control); };
    // The mode is tested before the focus because the list and most buttons are the same widgets
    // in both modes. With the list focused, this branch speaks of tasks, and the code after it
    // speaks of appointments.
    if (view_mode() == "tasks") {
        if (on(status_filter))
            return "Task status filter. Use Up Arrow and Down Arrow to choose which tasks are "
                   "shown, such as all tasks, past due tasks, completed tasks, or not started and "
                   "in progress.";
        if (on(category_filter))
            return "Task category filter. Use Up Arrow and Down Arrow to choose a category and "
                   "show only tasks in that category.";
        if (on(priority_filter))
            return "Task priority filter. Use Up Arrow and Down Arrow to choose a priority and "
                   "show only tasks with that priority.";
        if (on(list))
            return "Tasks list. Use Up Arrow and Down Arrow to review tasks. Press Enter to open "
                   "the selected task. Press Alt+E to edit it, Alt+S to change its status, or "
                   "Delete to remove it.";
        if (on(new_button))
            return "This is the New button. Press Enter or Space to create a new task.";
        if (on(edit_button))
            return "This is the Edit button. Press Enter or Space to edit the selected task.";
        // This one button has two meanings: Change status here, Duplicate in the day, week and
        // month views further down.
        if (on(third_action_button))
            return "This is the Change status button. Press Enter or Space to change the status of "
                   "the selected task.";
        if (on(details_button))
            return "This is the View details button. Press Enter or Space to open the selected "
                   "task in a read-only details window.";
        if (on(remove_button))
            return "This is the Delete button. Press Enter or Space to delete the selected task.";
        // Every path through the tasks branch returns, so the appointment texts and view_title
        // below are never reached in tasks mode.
        return "Quilmo Tasks. Choose a filter to narrow the list, then move through tasks with Up "
               "Arrow and Down Arrow. Press Enter to open the selected task.";
    }
    // From here on the mode is day, week or month. The four pickers are tested whichever of those
    // it is, since the focus alone decides which text fits.
    if (on(day_choice))
        return "Day list. Use Up Arrow and Down Arrow to choose a day in the current month. Press "
               "Enter to move to the appointments list.";
    if (on(week_choice))
        return "Week list. Use Up Arrow and Down Arrow to choose a week range. Press Enter to move "
               "to the appointments list.";
    if (on(month_choice))
        return "Month list. Use Up Arrow and Down Arrow to choose a month. Press Enter to move to "
               "the appointments list.";
    if (on(year_choice))
        return "Year list. Use Up Arrow and Down Arrow to choose a year. Press Enter to move to "
               "the "
               "appointments list.";
    if (on(list))
        return "Appointments list. Use Up Arrow and Down Arrow to review appointments. Press Enter "
               "to open the selected appointment. Press Escape to return to the first date "
               "control for this view.";
    // Tested only here, not in the tasks branch: there, focus on this button would give the
    // general tasks text.
    if (on(today_button))
        return "This is the Move to today button. Press Enter or Space to return the diary to "
               "today.";
    if (on(new_button))
        return "This is the New button. Press Enter or Space to create a new appointment.";
    if (on(edit_button))
        return "This is the Edit button. Press Enter or Space to edit the selected appointment.";
    if (on(third_action_button))
        return "This is the Duplicate button. Press Enter or Space to copy the selected "
               "appointment "
               "to another date.";
    if (on(details_button))
        return "This is the View details button. Press Enter or Space to open the selected "
               "appointment in a read-only details window.";
    if (on(remove_button))
        return "This is the Delete button. Press Enter or Space to delete the selected "
               "appointment.";
    // Reached when the focus is on none of the controls above, or nowhere in the window. In week
    // mode the answer begins "Week view. Choose a date control, ...", so the user still learns
    // which view is open.
    return view_title(view_mode()) +
           ". Choose a date control, then press Enter to move to the appointments list. Tools "
           "are available with Alt+Comma, and Options are available with Control+Comma.";
}

// A shorter sibling of context_help_text with the same order of tests: mode first, then focus. It
// has no texts for the buttons, so with the New button focused in day mode it gives the general
// "Day view. ..." sentence, where the long help would describe the button.
std::string MainFrame::where_am_i_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<MainFrame*>(this));
    auto on = [&](wxWindow* control) { return shell::focus_within(focus, control); };
    if (view_mode() == "tasks") {
        if (on(status_filter))
            return "Task status filter. Choose which tasks are shown, such as all tasks, past due "
                   "tasks, completed tasks, or not started and in progress.";
        if (on(category_filter))
            return "Task category filter. Choose a category to show only tasks in that category.";
        if (on(priority_filter))
            return "Task priority filter. Choose a priority to show only tasks with that priority.";
        // Key names are written as separate words, "Alt E" where the long help has "Alt+E"; keep
        // to that form in texts added to this method.
        if (on(list))
            return "Tasks list. Up and Down move through tasks. Enter opens task details. Alt E "
                   "edits. Delete removes the selected task.";
        return "Quilmo Tasks. Use the filters to narrow the list, then move through tasks with Up "
               "and Down. Enter opens task details.";
    }
    if (on(day_choice))
        return "Day list. Choose a day in the current month. Enter moves to the appointments list.";
    if (on(week_choice))
        return "Week list. Choose a week range. Enter moves to the appointments list.";
    if (on(month_choice))
        return "Month list. Choose a month. Enter moves to the appointments list.";
    if (on(year_choice)) return "Year list. Choose a year. Enter moves to the appointments list.";
    if (on(list))
        return "Appointments list. Up and Down move through appointments. Enter opens the selected "
               "appointment. Escape returns to the first date control for this view.";
    // The last resort for the date views, which also points to the key for help, so a change of
    // that shortcut must be made here as well as in the command row below.
    return view_title(view_mode()) +
           ". Choose a date control, then press Enter to move to the appointments list. Control "
           "Shift I gives help for the current position.";
}

// Builds a fresh list on each call. The handlers hold a plain pointer to this frame, so neither
// the list nor a handler copied from it may be run after the frame is destroyed.
std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    // Takes its arguments by value and moves them into the definition, so each row below can be
    // written as one expression with temporaries. The order is name, shortcut, aliases, handler;
    // name and shortcut are both strings, so swapping them would still compile.
    auto row = [](std::string name, std::string shortcut, std::vector<std::string> aliases,
                  std::function<void()> handler) {
        shell::CommandDefinition c;
        c.name = std::move(name);
        c.shortcut = std::move(shortcut);
        c.aliases = std::move(aliases);
        c.handler = std::move(handler);
        return c;
    };
    // Makes a handler that acts as if the menu item with that id had been chosen. The inner lambda
    // copies the id, since it runs long after this call has returned; a reference would dangle by
    // then.
    auto send = [this](int id) {
        return [this, id] {
            wxCommandEvent event(wxEVT_MENU, id);
            // Handled at once, before the handler returns, by whatever the window has bound to the
            // id: send(ID_FIND) ends in the same place as a menu event with ID_FIND. An id with no
            // binding does nothing.
            ProcessWindowEvent(event);
        };
    };
    // The shortcuts are only text here, and no key is bound by this method, so they must be kept
    // in step with the real accelerators by hand; an empty one means that the row names no key.
    // Four rows (move to today, change status, duplicate and delete) call their method directly,
    // as CommandId has no id for them. An alias may serve two rows: "today" stands under both Move
    // to today and Copy today's date.
    return {
        row("New item", "Ctrl+N", {"new", "new appointment", "new task", "add"}, send(ID_NEW)),
        row("Find", "Ctrl+F", {"search", "find text", "lookup"}, send(ID_FIND)),
        row("Find next", "F3", {"next result"}, send(ID_FIND_NEXT)),
        row("Find previous", "Shift+F3", {"previous result"}, send(ID_FIND_PREVIOUS)),
        row("Go to date", "Ctrl+G", {"goto", "jump to date", "date"}, send(ID_GO_TO_DATE)),
        row("Move to today", "", {"today", "go today", "move to today", "current day"},
            [this] { on_move_to_today(); }),
        row("Edit selected item", "Alt+E", {"edit", "change"}, send(ID_EDIT)),
        row("Change status", "Alt+S",
            {"status", "change task status", "mark complete", "complete task"},
            [this] { on_third_action(); }),
        row("Duplicate selected appointment", "", {"copy appointment", "duplicate"},
            [this] { on_duplicate(); }),
        row("Delete selected item", "Delete", {"remove", "delete", "trash"},
            [this] { on_delete(); }),
        row("Day view", "Alt+1", {"calendar", "appointments today"}, send(ID_DAY_VIEW)),
        row("Week view", "Alt+2", {"appointments this week"}, send(ID_WEEK_VIEW)),
        row("Month view", "Alt+3", {"appointments this month"}, send(ID_MONTH_VIEW)),
        row("Quilmo Tasks", "Alt+4", {"tasks", "to do", "todo"}, send(ID_TASKS_VIEW)),
        row("Focus appointment or task list", "Alt+L", {"focus list", "list"}, send(ID_FOCUS_LIST)),
        row("Import holidays", "", {"holidays", "import holidays", "holiday import"},
            send(ID_IMPORT_HOLIDAYS)),
        row("Phone calendar subscription", "", {"phone calendar", "subscription", "calendar link"},
            send(ID_PHONE_CALENDAR)),
        row("Export whole diary as text", "", {"export text", "text export"}, send(ID_EXPORT_TEXT)),
        row("Export selected day as text", "", {"export day", "day export", "selected day export"},
            send(ID_EXPORT_DAY)),
        row("Export selected week as text", "",
            {"export week", "week export", "selected week export"}, send(ID_EXPORT_WEEK)),
        row("Export selected month as text", "",
            {"export month", "month export", "selected month export"}, send(ID_EXPORT_MONTH)),
        row("Export tasks as text", "", {"export tasks", "tasks export", "task export"},
            send(ID_EXPORT_TASKS)),
        row("Export whole diary as ICS", "", {"export calendar", "ics", "calendar export"},
            send(ID_EXPORT_ICS)),
        row("Options", "Ctrl+Comma", {"settings", "preferences", "options"}, send(ID_OPTIONS)),
        row("Tools menu", "Alt+Comma", {"tools"}, send(ID_TOOLS_MENU)),
        row("Where Am I", "Ctrl+Shift+I", {"where am i", "current location", "orientation"},
            send(ID_WHERE_AM_I)),
        row("Copy today's date", "Ctrl+Shift+Y", {"copy date", "today", "date copy"},
            send(ID_COPY_TODAY)),
        row("What day is this", "Ctrl+Shift+W", {"day of week", "what day"}, send(ID_WHAT_DAY)),
        row("Get days from dates", "Ctrl+Shift+D", {"days between", "date difference"},
            send(ID_DAYS_BETWEEN)),
        row("Days of future and past", "Ctrl+Shift+P", {"future past", "offset date"},
            send(ID_FUTURE_PAST)),
    };
}

}  // namespace quilmo::diary
