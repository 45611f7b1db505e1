// Clipboard area while the wx application runs: our own GTK main loop serves what
// we own, so reads and writes go through wxClipboard.
#include <quilmo/platform/clipboard.h>

#include "platform/linux/clipboard_internal.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace quilmo::platform {
namespace {

// Reads and plain writes go through the toolkit's global clipboard object, which each call opens
// first and closes again before returning; a failed open comes back as nullopt or false.
// Persistent and watched writes bypass that object and hand the text to the keeper process.
// use_wx_clipboard installs one shared instance as the backend that the public clipboard functions
// then call.
class WxClipboard final : public ClipboardBackend {
  public:
    std::optional<std::string> get_text() override {
        if (!wxTheClipboard || !wxTheClipboard->Open()) return std::nullopt;
        // Stays nullopt when no text is offered or the transfer fails, so a caller can tell that
        // from an empty text.
        std::optional<std::string> result;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) result = std::string(data.GetText().utf8_str());
        }
        wxTheClipboard->Close();
        return result;
    }

    bool set_text(const std::string& text) override {
        if (!wxTheClipboard || !wxTheClipboard->Open()) return false;
        // SetData takes ownership of the new data object, so it must not be deleted or kept here.
        bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
        return ok;
    }

    std::optional<std::string> get_data(const std::string& target) override {
        if (!wxTheClipboard || !wxTheClipboard->Open()) return std::nullopt;
        std::optional<std::string> result;
        const wxDataFormat format(wxString::FromUTF8(target));
        if (wxTheClipboard->IsSupported(format)) {
            wxCustomDataObject data(format);
            if (wxTheClipboard->GetData(data))
                result = std::string(static_cast<const char*>(data.GetData()), data.GetSize());
        }
        wxTheClipboard->Close();
        return result;
    }

    bool set_text_persistent(const std::string& text) override {
        return clipboard_detail::run_keeper(text);
    }
    std::unique_ptr<ClipboardFetchWatch> set_text_watched(const std::string& text) override {
        return clipboard_detail::run_keeper_watched(text);
    }
};

}  // namespace

void use_wx_clipboard() { clipboard_detail::install(std::make_shared<WxClipboard>()); }

}  // namespace quilmo::platform
