// A Braille ASCII file read back into print through liblouis (every table pair
// tried, the best kept) and as Unicode cells.
#include <cstdint>
#include <string_view>

#include "fuzz/targets/data_folder.h"
#include "word/engine/braille_translation.h"

namespace {

const quilmo::fuzz::DataFolder& folder() {
    static const quilmo::fuzz::DataFolder f;
    return f;
}

}  // namespace

// liblouis compiles each table pair on its first use, seconds in all: done once
// here, so no input is charged for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto file = folder().root() / "warm.brf";
    quilmo::fuzz::DataFolder::plant(file, ",! QUICK BR[N FOX\n");
    try {
        (void)quilmo::word::read_braille_ascii_document(file, "print");
    } catch (const std::exception&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = folder().root() / "book.brf";
    quilmo::fuzz::DataFolder::plant(file, {reinterpret_cast<const char*>(data), size});
    for (const char* mode : {"print", "cells"}) {
        try {
            (void)quilmo::word::read_braille_ascii_document(file, mode);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
