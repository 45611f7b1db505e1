/*
 * Drives a window that turns a written description into a picture through the OpenAI API, has the
 * picture described in words, and lets the user save the one and copy the other. A click on Create
 * image checks the input on the UI thread and starts a worker, which runs two HTTP requests
 * through OpenAIClient, checks and decodes the picture between them, and posts the outcome back.
 * The posted callback fills the controls and picture_, which then decides what Save and the
 * context help do. The picture's declared size must be read before it is decoded, and delayed
 * calls into the window must test alive_ first.
 */
#include "cloudtools/picture_maker_desktop.h"

#include <thread>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "cloudtools/quilmo_context_help.h"
#include "cloudtools/variants.h"
#include "shell/clipboard.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/service_addresses.h"
#include "shell/speech.h"

namespace quilmo::cloudtools {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using shell::wx;

namespace picture_maker {

// The position in this list is also the position in the size list on screen, so build() and
// current_size_value() both index it directly. "auto" has to stay first, because an unknown saved
// size falls back to index 0.
const std::vector<SizeOption> SIZE_OPTIONS = {{"Automatic", "auto"},
                                              {"Square 1024 x 1024", "1024x1024"},
                                              {"Portrait 1024 x 1536", "1024x1536"},
                                              {"Landscape 1536 x 1024", "1536x1024"}};

namespace {

// A string is returned bare, because dump() would wrap it in quotation marks. Null becomes empty
// text, and other values become their JSON form, so the number 5 gives "5".
std::string as_text(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// Lets the reply readers probe JSON of unknown shape without exceptions: a value that is no
// object, a missing key and a null all come back as empty text, so callers need just one test.
std::string member_text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it == object.end() ? std::string() : as_text(*it);
}

// Eight bytes with no zero among them, so building the string from a literal keeps them all.
// describe_image and declared_size both compare against it.
const std::string PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

}  // namespace

// The in_run flag folds neighbouring forbidden characters into one underscore, while any other
// character, even a space, ends the run. So a<>b becomes a_b, but a< >b becomes a_ _b.
std::string sanitise_file_name(const std::string& text) {
    const std::string trimmed = base::python_strip(text);
    std::string out;
    bool in_run = false;
    for (char c : trimmed) {
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            if (!in_run) out += '_';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    const auto first = out.find_first_not_of(" .");
    if (first == std::string::npos) return "generated-image";
    out = out.substr(first, out.find_last_not_of(" .") - first + 1);
    return out.empty() ? "generated-image" : out;
}

// An empty base_url selects the configured service address. json_request appends a path that
// begins with a slash, so a base_url passed in should not end with one.
OpenAIClient::OpenAIClient(std::string key, std::string base_url)
    : key_(std::move(key)),
      base_url_(base_url.empty() ? shell::service_url(shell::OPENAI_API) : std::move(base_url)) {}

// Sends one blocking POST and turns transport errors, error statuses and unreadable answers alike
// into std::runtime_error with a readable sentence, which the worker can pass straight to
// report_error. It can take minutes, so it belongs on a worker thread.
Json OpenAIClient::json_request(const Json& payload, std::size_t max_bytes) {
    base::HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + "/v1/responses";
    request.headers = {{"Authorization", "Bearer " + key_}, {"Content-Type", "application/json"}};
    // The replace handler swaps invalid UTF-8 for the replacement character; with the default
    // handler, dump() would throw on such text. The -1 asks for compact output.
    request.body = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.connect_timeout_s = REQUEST_TIMEOUT_SECONDS;
    request.timeout_s = REQUEST_TIMEOUT_SECONDS;
    request.max_bytes = max_bytes;
    request.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        throw std::runtime_error(error.what());
    }
    // Checked before parsing, so that a refusal is reported by its own text or status and not as
    // an unreadable answer.
    if (response.status >= 400)
        throw std::runtime_error(
            base::http_error_text(response, "HTTP Error " + std::to_string(response.status)));
    try {
        return base::parse_json(response.body);
    } catch (const std::exception&) {
        throw std::runtime_error(base::http_unreadable_text(response, "OpenAI"));
    }
}

// Asks for the picture as a tool call, then scans the reply's output items for it. The bytes
// returned are Base64-decoded but not yet known to be a picture; preview_image settles that.
std::pair<std::string, std::string> OpenAIClient::generate_image(const std::string& prompt,
                                                                 const std::string& size) {
    Json tool = Json::object();
    tool["type"] = "image_generation";
    tool["action"] = "generate";
    tool["quality"] = "medium";
    tool["background"] = "auto";
    // An empty size leaves the field out altogether, while "auto" from the size list is sent as it
    // stands.
    if (!size.empty()) tool["size"] = size;
    Json payload = Json::object();
    payload["model"] = IMAGE_MODEL;
    payload["input"] = prompt;
    payload["tools"] = Json::array({tool});
    // Names the image tool as the required one, so the model may not answer with text alone.
    payload["tool_choice"] = {{"type", "image_generation"}};
    // The picture travels inside the JSON as Base64, which adds a third, hence a limit of its own.
    // At four bytes a pixel, 1536 x 1024 is 6,291,456 bytes, or 8,388,608 in Base64, against a
    // limit of 25,165,824.
    const Json reply = json_request(payload, PICTURE_ANSWER_LIMIT);
    if (reply.is_object() && reply.contains("output") && reply["output"].is_array())
        for (const Json& item : reply["output"])
            if (member_text(item, "type") == "image_generation_call") {
                const std::string result = member_text(item, "result");
                // The first image call decides the outcome. If its result is empty or does not
                // decode, the loop ends and the throw below reports that no image came.
                if (result.empty()) break;
                const auto bytes = base::decode_base64_lenient(result, true);
                if (!bytes || bytes->empty()) break;
                return {*bytes, member_text(item, "revised_prompt")};
            }
    throw std::runtime_error("No image was returned.");
}

// Sends the picture back inline as a data URL together with the user's request. It returns empty
// text when the reply holds no words, and throws only when the request itself fails.
std::string OpenAIClient::describe_image(const std::string& picture, const std::string& prompt) {
    // rfind with position 0 tests only the start of the string, so this is a prefix check. Bytes
    // without the PNG signature are labelled JPEG.
    const std::string type = picture.rfind(PNG_SIGNATURE, 0) == 0 ? "image/png" : "image/jpeg";
    Json payload = Json::object();
    payload["model"] = VISION_MODEL;
    // The nested braces build an array with one message object, whose content is an array of two
    // parts, the text and the image. The JSON library infers objects from lists of key and value
    // pairs, so one brace more or less changes the shape sent.
    payload["input"] = {
        {{"role", "user"},
         {"content",
          {{{"type", "input_text"},
            {"text",
             "Describe this generated image for a blind user in plain text. Then say briefly "
             "whether it seems "
             "to match this request: " +
                 prompt}},
           {{"type", "input_image"},
            {"image_url", "data:" + type + ";base64," + base::encode_base64(picture)}}}}}};
    const Json reply = json_request(payload, base::HTTP_JSON_LIMIT);
    // A ready-made output_text at the top level wins. Otherwise the text parts are gathered from
    // each output item's content and joined with blank lines.
    if (const std::string text = base::trim(member_text(reply, "output_text")); !text.empty())
        return text;
    std::vector<std::string> pieces;
    if (reply.is_object() && reply.contains("output") && reply["output"].is_array())
        for (const Json& item : reply["output"])
            if (item.is_object() && item.contains("content") && item["content"].is_array())
                for (const Json& part : item["content"])
                    if (member_text(part, "type") == "output_text")
                        if (const std::string t = member_text(part, "text"); !t.empty())
                            pieces.push_back(base::trim(t));
    return base::trim(base::join(pieces, "\n\n"));
}

namespace {

// Reads up to four bytes, most significant first: 04 00 gives 4 * 256 + 0 = 1024. The caller must
// have checked that they lie within the string. The cast to unsigned char keeps bytes from 0x80 up
// from being sign-extended into the upper bits.
std::uint32_t big_endian(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The same from the last byte down, so 40 01 gives 0x0140 = 320. The caller's length check is
// needed here too.
std::uint32_t little_endian(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The frame size of the first start-of-frame segment before the scan.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_size(const std::string& b) {
    // Starts after the two-byte start-of-image marker, which declared_size has already verified.
    // Each turn needs four bytes, the marker and the segment length, so a file cut off there ends
    // the loop with no size.
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(b[i + 1]);
        if (marker == 0xFF) {
            ++i;  // fill byte
            continue;
        }
        // These markers stand alone, with no length field behind them, so only their two bytes are
        // skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // At the end of the image or the start of the scan data there is no frame header left to
        // find, and what follows a scan header is compressed data, not segments.
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const std::uint32_t length = big_endian(b, i + 2, 2);
        // Start-of-frame markers fill C0 to CF except for C4, C8 and CC, which mark Huffman
        // tables, a reserved extension and arithmetic coding settings. Reading one of those as a
        // frame would give a meaningless size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The height sits at offsets 5 and 6 and the width at 7 and 8, so nine bytes must be
            // present. The file stores height first, and the pair is returned width first.
            if (i + 9 > b.size()) return std::nullopt;
            return std::make_pair(big_endian(b, i + 7, 2), big_endian(b, i + 5, 2));
        }
        // The length counts its own two bytes but not the marker's, so a segment at 2 with length
        // 16 leads to the next marker at 20. Even a length of 0 moves on by two, so the loop
        // always ends.
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

// Recognises the format by its leading bytes and reads the size from fixed offsets, or by walking
// the segments for JPEG. Each branch checks the length first, so the reads stay inside the string.
// The numbers are only what the header claims, and zero is passed on as it is.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declared_size(const std::string& b) {
    // The signature takes 8 bytes, the chunk length 4 and the name IHDR 4, so the width starts at
    // 16 and the height at 20, which makes 24 bytes the least that will do.
    if (b.size() >= 24 && b.compare(0, 8, PNG_SIGNATURE) == 0 && b.compare(12, 4, "IHDR") == 0)
        return std::make_pair(big_endian(b, 16, 4), big_endian(b, 20, 4));
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8)
        return jpeg_size(b);
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return std::make_pair(little_endian(b, 6, 2), little_endian(b, 8, 2));
    if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
        // A BMP height is signed, and a negative one means the rows run from the top down, so its
        // absolute value is taken. The 64-bit negation matters for -2147483648, whose positive
        // value does not fit in 32 signed bits.
        const auto height = static_cast<std::int32_t>(little_endian(b, 22, 4));
        return std::make_pair(
            little_endian(b, 18, 4),
            static_cast<std::uint32_t>(height < 0 ? -std::int64_t(height) : height));
    }
    return std::nullopt;
}

// Refuses in order: bytes with no readable size, too many declared pixels, then data that fails to
// decode. Only the last step unpacks anything, so the pixel limit has to come before it.
wxImage preview_image(const std::string& bytes) {
    const auto size = declared_size(bytes);
    if (!size || size->first == 0 || size->second == 0)
        throw std::runtime_error("The service's answer was not a picture.");
    // Multiplied in 64 bits because 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
    // The largest size on offer, 1536 x 1024, is 1,572,864 pixels and far below it.
    if (std::uint64_t(size->first) * size->second > MAX_PICTURE_PIXELS)
        throw std::runtime_error("The picture the service sent is too large to show: it declares " +
                                 std::to_string(size->first) + " by " +
                                 std::to_string(size->second) + " pixels.");
    // The stream reads from the string's own memory without copying it, so bytes must outlive the
    // decoding, as it does here.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    // Silences wxWidgets' own log messages until the function returns; a failed decode is reported
    // by the exception alone.
    wxLogNull quiet;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
        throw std::runtime_error("The service's answer was not a picture.");
    // Both sides become PREVIEW_SIDE whatever the proportions. Only the preview is scaled; the
    // caller keeps the original bytes for saving.
    return image.Scale(PREVIEW_SIDE, PREVIEW_SIDE, wxIMAGE_QUALITY_HIGH);
}

}  // namespace picture_maker

PictureMakerFrame::PictureMakerFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                                     std::string base_url)
    : CloudToolFrame(PICTURE_MAKER_TITLE, platform::map_windows_path(PICTURE_MAKER_SETTINGS_FILE),
                     speaker, scheduler),
      base_url_(std::move(base_url)) {
    // The handlers are installed here, on the UI thread, before any worker decodes.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    // Has to come before the lines that use the controls, since name_ is null until build() has
    // made it.
    build();
    SetSize(FromDIP(wxSize(900, 760)));
    SetMinSize(FromDIP(wxSize(820, 680)));
    Centre();
    shell::give_first_focus(name_);
    set_window_title("Ready");
    tell_settings_notice();
}

// Delayed calls hold a weak_ptr to this flag. Clearing it stops a call that can still lock the
// pointer, and once the member is gone the lock itself fails.
PictureMakerFrame::~PictureMakerFrame() { *alive_ = false; }

// Creates the controls in the order they are shown, then attaches help texts and handlers. The
// help calls need the controls to exist, so they come after them.
void PictureMakerFrame::build() {
    auto form = open_form(PICTURE_MAKER_TITLE,
                          "Enter the file name you want, describe the image in detail, and "
                          "optionally choose a size. After the image is created, review the "
                          "description and save the image.",
                          820)
                    .form;
    name_ =
        form.text("Image file &name", settings_.value("last_file_name", ""), 0, "Image file name");
    prompt_ = form.multiline("Image &description", "", 80);
    std::vector<std::string> labels;
    for (const auto& o : picture_maker::SIZE_OPTIONS) labels.emplace_back(o.label);
    // A saved size that matches no option leaves the selection at 0, Automatic. A saved
    // "1024x1536" selects index 2.
    int selection = 0;
    const std::string last_size = settings_.value("last_size", "auto");
    for (std::size_t i = 0; i < picture_maker::SIZE_OPTIONS.size(); ++i)
        if (last_size == picture_maker::SIZE_OPTIONS[i].value) selection = static_cast<int>(i);
    size_ = form.choice("Optional image &size", labels, selection, "Optional image size");
    add_status_line(form, false);
    const auto buttons = form.buttons({{wxID_ANY, "&Create image", "Create image"},
                                       {wxID_CANCEL, "&Cancel", "Cancel"},
                                       {wxID_ANY, "C&lear", "Clear"},
                                       {wxID_EXIT, "E&xit", "Exit"}},
                                      shell::ButtonRow::Left);
    // The indexes follow the order of the list passed to form.buttons, so a button added or moved
    // there must be matched here.
    create_ = buttons[0];
    cancel_ = buttons[1];
    clear_ = buttons[2];
    exit_ = buttons[3];
    form.label("Generated image");
    result_name_ = form.note("No image generated.", 820);
    platform::set_accessible_name(result_name_, "Generated image");
    result_ = form.multiline("Image description", "", 120, wxTE_READONLY | wxTE_RICH2, 1);
    platform::set_accessible_name(result_, "Image description result");
    // Read by that name, not by the label above it.
    platform::label_by_own_text(result_);
    form.label("Image preview");
    // Created with a bitmap of the preview's size so that the control starts out 360 x 360, then
    // emptied until there is a picture to show.
    preview_ = new wxStaticBitmap(form.panel(), wxID_ANY, wxBitmap(360, 360));
    form.add(preview_, "Image preview");
    preview_->SetBitmap(wxNullBitmap);
    const auto row = form.buttons({{wxID_ANY, "S&ave image...", "Save image"},
                                   {wxID_ANY, "Cop&y description", "Copy description"}},
                                  shell::ButtonRow::Left);
    save_ = row[0];
    copy_ = row[1];
    cancel_->Disable();
    // Save and Copy are left out of this list because they depend on whether there is a result,
    // not on whether a request is running. on_create, on_image_ready and on_clear switch them by
    // hand.
    idle_only_ = {create_, clear_, exit_, name_, prompt_, size_};
    save_->Disable();
    copy_->Disable();
    create_->SetDefault();

    form.help(name_,
              "This is the image file name field. Type the name you want to use when saving the "
              "generated image. The "
              "app adds the PNG file extension when you save.");
    form.help(prompt_,
              "This is the image description field. Type a detailed description of the image you "
              "want ChatGPT to "
              "create. Use normal text editing commands here. When the description is ready, move "
              "to Create image "
              "and press Enter or Space.");
    form.help(size_,
              "This is the optional image size list. Use Up Arrow and Down Arrow to choose a "
              "preset size, or leave it "
              "on Automatic if you are unsure.");
    form.help(create_,
              "This is the Create image button. Press Enter or Space to send the description to "
              "ChatGPT and create "
              "the image. The app then returns a description of the generated image and lets you "
              "save the picture.");
    form.help(result_,
              "This is the read only description of the generated image. Use Arrow keys to review "
              "the text. Standard "
              "selection commands such as Shift with Arrow keys and Control+A are available if you "
              "want to select "
              "text. Use Control+C or the Copy description button to copy it. Use Save image to "
              "save the generated "
              "PNG file.");
    form.help(save_,
              "This is the Save image button. Press Enter or Space to save the generated image as "
              "a PNG file using "
              "the file name you entered earlier.");
    form.help(copy_,
              "This is the Copy description button. Press Enter or Space to copy the returned "
              "image description to "
              "the clipboard.");
    form.help(cancel_,
              "This is the Cancel button. Press Enter or Space to stop waiting for the current "
              "image request.");
    form.help(clear_,
              "This is the Clear button. Press Enter or Space to clear the current image details "
              "and return to a "
              "ready state.");
    form.help(exit_, "This is the Exit button. Press Enter or Space to close Picture Maker.");
    form.help(status_,
              "This area reports short status messages while the image is being created and when "
              "the result is "
              "ready.");
    form.finish([this] { return get_context_help_text(); }, cloud_help_variant());

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { on_char_hook(e); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { on_close_window(e); });
    create_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create(); });
    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_clear(); });
    exit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_exit(); });
    save_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save_image(); });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_copy_description(); });
}

// Chooses by picture_, so the results text appears only while a finished picture is held. Starting
// a new request or clearing the window brings the general text back.
std::string PictureMakerFrame::get_context_help_text() const {
    if (!picture_.empty())
        return "You are in the image results area. Review the returned image description in the "
               "read only text field "
               "with Arrow keys. Save image stores the generated PNG file, and Copy description "
               "copies the returned "
               "description text.";
    return "This is the main Picture Maker window. Type the file name you want, type a detailed "
           "description of the "
           "image, and optionally choose a size. Then move to Create image and press Enter or "
           "Space. When the result "
           "is ready, review the description and save the image. Ctrl+Alt+Z opens this Quilmo Help "
           "window, and you "
           "can review the help text with Arrow keys.";
}

std::string PictureMakerFrame::current_size_value() const {
    const int i = size_->GetSelection();
    // With nothing selected, wxChoice returns -1, which is answered with "auto" before the cast to
    // an unsigned index.
    if (i < 0 || i >= static_cast<int>(picture_maker::SIZE_OPTIONS.size())) return "auto";
    return picture_maker::SIZE_OPTIONS[static_cast<std::size_t>(i)].value;
}

void PictureMakerFrame::set_window_title(const std::string& stage) {
    SetTitle(wx(std::string(PICTURE_MAKER_TITLE) + " - " + stage));
}

// Checks the key and the description before it changes anything, so a refusal leaves the previous
// picture and its text in place. After that it clears the old result, shows the busy state, stores
// the settings and starts the worker.
void PictureMakerFrame::on_create() {
    if (!create_->IsEnabled()) return;
    try {
        access_key_ = load_api_key(access_ini_);
    } catch (const std::exception& error) {
        return report_error(error.what());
    }
    // The cleaned name is used for the request, the settings and the save dialog alike. It is
    // never empty, so a blank field needs no error of its own.
    const std::string file_name =
        picture_maker::sanitise_file_name(name_->GetValue().utf8_string());
    const std::string prompt = base::python_strip(prompt_->GetValue().utf8_string());
    if (prompt.empty()) {
        report_error("Type a description for the image.");
        prompt_->SetFocus();
        return;
    }
    file_name_ = file_name;
    prompt_text_ = prompt;
    // The old result goes at once, so that a request that fails later cannot leave an earlier
    // picture to be saved under the new name.
    picture_.clear();
    description_.clear();
    result_->Clear();
    result_name_->SetLabel("Creating image...");
    preview_->SetBitmap(wxNullBitmap);
    save_->Disable();
    copy_->Disable();
    set_busy_state(true);
    set_status("Status: Creating image...");
    set_window_title("Creating image");
    speak("Picture maker started");
    start_progress_timer("Still in progress");
    // Stored before the answer arrives, so the choices are remembered even if the request fails.
    // The name is kept in its cleaned form: a/b comes back as a_b at the next start.
    settings_["last_file_name"] = file_name;
    settings_["last_size"] = current_size_value();
    save_settings();

    // Starting again drops what an earlier request has not delivered yet.
    image_task_.start([this, key = access_key_, base = base_url_, prompt, file_name,
                       size = current_size_value()](const shell::TaskContext& task) {
        // From here on the code runs on the worker and works from the captured copies alone.
        // Members and controls are touched only inside the posted callbacks.
        try {
            picture_maker::OpenAIClient client(key, base);
            const std::string picture = client.generate_image(prompt, size).first;
            // Decoded here, once, its declared size read first: a proxy's page or a
            // cut-off download is no picture to describe or save.
            auto preview = std::make_shared<wxImage>(picture_maker::preview_image(picture));
            // Stays empty if the second request fails, and on_image_ready then puts a standard
            // sentence in its place.
            std::string description;
            try {
                description = client.describe_image(picture, prompt);
            } catch (const std::exception&) {
                // A failed description still shows the picture.
            }
            // The preview is captured as a shared pointer, so copying the callback copies the
            // pointer and not the wxImage, whose own reference count is not made for use across
            // threads.
            task.post([this, file_name, prompt, picture, description, preview] {
                on_image_ready(file_name, prompt, picture, description, *preview);
            });
        } catch (const std::exception& error) {
            // The message is copied into a string because the exception object is gone by the time
            // the callback runs.
            task.post([this, text = std::string(error.what())] { report_error(text); });
        }
    });
}

// Takes the name and prompt that travelled with the request, so the result is labelled by what was
// asked, even if the fields have been edited since.
void PictureMakerFrame::on_image_ready(const std::string& file_name, const std::string& prompt,
                                       const std::string& picture, const std::string& description,
                                       const wxImage& preview) {
    stop_progress_timer();
    file_name_ = file_name;
    prompt_text_ = prompt;
    picture_ = picture;
    description_ =
        description.empty() ? "No automatic description was returned for this image." : description;
    set_busy_state(false);
    result_name_->SetLabel(wx(file_name_ + ".png"));
    // Enabled before set_completion_focus(), because a disabled button cannot take the keyboard
    // focus.
    save_->Enable();
    result_->SetValue(wx(description_));
    copy_->Enable();
    preview_->SetBitmap(wxBitmap(preview));
    set_status("Status: Image ready.");
    set_window_title("Image ready");
    Layout();
    set_completion_focus();
    // The first announcement is set for 250 ms, after the two focus moves at 50 and 200 ms.
    scheduler_.call_later(std::chrono::milliseconds(250),
                          [this, alive = std::weak_ptr<bool>(alive_)] {
                              // The window may be closed before the timer fires, so the flag is
                              // tested before anything reached through this is used.
                              if (const auto a = alive.lock(); a && *a)
                                  speak("Picture maker finished");
                          });
    scheduler_.call_later(std::chrono::milliseconds(1100),
                          [this, alive = std::weak_ptr<bool>(alive_)] {
                              if (const auto a = alive.lock(); a && *a)
                                  speak("Picture maker finished");
                          });
}

void PictureMakerFrame::set_completion_focus() {
    // Forward into the window first, then onto Save image, twice, as the keyboard would.
    if (wxWindow* focus = wxWindow::FindFocus()) focus->Navigate();
    for (int delay : {50, 200})
        scheduler_.call_later(std::chrono::milliseconds(delay),
                              [this, alive = std::weak_ptr<bool>(alive_)] {
                                  if (const auto a = alive.lock(); a && *a)
                                      save_->SetFocusFromKbd();
                              });
}

void PictureMakerFrame::on_cancel() {
    // The method is public and overrides the base class, so it can be called without a click; with
    // the button disabled it does nothing.
    if (!cancel_->IsEnabled()) return;
    stop_progress_timer();
    set_busy_state(false);
    set_status("Status: Cancelling...");
    set_window_title("Cancelling");
    speak("Cancelling");
    name_->SetFocus();
}

// Serves failed requests as well as local refusals such as an empty description. It leaves
// picture_ alone, so after a failed save the picture can be saved again.
void PictureMakerFrame::report_error(const std::string& message) {
    set_window_title("Error");
    report_failure(message, PICTURE_MAKER_TITLE);
}

void PictureMakerFrame::on_save_image() {
    if (picture_.empty()) return report_error("There is no image to save.");
    shell::FileRequest request;
    request.title = "Save image";
    // Uses the name fixed when the picture was requested, not what the name field holds now.
    request.file_name = file_name_ + ".png";
    request.wildcard = "PNG files (*.png)|*.png|All files (*.*)|*.*";
    const auto chosen = shell::prompts().choose_save_file(this, request);
    // No choice means the dialog was dismissed, which is not an error, so nothing is reported.
    if (!chosen) return;
    const fs::path file(*chosen);
    // Writes the bytes as the service sent them, not the scaled preview.
    const shell::SaveResult saved = shell::write_data_file(file, picture_, shell::unbounded_file());
    if (!saved)
        return report_error("The image could not be saved to " + file.string() + ". " +
                            saved.reason());
    set_status("Status: Image saved.");
    speak("File saved");
}

void PictureMakerFrame::on_copy_description() {
    // Takes the whole text of the result field, whatever is selected, including the standard
    // sentence shown when no description came.
    const std::string text = base::python_strip(result_->GetValue().utf8_string());
    if (text.empty()) return report_error("There is no description to copy.");
    if (!shell::set_unicode_clipboard_text(text, picture_maker_variant().clipboard))
        return report_error("Could not open the clipboard.");
    set_status("Status: Description copied.");
    speak("Description copied");
}

// Drops the result but leaves the typed name, description and size in their controls, so they can
// be changed and sent again. With picture_ empty, saving is refused and the help returns to its
// general text.
void PictureMakerFrame::on_clear() {
    stop_progress_timer();
    picture_.clear();
    description_.clear();
    prompt_text_.clear();
    result_name_->SetLabel("No image generated.");
    result_->Clear();
    preview_->SetBitmap(wxNullBitmap);
    save_->Disable();
    copy_->Disable();
    set_status("Status: Ready.");
    set_window_title("Ready");
    speak("Cleared");
    name_->SetFocus();
}

void PictureMakerFrame::on_close_window(wxCloseEvent& event) {
    stop_progress_timer();
    // Passes the event on to the default handling, which destroys the window; without it the
    // window would stay open.
    event.Skip();
}

}  // namespace quilmo::cloudtools
