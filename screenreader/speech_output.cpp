/*
 * Hands speech to speech-dispatcher without making the caller wait. speak and stop only put a Job
 * on a queue guarded by mutex_; one background thread takes the jobs in order, connects when
 * needed and makes the blocking library calls outside the lock. The connection fields belong to
 * that thread alone and so need no lock.
 */
#include "screenreader/speech_output.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <libspeechd.h>

namespace quilmo::screenreader {
namespace {

struct Job {
    enum Kind { SPEAK, STOP } kind;
    std::string text;
    bool interrupt;
};

class SpeechDispatcherOutput final : public SpeechOutput {
  public:
    SpeechDispatcherOutput() {
        // Default member initialisers have run by now, so the thread finds a ready object, even
        // though the fields are declared further down.
        std::thread([this] { run(); }).detach();
    }

    void speak(const std::string& text, bool interrupt) override {
        push({Job::SPEAK, text, interrupt});
    }
    void stop() override { push({Job::STOP, "", true}); }

  private:
    // A backlog beyond this is speech nobody is waiting for any more.
    static constexpr size_t MAX_QUEUED = 200;
    static constexpr auto RETRY_AFTER = std::chrono::seconds(10);

    void push(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (job.interrupt) queue_.clear();
            // With 200 jobs waiting the oldest makes room, so the queue never grows past 200.
            if (queue_.size() >= MAX_QUEUED) queue_.pop_front();
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    bool connected() {
        if (connection_) return true;
        auto now = std::chrono::steady_clock::now();
        // tried_ lets the first attempt through; after that, attempts are at least ten seconds
        // apart.
        if (tried_ && now - last_try_ < RETRY_AFTER) return false;
        tried_ = true;
        last_try_ = now;
        char* error = nullptr;
        connection_ = spd_open2("jfw.exe", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        std::free(error);
        return connection_ != nullptr;
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // The job is dropped, not put back, so old speech does not pile up while the daemon is
            // away.
            if (!connected()) continue;
            bool failed = false;
            // Cancelling comes before speaking, or it would silence the new text as well.
            if (job.interrupt || job.kind == Job::STOP) failed |= spd_cancel(connection_) != 0;
            if (job.kind == Job::SPEAK && !job.text.empty())
                failed |= spd_say(connection_, SPD_TEXT, job.text.c_str()) < 0;
            if (failed) {  // the daemon went away: reconnect on a later request
                spd_close(connection_);
                connection_ = nullptr;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    SPDConnection* connection_ = nullptr;
    bool tried_ = false;
    std::chrono::steady_clock::time_point last_try_;
};

}  // namespace

SpeechOutput& speech_dispatcher_output() {
    static auto* output = new SpeechDispatcherOutput();  // never destroyed, see header
    return *output;
}

}  // namespace quilmo::screenreader
