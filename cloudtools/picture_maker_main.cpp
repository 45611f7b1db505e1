// PictureMaker: a picture from a written description, described back in words.
#include "cloudtools/variants.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({cloudtools::picture_maker_variant(), argc, argv},
                              cloudtools::open_picture_maker);
}
