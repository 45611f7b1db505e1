// The drive box: its entries, the drive it shows for the place, opening the chosen
// drive and ejecting a USB drive.
#include "filemanager/file_manager_frame.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/sound.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/drives.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "filemanager/zip_archive.h"
#include "shell/context_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/label_keys.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;
using shell::wx;

namespace {

// check_eject tests once straight away and then after each wait, so 40 waits of 250 ms give the
// drive about 10 seconds to go before the eject counts as failed.
constexpr int EJECT_CHECKS = 40;
constexpr int EJECT_CHECK_MS = 250;

std::string drive_name(const fs::path& root) { return root.string(); }

}  // namespace

// --- The drive box ----------------------------------------------------------

std::string QuilmoFileManagerFrame::drive_target_key(const DriveEntry& entry) const {
    // The prefix keeps the two kinds of entry apart: a folder root gives a key such as
    // "drive:/media/usb", a portable device gives "portable:" and its identity. Keys are compared
    // instead of entries because populate_drive_choices makes new shared pointers each time, so
    // the same device would not compare equal by pointer.
    if (const auto* device = std::get_if<std::shared_ptr<const PortableLocation>>(&entry))
        return "portable:" + (*device)->device_identity;
    return "drive:" + std::get<fs::path>(entry).string();
}

std::optional<QuilmoFileManagerFrame::DriveEntry> QuilmoFileManagerFrame::selected_drive_entry()
    const {
    // The box's index is also the index into drive_paths_, so the two must be filled in the same
    // order. The upper bound covers a box that holds more rows than the vector.
    const int chosen = drive_box_->GetSelection();
    if (chosen == wxNOT_FOUND || chosen >= static_cast<int>(drive_paths_.size()))
        return std::nullopt;
    return drive_paths_[static_cast<std::size_t>(chosen)];
}

void QuilmoFileManagerFrame::populate_drive_choices(bool preserve_current) {
    // The key is taken before drive_paths_ is cleared, since selected_drive_entry reads that
    // vector; afterwards the old choice could not be named.
    std::optional<std::string> keep;
    if (preserve_current)
        if (auto entry = selected_drive_entry()) keep = drive_target_key(*entry);
    drive_paths_.clear();
    wxArrayString labels;
    for (const auto& d : available_drives()) {
        drive_paths_.emplace_back(d.root);
        labels.Add(wx(d.label));
    }
    for (const auto& device : portable_device_locations()) {
        drive_paths_.emplace_back(std::make_shared<const PortableLocation>(device));
        labels.Add(wx(device.device_name + " Portable device"));
    }
    drive_box_->Set(labels);
    // With no entries there is nothing to select, and index 0 would be out of range.
    if (drive_paths_.empty()) return;
    // The first entry is the fallback, used when nothing was to be kept or when the kept drive is
    // no longer in the list.
    int choose = 0;
    if (keep)
        for (std::size_t i = 0; i < drive_paths_.size(); ++i)
            if (drive_target_key(drive_paths_[i]) == *keep) choose = static_cast<int>(i);
    drive_box_->SetSelection(choose);
}

void QuilmoFileManagerFrame::update_drive_selection() {
    auto find = [this]() -> std::optional<std::size_t> {
        // A place on a portable device is matched by the device's identity, as it has no drive
        // root to compare; other places are matched by the root of the current path.
        if (view_.in_portable_device() || (view_.portable_location && !view_.archive_path)) {
            const std::string key = "portable:" + view_.portable_location->device_identity;
            for (std::size_t i = 0; i < drive_paths_.size(); ++i)
                if (drive_target_key(drive_paths_[i]) == key) return i;
            return std::nullopt;
        }
        const std::string root = drive_root(view_.current_path);
        if (root.empty()) return std::nullopt;
        for (std::size_t i = 0; i < drive_paths_.size(); ++i)
            if (const auto* p = std::get_if<fs::path>(&drive_paths_[i]); p && p->string() == root)
                return i;
        return std::nullopt;
    };
    auto index = find();
    // A drive attached since the box was last filled is missing from it, so the list is rebuilt
    // once and searched again. If the place still has no entry, the choice that
    // populate_drive_choices kept stands.
    if (!index) {
        populate_drive_choices(true);
        index = find();
    }
    if (index) drive_box_->SetSelection(static_cast<int>(*index));
}

void QuilmoFileManagerFrame::open_selected_drive() {
    const auto entry = selected_drive_entry();
    if (!entry) return;
    bool shown;
    if (const auto* device = std::get_if<std::shared_ptr<const PortableLocation>>(&*entry))
        shown = load_portable_location(*device, current_view_history_entry());
    else
        shown = load_folder(std::get<fs::path>(*entry), current_view_history_entry());
    // Focus moves to the list only when the place was really loaded; after a failure it stays
    // where the user was.
    if (shown) list_->SetFocus();
}

void QuilmoFileManagerFrame::on_eject_drive() {
    if (eject_running_) {
        output_status("A USB drive is already being ejected.");
        return;
    }
    const auto entry = selected_drive_entry();
    if (!entry) {
        output_status("No drive selected.");
        return;
    }
    if (!std::holds_alternative<fs::path>(*entry)) {
        output_status("This portable device does not use the USB drive eject command.");
        return;
    }
    const fs::path root = std::get<fs::path>(*entry);
    if (!is_removable_drive(root)) {
        output_status("Drive " + drive_name(root) + " is not a removable USB drive.");
        return;
    }
    if (!ask_yes_no(
            "Eject USB drive " + drive_name(root) +
            "?\n\nMake sure copying and saving to this drive have finished before continuing.")) {
        output_status("Eject cancelled.");
        return;
    }
    // Raised before the request so that a second Eject command is refused while this one is under
    // way. Each way out from here must lower it again: the failed start below, or
    // finish_drive_eject.
    eject_running_ = true;
    output_status("Ejecting USB drive " + drive_name(root) + ".", true);
    bool started = false;
    // An exception is treated like a refusal; if it escaped, eject_running_ would stay true and
    // block later ejects.
    try {
        started = request_shell_drive_eject(root);
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        eject_running_ = false;
        output_status("The system could not eject drive " + drive_name(root) +
                          ". Close files or programs using the drive and try again.",
                      true);
        return;
    }
    // An accepted request is not yet a finished one, so success is told only once the drive has
    // disappeared.
    check_eject(root, EJECT_CHECKS);
}

void QuilmoFileManagerFrame::check_eject(const fs::path& root, int checks_left) {
    if (!logical_drive_is_present(root)) return finish_drive_eject(root, true);
    if (checks_left <= 0) return finish_drive_eject(root, false);
    // The window may be destroyed during the wait. The weak pointer lets the timer find that out
    // before it touches this, and root is captured by value because the reference would not
    // outlast this call.
    std::weak_ptr<bool> alive = alive_;
    scheduler_.call_later(shell::Milliseconds(EJECT_CHECK_MS), [this, alive, root, checks_left] {
        if (alive.lock()) check_eject(root, checks_left - 1);
    });
}

void QuilmoFileManagerFrame::finish_drive_eject(const fs::path& root, bool succeeded) {
    eject_running_ = false;
    populate_drive_choices(false);
    if (!succeeded) {
        update_drive_selection();
        output_status("The system could not eject drive " + drive_name(root) +
                          ". Close files or programs using the drive and try again.",
                      true);
        return;
    }
    // For root /media/usb, the path /media/usb/Photos gives "Photos" and the root itself gives
    // ".", so both count as on the drive; /srv/data gives "../../srv/data", which starts with ".."
    // and does not.
    const auto rel = view_.current_path.lexically_relative(root);
    const bool on_ejected = !rel.empty() && *rel.begin() != "..";
    if (on_ejected) {
        fs::path other = DEFAULT_START_PATH;
        // Takes the first folder entry that is not the ejected root. Portable devices are passed
        // over, and the default start path remains if no other drive is listed.
        for (const auto& e : drive_paths_)
            if (const auto* p = std::get_if<fs::path>(&e); p && *p != root) {
                other = *p;
                break;
            }
        // The zip and search states belong to the place being left, so they are dropped before the
        // new folder is loaded.
        view_.archive_path.reset();
        view_.in_search_results = false;
        if (load_folder(other)) list_->SetFocus();
    } else {
        update_drive_selection();
    }
    output_status(
        "USB drive " + drive_name(root) + " has been ejected. It is now safe to remove it.", true);
}

}  // namespace quilmo::filemanager
