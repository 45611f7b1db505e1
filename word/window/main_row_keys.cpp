#include "word/window/main_row_keys.h"

#include <wx/event.h>

namespace quilmo::word {

namespace {

// The X server's key numbers of the main row: 1 to 9, then 0, then minus.
constexpr unsigned FIRST_DIGIT_KEY = 10;
constexpr unsigned ZERO_KEY = 19;
constexpr unsigned MINUS_KEY = 20;

}  // namespace

std::optional<int> main_row_digit(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code >= '0' && code <= '9') return code - '0';
    const unsigned key = event.GetRawKeyFlags();
    if (key >= FIRST_DIGIT_KEY && key < ZERO_KEY)
        return static_cast<int>(key - FIRST_DIGIT_KEY + 1);
    if (key == ZERO_KEY) return 0;
    return std::nullopt;
}

bool is_main_row_minus(const wxKeyEvent& event) {
    return event.GetKeyCode() == '-' || event.GetRawKeyFlags() == MINUS_KEY;
}

}  // namespace quilmo::word
