// Copies its standard input as a password manager does: the text beside the
// form that marks it secret. Exit code 0 when the write reported success.
#include <iostream>
#include <iterator>
#include <string>

#include <quilmo/platform/clipboard.h>

int main() {
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    return quilmo::platform::set_clipboard_data_persistent(
               {{"UTF8_STRING", text},
                {"text/plain;charset=utf-8", text},
                {"x-kde-passwordManagerHint", "secret"}})
               ? 0
               : 1;
}
