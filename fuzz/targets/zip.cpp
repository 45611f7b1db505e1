// A ZIP archive from outside: its listing and every member under small caps.
#include <cstdint>

#include "base/zip_reader.h"
#include "fuzz/targets/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quilmo::fuzz::MemoryFile file(data, size);
    try {
        quilmo::base::ZipReader zip(
            file.path(),
            {.max_members = 200, .max_member_bytes = 1 << 20, .max_total_bytes = 4 << 20});
        for (size_t i = 0; i < zip.names().size(); ++i) {
            try {
                (void)zip.read(i);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
