// The prompts of a test: every box and chooser is recorded instead of shown and
// answered by the test's functions (by default: No, Cancel, nothing chosen). In use
// from construction to destruction; the prompts in use before come back after.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/prompts.h"

namespace quilmo::shell::testing {

class RecordingPrompts : public Prompts {
  public:
    RecordingPrompts() : before_(set_prompts_for_testing(this)) {}
    ~RecordingPrompts() override { set_prompts_for_testing(before_); }
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    /// Message boxes shown: (text, title), and their kinds in the same order.
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<MessageKind> shown_kinds;
    std::vector<wxWindow*> shown_parents;
    std::vector<MessageOptions> shown_options;
    /// Questions asked: (message, title), and the questions themselves.
    std::vector<std::pair<std::string, std::string>> asked;
    std::vector<Question> questions;
    /// What the choosers were asked.
    std::vector<FileRequest> open_requests, save_requests;
    std::vector<std::pair<std::string, std::string>> folder_requests;  // (message, start)
    std::vector<std::vector<std::string>> choice_requests;

    std::function<Answer(const Question&)> answer = [](const Question&) { return Answer::No; };
    std::function<std::optional<std::vector<std::string>>(const FileRequest&)> open_files =
        [](const FileRequest&) { return std::nullopt; };
    std::function<std::optional<std::string>(const FileRequest&)> save_file =
        [](const FileRequest&) { return std::nullopt; };
    /// The filter a save chooser answers with (0: the first).
    int save_filter_index = 0;
    std::function<std::optional<std::string>(const std::string& message, const std::string& start)>
        folder = [](const std::string&, const std::string&) { return std::nullopt; };
    std::function<std::optional<int>(const std::string& message,
                                     const std::vector<std::string>& items)>
        one = [](const std::string&, const std::vector<std::string>&) { return std::nullopt; };

    /// Text entry boxes asked: (message, title); answered by `text` (nothing: Cancel).
    std::vector<std::pair<std::string, std::string>> text_requests;
    std::function<std::optional<std::string>(const std::string& message)> text =
        [](const std::string&) { return std::nullopt; };

    /// Also told of every message box, as it is recorded.
    std::function<void(MessageKind, const std::string& text, const std::string& title)> on_message;

    /// Every Yes/No question answered Yes (true) or No (false).
    void answer_all(bool yes) {
        answer = [yes](const Question&) { return yes ? Answer::Yes : Answer::No; };
    }

    void message(wxWindow* parent, MessageKind kind, const std::string& text,
                 const std::string& title, const MessageOptions& options) override {
        shown.emplace_back(text, title);
        shown_kinds.push_back(kind);
        shown_parents.push_back(parent);
        shown_options.push_back(options);
        if (on_message) on_message(kind, text, title);
    }
    Answer ask(wxWindow*, const Question& q) override {
        asked.emplace_back(q.message, q.title);
        questions.push_back(q);
        return answer(q);
    }
    std::optional<std::vector<std::string>> choose_open_files(wxWindow*,
                                                              const FileRequest& r) override {
        open_requests.push_back(r);
        return open_files(r);
    }
    std::optional<std::string> choose_save_file(wxWindow*, const FileRequest& r) override {
        save_requests.push_back(r);
        return save_file(r);
    }
    std::optional<SaveChoice> choose_save_file_with_filter(wxWindow* parent,
                                                           const FileRequest& r) override {
        auto path = choose_save_file(parent, r);
        if (!path) return std::nullopt;
        return SaveChoice{*path, save_filter_index};
    }
    std::optional<std::string> ask_text(wxWindow*, const std::string& message,
                                        const std::string& title, const std::string&) override {
        text_requests.emplace_back(message, title);
        return text(message);
    }
    std::optional<std::string> choose_folder(wxWindow*, const std::string& message,
                                             const std::string& start) override {
        folder_requests.emplace_back(message, start);
        return folder(message, start);
    }
    std::optional<int> choose_one(wxWindow*, const std::string& message, const std::string&,
                                  const std::vector<std::string>& items) override {
        choice_requests.push_back(items);
        return one(message, items);
    }

  private:
    Prompts* before_;
};

}  // namespace quilmo::shell::testing
