// How a long list is laid out.
#pragma once

class wxWindow;

namespace quilmo::platform {

/// Rows of one height, so that a long list is not measured row by row: the
/// toolkit lays out only the rows it shows. Set before the rows come.
void use_uniform_list_rows(wxWindow* list);

}  // namespace quilmo::platform
