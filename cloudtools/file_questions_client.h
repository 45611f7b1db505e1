// FileQuestions' link to the OpenAI API: one document uploaded and made ready for
// questions (a file-search index for most documents, a code-interpreter container
// for spreadsheets), one question at a time answered in plain text, and what was
// made on the service deleted again. Runs on the window's worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::cloudtools::file_questions {

using Json = nlohmann::ordered_json;

inline constexpr const char* QUESTION_MODEL = "gpt-5.2";
inline constexpr std::uint64_t MAX_FILE_BYTES = 52428800;
inline constexpr const char* CANCELLED_MESSAGE = "Operation cancelled.";
inline constexpr int REQUEST_TIMEOUT_SECONDS = 180;

/// Whether the extension (any case) is one the window takes.
bool is_supported_document(const std::filesystem::path& file);

struct UploadedDocument {
    std::string file_id;
    std::string file_name;
    std::string mode;  // "code_interpreter" or "file_search"
    std::string vector_store_id;
    std::string batch_status;
};

/// A failure of a request; what() is the text to show.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// What the service said when it refused (400 or above).
struct RequestRefused : RequestError {
    using RequestError::RequestError;
};

/// The multipart body's two framing pieces around the file's bytes. The file name
/// is sent as it is, but for `"`, CR and LF, which would break the header.
struct MultipartFrame {
    std::string boundary;
    std::string preamble;
    std::string closing;
};
MultipartFrame multipart_frame(const std::string& boundary, const std::string& file_name);

class OpenAIClient {
  public:
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using Status = std::function<void(const std::string& message)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    /// `base_url` empty: the service's address.
    explicit OpenAIClient(std::string key, std::string base_url = "");

    Json json_request(const std::string& method, const std::string& path,
                      const Json* payload = nullptr);
    std::string upload_file(const std::filesystem::path& file, const Progress& progress = {},
                            const std::atomic<bool>* cancel = nullptr);
    /// Uploads and prepares; anything it made is deleted again when it then fails
    /// or is cancelled.
    UploadedDocument prepare_document(const std::filesystem::path& file,
                                      const std::atomic<bool>* cancel = nullptr,
                                      const Progress& progress = {}, const Status& status = {});
    std::string ask_question(const UploadedDocument& document, const std::string& question);
    void cleanup_document(const UploadedDocument& document);

    /// Tests: the boundary, the clock and the waits of the batch polling.
    void set_boundary(std::string boundary) { boundary_ = std::move(boundary); }
    void set_clock(Clock clock, Sleep sleep) {
        clock_ = std::move(clock);
        sleep_ = std::move(sleep);
    }

  private:
    std::string key_;
    std::string base_url_;
    std::string boundary_;
    Clock clock_;
    Sleep sleep_;
};

std::string extract_output_text(const Json& reply);
std::string strip_markdown_for_display(const std::string& text);

}  // namespace quilmo::cloudtools::file_questions
