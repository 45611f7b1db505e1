// Switching the active account: the window takes the account's caches, its
// timeline order and extra timelines, and loads its timeline; every account's
// live worker goes on as it was.
#include <wx/listbox.h>

#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_order.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

void MainFrame::switch_account(int index) {
    if (index < 0 || size_t(index) >= accounts_.size()) return;
    remember_current_position();
    const std::shared_ptr<SharedAccount> shared = accounts_[size_t(index)];
    const Account account = shared->snapshot();
    active_account_key_ = account_key(account);
    settings()["active_account"] = active_account_key_;
    std::weak_ptr<bool> alive = alive_;
    client_ = create_client(shared, [this, alive] {
        services_.scheduler->post([this, alive] {
            if (alive.lock()) save_accounts();
        });
    });
    prefetch_instance_info();
    // The caches are kept per account; the new key's are the active ones now.
    current_statuses_.clear();
    current_statuses_area_.clear();
    loading_timelines_.clear();
    for (auto it = pending_quote_refreshes_.begin(); it != pending_quote_refreshes_.end();)
        it = std::get<0>(*it) == active_account_key_ ? pending_quote_refreshes_.erase(it)
                                                     : std::next(it);
    for (auto it = pending_quote_area_refreshes_.begin();
         it != pending_quote_area_refreshes_.end();)
        it = it->first != active_account_key_ ? pending_quote_area_refreshes_.erase(it)
                                              : std::next(it);
    for (auto it = pending_quote_area_refresh_attempts_.begin();
         it != pending_quote_area_refresh_attempts_.end();)
        it = it->first.first != active_account_key_ ? pending_quote_area_refresh_attempts_.erase(it)
                                                    : std::next(it);
    startup_summary_counts_.clear();
    startup_summary_checked_.clear();
    startup_summary_announced_ = false;

    Json& account_block = block();
    const auto loaded = load_timeline_order(account_block, active_account_record());
    timeline_order_ = loaded.order;
    current_area_ = saved_selected_timeline(account_block, timeline_order_).timeline;
    if (account_block.contains("dynamic_timelines") &&
        !account_block["dynamic_timelines"].is_object())
        account_block["dynamic_timelines"] = Json::object();
    (void)dynamic_timelines(account_block);
    temporary_timeline_configs_.clear();
    apply_timeline_order(timeline_order_, current_area_);
    restore_dynamic_timeline_entries();
    refresh_accounts_list();
    update_window_title();
    (void)shell::report_save(this, settings_->save());
    SetStatusText("Account selected: " + account_label(account));
    if (posts_) posts_->Clear();
    load_current_area(false);
    preload_timer_ = services_.scheduler->make_timer([this] { preload_core_timelines(); });
    if (preload_timer_) preload_timer_->start(shell::Milliseconds(500));
}

void MainFrame::on_account_changed() {
    if (!accounts_list_) return;
    const int index = accounts_list_->GetSelection();
    if (index >= 0 && size_t(index) < accounts_.size()) switch_account(index);
}

void MainFrame::select_account_by_number(int index) {
    if (index >= 0 && size_t(index) < accounts_.size()) switch_account(index);
}

}  // namespace quilmo::social
