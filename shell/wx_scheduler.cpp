#include "shell/wx_scheduler.h"

#include <unistd.h>

#include <wx/app.h>
#include <wx/timer.h>

namespace quilmo::shell {

namespace {

class WxOneShot : public OneShotTimer, private wxTimer {
  public:
    explicit WxOneShot(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~WxOneShot() override { wxTimer::Stop(); }
    void start(Milliseconds delay) override {
        wxTimer::StartOnce(static_cast<int>(std::max<Milliseconds::rep>(delay.count(), 1)));
    }
    void stop() override { wxTimer::Stop(); }
    bool is_running() const override { return wxTimer::IsRunning(); }

  private:
    void Notify() override { fn_(); }
    std::function<void()> fn_;
};

// Deletes itself once it has fired; deleting a timer inside its own Notify is
// not safe, so the deletion is posted.
class FireOnce : public wxTimer {
  public:
    explicit FireOnce(std::function<void()> fn) : fn_(std::move(fn)) {}
    void Notify() override {
        auto fn = std::move(fn_);
        if (wxTheApp) wxTheApp->CallAfter([this] { delete this; });
        if (fn) fn();
    }

  private:
    std::function<void()> fn_;
};

}  // namespace

std::unique_ptr<OneShotTimer> WxScheduler::make_timer(std::function<void()> fn) {
    if (!wxTheApp) return nullptr;
    return std::make_unique<WxOneShot>(std::move(fn));
}

void WxScheduler::post(std::function<void()> fn) {
    if (!wxTheApp) {
        // No loop to hand it to: the UI thread runs it now (a command-line run); a
        // worker's post is UI work while the exit destroys what it would touch.
        if (::gettid() == ::getpid()) fn();
        return;
    }
    wxTheApp->CallAfter(std::move(fn));
}

void WxScheduler::call_later(Milliseconds delay, std::function<void()> fn) {
    if (!wxTheApp) return;
    auto* timer = new FireOnce(std::move(fn));
    timer->StartOnce(static_cast<int>(std::max<Milliseconds::rep>(delay.count(), 1)));
}

WxScheduler& ui_scheduler() {
    static WxScheduler scheduler;
    return scheduler;
}

}  // namespace quilmo::shell
