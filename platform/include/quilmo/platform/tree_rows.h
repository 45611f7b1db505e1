#pragma once
// platform_ui: a tree control's rows walked in constant time a row. wx's GTK data
// view finds a row's place among its siblings by searching them, so the toolkit's
// walk over a category of N rows (opening it, letting go of it) costs N * N: a model
// whose rows know their own place answers those questions itself.

class wxDataViewCtrl;

namespace quilmo::platform {

/// The rows of a data view's model as the model holds them; a row is its item's id.
/// The toolkit asks only between the model's changes told to the control, so the
/// model answers from its own rows.
class TreeRowPlaces {
  public:
    virtual ~TreeRowPlaces() = default;
    /// The row after `row` under the same parent; nullptr after the last.
    virtual void* next_sibling(void* row) const = 0;
    /// The row holding `row`; nullptr at the top level.
    virtual void* parent_of(void* row) const = 0;
    /// `row`'s place among its parent's rows, from 0.
    virtual int place_of(void* row) const = 0;
};

/// From now on the toolkit walks `tree`'s rows through `places`, its model. Set after
/// the model is associated; the control lets go of its rows as it is destroyed, so the
/// model forgets its places only as it goes itself.
void walk_rows_by_places(wxDataViewCtrl* tree, const TreeRowPlaces* places);
void forget_row_places(const TreeRowPlaces* places);

}  // namespace quilmo::platform
