// Runs base/tests/python_formats.py once over a batch of requests.
#pragma once

#include <nlohmann/json.hpp>

namespace quilmo::base::testing {

nlohmann::json python_reference(const nlohmann::json& requests);

}  // namespace quilmo::base::testing
