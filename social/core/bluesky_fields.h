// The readers of Bluesky's answers that the client's files share, and the
// refusal of what the network does not offer.
#pragma once

#include <string>
#include <vector>

#include "social/core/network_client.h"

namespace quilmo::social::bluesky_fields {

/// A member as text: a string as it is, another value as JSON, none as empty.
std::string text_of(const Json& object, const char* key);
/// A member that is a record; an empty record otherwise.
const Json& member(const Json& object, const char* key);
/// The records in a member that is a list.
std::vector<Json> objects_in(const Json& object, const char* key);
std::string without_trailing_slashes(std::string text);
UnsupportedOperationError refused(const char* message);

}  // namespace quilmo::social::bluesky_fields
