// Runs word/engine/tests/python_reference.py once over a batch of requests.
#pragma once

#include <nlohmann/json.hpp>

namespace quilmo::word::testing {

/// One answer per request {"op": ..., "arg": ...}, in order.
nlohmann::json python_reference(const nlohmann::ordered_json& requests);

}  // namespace quilmo::word::testing
