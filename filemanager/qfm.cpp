// qfm: the command word other programs start the file manager by ("qfm <folder>"):
// QuilmoFileManager beside it, with the same arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <quilmo/platform/paths.h>

int main(int argc, char** argv) {
    const std::string program =
        (quilmo::platform::executable_path().parent_path() / "QuilmoFileManager").string();
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::perror(program.c_str());
    return 127;
}
