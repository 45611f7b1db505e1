// INI text in the desktop-entry dialect and the older programs' one.
#include <cstdint>
#include <string_view>

#include "base/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& dialect :
         {quilmo::base::ini_key_file_dialect(), quilmo::base::ini_legacy_dialect()}) {
        try {
            (void)quilmo::base::parse_ini(text, dialect);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
