// The Shortcut keys tab's working copy: the custom entries that override each
// action's default, edited on the shell's shortcut page with this program's
// rules and words.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shortcut_keys_page.h"
#include "social/core/shortcuts.h"

namespace quilmo::social {

class SocialShortcutModel : public shell::ShortcutPageModel {
  public:
    /// Each entry of `custom` is copied; one that is not a map becomes an empty entry.
    SocialShortcutModel(const std::vector<ShortcutAction>& actions,
                        const nlohmann::ordered_json& custom);

    const std::vector<shell::ShortcutPageAction>& actions() const override { return actions_; }
    /// The custom entry, normalised, else the default as an app shortcut.
    shell::ShortcutPageEntry entry_of(std::string_view key) const override;
    void set(std::string_view key, const shell::ShortcutPageEntry& entry) override;
    /// Drops the custom entry: the default applies again.
    void reset(std::string_view key) override;
    void restore_defaults() override;
    /// The first other action with the same keys (letter case aside) and scope.
    std::string conflict(std::string_view key, std::string_view shortcut,
                         bool global) const override;
    std::string refusal(std::string_view typed, bool global, std::string& normal) const override;

    /// Every custom entry as {shortcut, global}, by action key.
    nlohmann::ordered_json command_shortcuts() const;
    /// The global entries of special actions, by name without "special:".
    std::map<std::string, std::string> global_shortcuts() const;

  private:
    std::vector<ShortcutAction> source_;
    std::vector<shell::ShortcutPageAction> actions_;
    nlohmann::ordered_json custom_ = nlohmann::ordered_json::object();
};

/// The tab's words, speech and confirmation.
shell::ShortcutPageTexts social_shortcut_texts();

}  // namespace quilmo::social
