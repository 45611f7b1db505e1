#include "notes/notes_tree_view.h"

#include <algorithm>

#include <quilmo/platform/list_rows.h>
#include <quilmo/platform/tree_rows.h>

#include "shell/form_builder.h"

namespace quilmo::notes {

struct NotesTreeRow {
    std::string label;
    std::string id;
    bool container = false;
    NotesTreeRow* parent = nullptr;
    int place = 0;  // among the parent's children
    std::vector<std::unique_ptr<NotesTreeRow>> children;
};

namespace {

using Row = NotesTreeRow;

Row* row_of(const wxDataViewItem& item) { return static_cast<Row*>(item.GetID()); }

}  // namespace

// The rows know their places, so that the toolkit walks a category of 150,000 notes
// a row at a time instead of searching it at every row.
class NotesTreeModel : public wxDataViewModel, public platform::TreeRowPlaces {
  public:
    Row root;
    // The rows of the last refill, kept whole (the control may still walk them as
    // it lets go of them) until the next.
    Row retired;

    ~NotesTreeModel() override { platform::forget_row_places(this); }

    void* next_sibling(void* id) const override {
        const Row* row = static_cast<const Row*>(id);
        const auto& siblings = row->parent->children;
        const auto next = static_cast<size_t>(row->place) + 1;
        return next < siblings.size() ? siblings[next].get() : nullptr;
    }
    void* parent_of(void* id) const override {
        Row* parent = static_cast<const Row*>(id)->parent;
        return parent == &root || parent == &retired ? nullptr : parent;
    }
    int place_of(void* id) const override { return static_cast<const Row*>(id)->place; }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const override {
        value = item.IsOk() ? shell::wx(row_of(item)->label) : wxString();
    }
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override {
        if (!item.IsOk()) return wxDataViewItem();
        Row* parent = row_of(item)->parent;
        return parent == &root ? wxDataViewItem() : wxDataViewItem(parent);
    }
    bool IsContainer(const wxDataViewItem& item) const override {
        return !item.IsOk() || row_of(item)->container;
    }
    bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
    unsigned int GetChildren(const wxDataViewItem& item,
                             wxDataViewItemArray& children) const override {
        const Row& row = item.IsOk() ? *row_of(item) : root;
        for (const auto& child : row.children) children.Add(wxDataViewItem(child.get()));
        return static_cast<unsigned int>(row.children.size());
    }
    const Row& row(const wxDataViewItem& item) const { return item.IsOk() ? *row_of(item) : root; }
    Row& row(const wxDataViewItem& item) { return item.IsOk() ? *row_of(item) : root; }
};

NotesTreeView::NotesTreeView(wxWindow* parent, wxSize size)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, size, wxDV_MULTIPLE | wxDV_NO_HEADER),
      model_(new NotesTreeModel) {
    AssociateModel(model_);
    model_->DecRef();
    platform::walk_rows_by_places(this, model_);
    // A fixed width and rows of one height let the toolkit take every row's height
    // from one, instead of measuring each of them.
    AppendTextColumn("Notes", 0, wxDATAVIEW_CELL_INERT, 240, wxALIGN_LEFT);
    platform::use_uniform_list_rows(this);
}

NotesTreeView::~NotesTreeView() = default;

wxDataViewItem NotesTreeView::add_row(const wxDataViewItem& parent, const std::string& label,
                                      const std::string& id, bool container,
                                      const wxDataViewItem& previous) {
    Row& holder = model_->row(parent);
    auto row = std::make_unique<Row>();
    row->label = label;
    row->id = id;
    row->container = container;
    row->parent = &holder;
    Row* added = row.get();
    size_t at = holder.children.size();
    if (previous.IsOk() && row_of(previous)->parent == &holder)
        at = static_cast<size_t>(row_of(previous)->place) + 1;
    holder.children.insert(holder.children.begin() + static_cast<std::ptrdiff_t>(at),
                           std::move(row));
    for (size_t i = at; i < holder.children.size(); ++i)
        holder.children[i]->place = static_cast<int>(i);
    if (!refilling_) model_->ItemAdded(parent, wxDataViewItem(added));
    return wxDataViewItem(added);
}

void NotesTreeView::clear_rows() {
    // The control may still hold a row from before (a scroll it does when idle): that
    // row is forgotten there, and the rows stay alive until the next refill.
    // An empty tree has nothing to forget, and GTK complains of a scroll in it.
    if (!model_->root.children.empty()) EnsureVisible(wxDataViewItem());
    model_->retired.children = std::move(model_->root.children);
    model_->root.children.clear();
    for (auto& row : model_->retired.children) row->parent = &model_->retired;
    model_->Cleared();
}

void NotesTreeView::begin_refill() {
    clear_rows();
    expand_after_refill_.clear();
    refilling_ = true;
}

void NotesTreeView::end_refill() {
    refilling_ = false;
    model_->Cleared();
    for (const wxDataViewItem& item : expand_after_refill_) Expand(item);
    expand_after_refill_.clear();
}

void NotesTreeView::expand(const wxDataViewItem& item) {
    if (refilling_)
        expand_after_refill_.push_back(item);
    else
        Expand(item);
}

wxDataViewItem NotesTreeView::parent_row(const wxDataViewItem& item) const {
    return model_->GetParent(item);
}

std::vector<wxDataViewItem> NotesTreeView::selected_rows() const {
    wxDataViewItemArray items;
    GetSelections(items);
    return std::vector<wxDataViewItem>(items.begin(), items.end());
}

std::string NotesTreeView::row_text(const wxDataViewItem& item) const {
    return item.IsOk() ? model_->row(item).label : std::string();
}

std::string NotesTreeView::row_id(const wxDataViewItem& item) const {
    return item.IsOk() ? model_->row(item).id : std::string();
}

bool NotesTreeView::is_container(const wxDataViewItem& item) const {
    return model_->IsContainer(item);
}

int NotesTreeView::child_count(const wxDataViewItem& parent) const {
    return static_cast<int>(model_->row(parent).children.size());
}

wxDataViewItem NotesTreeView::nth_child(const wxDataViewItem& parent, int index) const {
    const Row& row = model_->row(parent);
    if (index < 0 || static_cast<size_t>(index) >= row.children.size()) return wxDataViewItem();
    return wxDataViewItem(row.children[static_cast<size_t>(index)].get());
}

}  // namespace quilmo::notes
