// PictureMaker: a picture made from a written description through the OpenAI API,
// described back in words, shown as a small preview and saved under the file name
// chosen before asking. Each request runs on a worker thread; its result carries
// its own name and prompt, and one superseded by a newer request is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/image.h>

#include <nlohmann/json.hpp>

#include "cloudtools/cloud_tool_frame.h"
#include "shell/background_task.h"

class wxChoice;
class wxStaticBitmap;

namespace quilmo::cloudtools {

inline constexpr const char* PICTURE_MAKER_TITLE = "Picture Maker";
inline constexpr const char* PICTURE_MAKER_SETTINGS_FILE =
    R"(C:\QuilmoData\QuilmoApps\PictureMaker\picture_maker_settings.json)";

namespace picture_maker {

inline constexpr const char* IMAGE_MODEL = "gpt-5";
inline constexpr const char* VISION_MODEL = "gpt-4.1-mini";
inline constexpr int REQUEST_TIMEOUT_SECONDS = 300;
// The largest picture the service makes, 1536 x 1024 with no compression, in Base64.
inline constexpr std::size_t PICTURE_ANSWER_LIMIT = std::size_t(24) << 20;

struct SizeOption {
    const char* label;
    const char* value;
};
extern const std::vector<SizeOption> SIZE_OPTIONS;

/// A file name without extension: runs of the characters no file name may hold
/// become one underscore, outer spaces and dots go, nothing left is "generated-image".
std::string sanitise_file_name(const std::string& text);

/// The most pixels a picture may declare: one that declares more is never decoded
/// (a few hundred KB of PNG can unpack to gigabytes).
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 25'000'000;
inline constexpr int PREVIEW_SIDE = 360;

/// The width and height a PNG, JPEG, GIF or BMP declares in its header; nothing for
/// other bytes or a header that is cut short.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declared_size(const std::string& bytes);

/// The picture decoded once and scaled to the preview's size, for a worker thread.
/// Throws a sentence for bytes that are no picture, or that declare too many pixels
/// (before anything is decoded).
wxImage preview_image(const std::string& bytes);

class OpenAIClient {
  public:
    explicit OpenAIClient(std::string key, std::string base_url = "");
    /// `max_bytes`: the largest answer taken (a picture's answer carries the picture).
    nlohmann::ordered_json json_request(const nlohmann::ordered_json& payload,
                                        std::size_t max_bytes);
    /// (picture bytes, revised prompt); throws with "No image was returned." or the service's
    /// words.
    std::pair<std::string, std::string> generate_image(const std::string& prompt,
                                                       const std::string& size);
    std::string describe_image(const std::string& picture, const std::string& prompt);

  private:
    std::string key_;
    std::string base_url_;
};

}  // namespace picture_maker

class PictureMakerFrame : public CloudToolFrame {
  public:
    PictureMakerFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                      std::string base_url = "");
    ~PictureMakerFrame() override;

    void on_create();
    void on_cancel() override;
    void on_save_image();
    void on_copy_description();
    void on_clear();
    std::string get_context_help_text() const;
    void on_image_ready(const std::string& file_name, const std::string& prompt,
                        const std::string& picture, const std::string& description,
                        const wxImage& preview);
    void report_error(const std::string& message);
    std::string current_size_value() const;

    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* description_field() const { return prompt_; }
    wxChoice* size_list() const { return size_; }
    wxButton* create_button() const { return create_; }
    wxButton* save_button() const { return save_; }
    wxButton* copy_button() const { return copy_; }
    wxTextCtrl* result_field() const { return result_; }
    wxStaticText* result_name() const { return result_name_; }
    wxStaticBitmap* preview() const { return preview_; }
    const std::string& picture() const { return picture_; }
    void set_access_ini(std::filesystem::path path) { access_ini_ = std::move(path); }

  private:
    void build();
    void set_window_title(const std::string& stage);
    void set_completion_focus();
    void on_close_window(wxCloseEvent& event);

    std::string base_url_;
    std::filesystem::path access_ini_;
    std::string access_key_;
    std::string picture_;
    std::string file_name_;
    std::string prompt_text_;
    std::string description_;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* prompt_ = nullptr;
    wxChoice* size_ = nullptr;
    wxButton* create_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* exit_ = nullptr;
    wxStaticText* result_name_ = nullptr;
    wxTextCtrl* result_ = nullptr;
    wxStaticBitmap* preview_ = nullptr;
    wxButton* save_ = nullptr;
    wxButton* copy_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    shell::BackgroundTask image_task_{scheduler_, shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::cloudtools
