// The JSON reader in both byte-order-mark modes, and the writer over what it read:
// a clear error is the only other way out.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto bom : {quilmo::base::BomPolicy::Skip, quilmo::base::BomPolicy::Reject}) {
        try {
            const auto value = quilmo::base::parse_json(text, bom);
            (void)quilmo::base::to_python_json(value);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
