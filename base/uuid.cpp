/*
 * Draws a random UUID through libuuid and returns its text form.
 */
#include "base/uuid.h"

#include <uuid/uuid.h>

namespace quilmo::base {

std::string random_uuid() {
    uuid_t raw;
    uuid_generate_random(raw);
    // 36 characters and the closing null.
    char text[37];
    uuid_unparse_lower(raw, text);
    return text;
}

}  // namespace quilmo::base
