// The Yes/No question before anything is deleted or replaced.
#pragma once

#include <string>

#include "shell/variant.h"

class wxWindow;

namespace quilmo::shell {

/// A modal question box, Yes being the default button; true only for Yes.
/// An empty title gives the variant's ("Confirm").
bool confirm_destructive_action(const std::string& message, const std::string& title,
                                wxWindow* parent, const ConfirmationVariant& v);

}  // namespace quilmo::shell
