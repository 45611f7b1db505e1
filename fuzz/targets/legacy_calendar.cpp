// Entry lines of the older diary's calendar.ini, one per line as the import reads them.
#include <cstdint>
#include <string_view>

#include "diary/legacy_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        try {
            (void)quilmo::diary::parse_legacy_calendar_entry(line, 2026, 3, "20260301T120000");
        } catch (const std::exception&) {
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
