// QuilmoTexts' line of the conformance suite: the resident window over a data
// file with a snippet, and the help window.
#include <nlohmann/json.hpp>

#include "shell/tests/conformance.h"
#include "texts/data_store.h"
#include "texts/services.h"
#include "texts/texts_dialogs.h"
#include "texts/texts_host.h"
#include "texts/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

texts::TextsHost* host(ConformanceRun& run) { return run.main_as<texts::TextsHost>(); }

const shell::testing::ConformanceLine& texts_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoTexts",
        .record = &texts::quilmo_texts_variant(),
        .fixture =
            [](const std::filesystem::path& folder) {
                texts::QuilmoText signature;
                signature.id = "sig";
                signature.name = "Signature";
                signature.text = "Kind regards";
                signature.abbreviation = "sig";
                texts::AppSettings settings;
                settings.legacy_quilmotexts_import_attempted = true;
                std::filesystem::create_directories(folder);
                std::ofstream(folder / texts::DATA_FILE_NAME, std::ios::binary)
                    << texts::data_file_text({signature}, {}, settings);
            },
        .open_main =
            [](ConformanceRun& run) {
                auto& store = run.make<texts::DataStore>(run.data_folder / texts::DATA_FILE_NAME);
                auto& speaker = run.make<texts::StatusSpeaker>();
                // The keyboard stays the desktop's: the suite types into these windows.
                auto* main = new texts::TextsHost(store, speaker, "QuilmoTexts", false);
                main->Show();
                main->tell_load_notice();
                return main;
            },
        .windows = {{"Help",
                     [](ConformanceRun& run) {
                         texts::show_context_help(host(run), std::string("QuilmoTexts help."));
                     }}},
        .data_files = {texts::DATA_FILE_NAME},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoTexts, texts_line());
