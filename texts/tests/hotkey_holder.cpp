// Another client's hold on a global hotkey: grabs the combination named by its
// argument ("alt+shift+2"), says "held" on its standard output and keeps the
// grab until its standard input closes. Exit code 1 when the grab failed.
#include <iostream>
#include <iterator>
#include <string>

#include <quilmo/platform/hotkeys.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (!quilmo::platform::register_hotkey(1, argv[1], [](int) {})) return 1;
    std::cout << "held" << std::endl;
    std::string rest((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return 0;
}
