// Formats and display lines of a multi-line wxTextCtrl, read from its GtkTextView.
#include <quilmo/platform/text_view.h>

#include <wx/gdicmn.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace quilmo::platform {
namespace {

GtkTextView* view_of(wxTextCtrl* control) {
    if (!control || !control->IsMultiLine()) return nullptr;
    GtkWidget* widget = control->GetHandle();
    if (GTK_IS_TEXT_VIEW(widget)) return GTK_TEXT_VIEW(widget);
    if (GTK_IS_BIN(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child && GTK_IS_TEXT_VIEW(child)) return GTK_TEXT_VIEW(child);
    }
    return nullptr;
}

bool iter_at(GtkTextView* view, long position, GtkTextIter& iter) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    if (position < 0 || position > gtk_text_buffer_get_char_count(buffer)) return false;
    gtk_text_buffer_get_iter_at_offset(buffer, &iter, static_cast<gint>(position));
    return true;
}

// The start of every display line in order; wraps are found by the view's layout.
bool display_line_iter(GtkTextView* view, long line, GtkTextIter& iter) {
    if (line < 0) return false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    gtk_text_buffer_get_start_iter(buffer, &iter);
    for (long at = 0; at < line; ++at) {
        if (!gtk_text_view_forward_display_line(view, &iter)) return false;
        // Past the end of the last line: there is no line there.
        if (gtk_text_iter_is_end(&iter) && !gtk_text_iter_starts_line(&iter)) return false;
    }
    return true;
}

constexpr const char* INDENT_TAG_PREFIX = "QUILMOINDENT ";

int indent_value_at(const GtkTextIter& iter) {
    int value = 0;
    GSList* tags = gtk_text_iter_get_tags(&iter);
    for (GSList* item = tags; item; item = item->next) {
        gchar* name = nullptr;
        g_object_get(item->data, "name", &name, nullptr);
        if (name && g_str_has_prefix(name, INDENT_TAG_PREFIX))
            value = std::atoi(name + std::strlen(INDENT_TAG_PREFIX));
        g_free(name);
    }
    g_slist_free(tags);
    return value;
}

void remove_indent_tag(GtkTextTag* tag, gpointer data) {
    gchar* name = nullptr;
    g_object_get(tag, "name", &name, nullptr);
    if (name && g_str_has_prefix(name, INDENT_TAG_PREFIX)) {
        auto* range = static_cast<std::pair<GtkTextIter, GtkTextIter>*>(data);
        gtk_text_buffer_remove_tag(gtk_text_iter_get_buffer(&range->first), tag, &range->first,
                                   &range->second);
    }
    g_free(name);
}

}  // namespace

void text_view_set_left_indent(wxTextCtrl* control, long start, long end, int value, int pixels) {
    GtkTextView* view = view_of(control);
    std::pair<GtkTextIter, GtkTextIter> range;
    if (!view || !iter_at(view, std::min(start, end), range.first) ||
        !iter_at(view, std::max(start, end), range.second))
        return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    gtk_text_iter_set_line_offset(&range.first, 0);
    if (!gtk_text_iter_ends_line(&range.second)) gtk_text_iter_forward_to_line_end(&range.second);
    // The paragraph's break belongs to it, so text typed at its end keeps the indent.
    if (!gtk_text_iter_is_end(&range.second)) gtk_text_iter_forward_char(&range.second);
    gtk_text_tag_table_foreach(gtk_text_buffer_get_tag_table(buffer), remove_indent_tag, &range);
    if (value <= 0 && pixels <= 0) return;
    const std::string name = INDENT_TAG_PREFIX + std::to_string(value);
    GtkTextTag* tag =
        gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name.c_str());
    if (!tag)
        tag = gtk_text_buffer_create_tag(buffer, name.c_str(), "left-margin", std::max(pixels, 0),
                                         nullptr);
    gtk_text_buffer_apply_tag(buffer, tag, &range.first, &range.second);
}

bool text_view_style_at(wxTextCtrl* control, long position, TextViewStyle& style) {
    GtkTextView* view = view_of(control);
    GtkTextIter iter;
    if (!view || !iter_at(view, position, iter)) return false;
    GtkTextAttributes* attributes = gtk_text_view_get_default_attributes(view);
    gtk_text_iter_get_attributes(&iter, attributes);
    style = {};
    if (const PangoFontDescription* font = attributes->font) {
        const PangoWeight weight = pango_font_description_get_weight(font);
        style.bold = weight >= PANGO_WEIGHT_SEMIBOLD;
        const PangoStyle slant = pango_font_description_get_style(font);
        style.italic = slant == PANGO_STYLE_ITALIC || slant == PANGO_STYLE_OBLIQUE;
        if (const char* family = pango_font_description_get_family(font)) style.face = family;
        const gint size = pango_font_description_get_size(font);
        if (size > 0) {
            style.size = static_cast<double>(size) / PANGO_SCALE;
            if (pango_font_description_get_size_is_absolute(font))
                style.size = style.size * 72.0 / text_view_pixels_per_inch();
        }
    }
    style.underline = attributes->appearance.underline != PANGO_UNDERLINE_NONE;
    // wx puts a left indent into the margin (and a sub-indent into the first line's indent).
    style.left_margin_pixels = attributes->left_margin + std::min(attributes->indent, 0);
    switch (attributes->justification) {
        case GTK_JUSTIFY_RIGHT:
            style.alignment = TextViewAlignment::right;
            break;
        case GTK_JUSTIFY_CENTER:
            style.alignment = TextViewAlignment::centre;
            break;
        case GTK_JUSTIFY_FILL:
            style.alignment = TextViewAlignment::justified;
            break;
        default:
            style.alignment = TextViewAlignment::left;
            break;
    }
    gtk_text_attributes_unref(attributes);
    style.left_indent_value = indent_value_at(iter);
    return true;
}

long text_view_next_style_change(wxTextCtrl* control, long position, long end) {
    GtkTextView* view = view_of(control);
    GtkTextIter iter;
    if (!view || position >= end || !iter_at(view, position, iter)) return end;
    if (!gtk_text_iter_forward_to_tag_toggle(&iter, nullptr)) return end;
    const long next = gtk_text_iter_get_offset(&iter);
    return next > end ? end : next;
}

int text_view_display_line_count(wxTextCtrl* control) {
    GtkTextView* view = view_of(control);
    if (!view) return 1;
    GtkTextIter iter;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    gtk_text_buffer_get_start_iter(buffer, &iter);
    int count = 1;
    while (gtk_text_view_forward_display_line(view, &iter)) {
        if (gtk_text_iter_is_end(&iter) && !gtk_text_iter_starts_line(&iter)) break;
        ++count;
    }
    return count;
}

long text_view_display_line_start(wxTextCtrl* control, long line) {
    GtkTextView* view = view_of(control);
    GtkTextIter iter;
    if (!view || !display_line_iter(view, line, iter)) return -1;
    return gtk_text_iter_get_offset(&iter);
}

long text_view_display_line_end(wxTextCtrl* control, long line) {
    GtkTextView* view = view_of(control);
    GtkTextIter start;
    if (!view || !display_line_iter(view, line, start)) return -1;
    const long first = gtk_text_iter_get_offset(&start);
    GtkTextIter end = start;
    if (!gtk_text_iter_ends_line(&end)) gtk_text_view_forward_display_line_end(view, &end);
    long last = gtk_text_iter_get_offset(&end);
    // An end that reached the next line's start stops one before it.
    GtkTextIter next = start;
    if (gtk_text_view_forward_display_line(view, &next) &&
        !(gtk_text_iter_is_end(&next) && !gtk_text_iter_starts_line(&next))) {
        const long next_start = gtk_text_iter_get_offset(&next);
        if (last >= next_start) last = std::max(first, next_start - 1);
    }
    return std::max(first, last);
}

long text_view_display_line_of(wxTextCtrl* control, long position) {
    GtkTextView* view = view_of(control);
    GtkTextIter target;
    if (!view) return 0;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    if (!iter_at(view, position, target)) gtk_text_buffer_get_end_iter(buffer, &target);
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(buffer, &iter);
    long line = 0;
    for (;;) {
        GtkTextIter next = iter;
        if (!gtk_text_view_forward_display_line(view, &next)) break;
        if (gtk_text_iter_compare(&next, &target) > 0) break;
        if (gtk_text_iter_is_end(&next) && !gtk_text_iter_starts_line(&next)) break;
        iter = next;
        ++line;
    }
    return line;
}

double text_view_pixels_per_inch() {
    const wxSize ppi = wxGetDisplayPPI();
    return ppi.x > 0 ? ppi.x : 96.0;
}

namespace {

using EditCall = std::function<void(const TextViewEdit&)>;

long insert_cursor(GtkTextBuffer* buffer) {
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    return gtk_text_iter_get_offset(&cursor);
}

// Both run before the buffer's own handler, which makes the change.
void on_insert_text(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length,
                    gpointer data) {
    TextViewEdit edit;
    edit.position = gtk_text_iter_get_offset(location);
    edit.inserted.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    edit.cursor = insert_cursor(buffer);
    (*static_cast<EditCall*>(data))(edit);
}

void on_delete_range(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data) {
    TextViewEdit edit;
    edit.position = std::min(gtk_text_iter_get_offset(start), gtk_text_iter_get_offset(end));
    gchar* removed = gtk_text_buffer_get_text(buffer, start, end, TRUE);
    edit.removed = removed ? removed : "";
    g_free(removed);
    edit.cursor = insert_cursor(buffer);
    (*static_cast<EditCall*>(data))(edit);
}

void drop_edit_call(gpointer data, GClosure*) { delete static_cast<EditCall*>(data); }

}  // namespace

bool text_view_watch_edits(wxTextCtrl* control, std::function<void(const TextViewEdit&)> on_edit) {
    GtkTextView* view = view_of(control);
    if (!view || !on_edit) return false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    // Each connection owns its copy, freed with the buffer.
    g_signal_connect_data(buffer, "insert-text", G_CALLBACK(on_insert_text), new EditCall(on_edit),
                          drop_edit_call, GConnectFlags(0));
    g_signal_connect_data(buffer, "delete-range", G_CALLBACK(on_delete_range),
                          new EditCall(std::move(on_edit)), drop_edit_call, GConnectFlags(0));
    return true;
}

}  // namespace quilmo::platform
