// Writes its standard input to the clipboard with the persistent write and exits:
// exit code 0 when the write reported success.
#include <quilmo/platform/clipboard.h>

#include <iostream>
#include <iterator>
#include <string>

int main() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return quilmo::platform::set_clipboard_text_persistent(text) ? 0 : 1;
}
