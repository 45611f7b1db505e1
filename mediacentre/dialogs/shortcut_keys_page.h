// The Shortcut Keys page of the options dialog: every action of the shortcut table
// with its key, edited in a working copy that reaches the settings only on OK.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shortcut_keys_page.h"

#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/user_data.h"

namespace quilmo::media {

/// Action key -> entry, for the visible actions; what the page edits.
class ShortcutWorkingCopy {
  public:
    ShortcutWorkingCopy() = default;
    /// Migrates the map's shortcuts (rewriting shortcuts and global_hotkeys in
    /// the normal form) and takes every visible row's entry from them.
    explicit ShortcutWorkingCopy(UserData& data);

    /// The working entry; the default of a visible action missing from the copy;
    /// empty and not global for any other key.
    ShortcutEntry entry_of(std::string_view key) const;
    void set(std::string_view key, const ShortcutEntry& entry);
    /// The action's default shortcut and global flag.
    void reset(std::string_view key);
    /// Every visible action back to its default.
    void restore_defaults();

    /// The name of the first visible action (in list order, `key` itself skipped)
    /// whose entry clashes with `shortcut` for `key`; empty when none.
    std::string conflict(std::string_view key, std::string_view shortcut, bool global) const;

    /// "<name>, <shortcut>, <scope word>" as the list shows the action.
    std::string list_line(const ShortcutAction& action) const;

    /// shortcuts for every row of the whole table (hidden rows empty) and
    /// global_hotkeys for every row with a legacy global key.
    void write_to(UserData& data) const;

  private:
    std::map<std::string, ShortcutEntry, std::less<>> entries_;
};

/// The refusal message for assigning `typed` with the global flag, empty when the
/// text may be assigned (before the conflict check). `normal` receives its normal form.
std::string shortcut_refusal(std::string_view typed, bool global, std::string& normal);

/// The media centre's table and working copy as the shared page sees them.
class MediaShortcutModel : public shell::ShortcutPageModel {
  public:
    explicit MediaShortcutModel(UserData& data);
    const std::vector<shell::ShortcutPageAction>& actions() const override { return actions_; }
    shell::ShortcutPageEntry entry_of(std::string_view key) const override;
    void set(std::string_view key, const shell::ShortcutPageEntry& entry) override;
    void reset(std::string_view key) override { copy.reset(key); }
    void restore_defaults() override { copy.restore_defaults(); }
    std::string conflict(std::string_view key, std::string_view shortcut,
                         bool global) const override {
        return copy.conflict(key, shortcut, global);
    }
    std::string refusal(std::string_view typed, bool global, std::string& normal) const override {
        return shortcut_refusal(typed, global, normal);
    }

    ShortcutWorkingCopy copy;

  private:
    std::vector<shell::ShortcutPageAction> actions_;
};

/// The shared page over the media centre's model, with its words.
class ShortcutKeysPage : public shell::ShortcutKeysPage {
  public:
    /// `speech_parent` is the window whose speaker the page speaks through.
    ShortcutKeysPage(wxWindow* parent, UserData& data, wxWindow* speech_parent);

    /// Takes the global_cart entry the cart dialog wrote into the map.
    void take_cart_entry(UserData& data);
    /// Writes the working copy into the map.
    void apply(UserData& data) const;
    /// The selected visible action, or null.
    const ShortcutAction* selected_action() const;

    const ShortcutWorkingCopy& working_copy() const { return model_->copy; }

  private:
    // The model is made before the base page, which reads it while it builds.
    ShortcutKeysPage(wxWindow* parent, std::unique_ptr<MediaShortcutModel> model,
                     wxWindow* speech_parent);
    MediaShortcutModel* model_;
    std::unique_ptr<MediaShortcutModel> owned_;
};

}  // namespace quilmo::media
