// Random identifiers.
#pragma once

#include <string>

namespace quilmo::base {

/// A random version-4 UUID in its 36-character lower-case text form.
std::string random_uuid();

}  // namespace quilmo::base
