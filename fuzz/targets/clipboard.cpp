// What another program leaves on the clipboard: a file list (GNOME's copied-files
// form or a URI list) read into paths, and text read as QuilmoCuts reads a
// target from it. The bytes are served as the clipboard's content through the
// clipboard area's own seam; the first byte picks the form.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cuts/cut_item.h"
#include "quilmo/platform/clipboard.h"

namespace {

namespace platform = quilmo::platform;

class Served : public platform::ClipboardBackend {
  public:
    std::string target;
    std::string bytes;
    std::optional<std::string> get_text() override { return bytes; }
    bool set_text(const std::string&) override { return false; }
    bool set_text_persistent(const std::string&) override { return false; }
    std::optional<std::string> get_data(const std::string& wanted) override {
        if (wanted == target) return bytes;
        return std::nullopt;
    }
    std::vector<std::string> get_targets() override { return {target}; }
};

std::shared_ptr<Served> served() {
    static const auto area = [] {
        auto made = std::make_shared<Served>();
        platform::set_clipboard_for_testing(made);
        return made;
    }();
    return area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto area = served();
    const unsigned choice = data[0] % 3;
    area->bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (choice == 2) {
            area->target = "UTF8_STRING";
            if (const auto text = platform::get_clipboard_text())
                (void)quilmo::cuts::target_from_clipboard_text(*text);
        } else {
            area->target = choice == 0 ? "x-special/gnome-copied-files" : "text/uri-list";
            (void)platform::get_clipboard_files();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
