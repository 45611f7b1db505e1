// QuilmoFileManager: drives, folders, zip archives and portable devices in one list.
#include <wx/app.h>

#include "filemanager/app.h"
#include "filemanager/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({filemanager::quilmo_file_manager_variant(), argc, argv},
                              filemanager::open_main_window);
}
