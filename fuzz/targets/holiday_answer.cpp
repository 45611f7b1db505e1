// The holiday service's answer body.
#include <cstdint>
#include <string_view>

#include "diary/holidays.h"

// Parses the whole input, even an empty one, with fixed arguments; a standard exception counts as
// an ordinary refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        (void)quilmo::diary::parse_holiday_answer(body, "GB", {true, true, true});
    } catch (const std::exception&) {
    }
    return 0;
}
