// The cloud services' answers as the cloud tools read them: an OpenAI reply's
// output text, an AssemblyAI transcript (with and without speakers) or its
// error, and a recognition service's result with its summary and page. The
// body is parsed as the clients do; the first byte picks the answer.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "cloudtools/assemblyai_client.h"
#include "cloudtools/file_questions_client.h"
#include "cloudtools/quilmo_music_recognition/recognition_client.h"

namespace {

using nlohmann::ordered_json;

void read_one(unsigned choice, const ordered_json& answer) {
    switch (choice) {
        case 0:
            (void)quilmo::cloudtools::file_questions::extract_output_text(answer);
            break;
        case 1:
            (void)quilmo::cloudtools::format_transcript(answer, true);
            (void)quilmo::cloudtools::format_transcript(answer, false);
            (void)quilmo::cloudtools::extract_error_message(answer, "The service failed.");
            break;
        default:
            (void)quilmo::cloudtools::music::extract_uuid(answer);
            (void)quilmo::cloudtools::music::result_summary(answer);
            (void)quilmo::cloudtools::music::results_html(answer);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0] % 3;
    try {
        const ordered_json answer =
            quilmo::base::parse_json({reinterpret_cast<const char*>(data) + 1, size - 1});
        read_one(choice, answer);
    } catch (const std::exception&) {
    }
    return 0;
}
