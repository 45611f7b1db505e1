// QuilmoSocial's record of the shell.
#pragma once

#include "shell/variant.h"

namespace quilmo::social {

const shell::ShellVariant& quilmo_social_variant();

}  // namespace quilmo::social
