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
#include <vector>

namespace quilmo::platform {
namespace {

// The control's handle may be the text view itself or a container around it, such as a scrolled
// window, so both are tried. Null means there is no GtkTextView to work with, and the public
// functions then return their fallback.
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
    // Positions are character offsets, not bytes. The count itself is allowed: it is the place
    // after the last character.
    if (position < 0 || position > gtk_text_buffer_get_char_count(buffer)) return false;
    gtk_text_buffer_get_iter_at_offset(buffer, &iter, static_cast<gint>(position));
    return true;
}

// The tag's name carries the indent value: 36 is stored as "QUILMOINDENT 36" and read back by
// indent_value_at.
constexpr const char* INDENT_TAG_PREFIX = "QUILMOINDENT ";

int indent_value_at(const GtkTextIter& iter) {
    int value = 0;
    // GTK lists tags by ascending priority, so if several indent tags meet, the last one read is
    // the one that wins on screen.
    GSList* tags = gtk_text_iter_get_tags(&iter);
    for (GSList* item = tags; item; item = item->next) {
        gchar* name = nullptr;
        // The name arrives as a copy to be freed; it is null for an unnamed tag.
        g_object_get(item->data, "name", &name, nullptr);
        if (name && g_str_has_prefix(name, INDENT_TAG_PREFIX))
            value = std::atoi(name + std::strlen(INDENT_TAG_PREFIX));
        g_free(name);
    }
    g_slist_free(tags);
    return value;
}

// Called for each tag in the buffer's table; it clears the indent tags from the range and leaves
// other formatting alone. The tags stay in the table for later use.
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
    // Indents belong to whole paragraphs, so the range grows back to the start of its first line
    // and on to the end of its last.
    gtk_text_iter_set_line_offset(&range.first, 0);
    // At a line's end already, moving to the line end would jump to the end of the next line and
    // indent one paragraph too many.
    if (!gtk_text_iter_ends_line(&range.second)) gtk_text_iter_forward_to_line_end(&range.second);
    // The paragraph's break belongs to it, so text typed at its end keeps the indent.
    if (!gtk_text_iter_is_end(&range.second)) gtk_text_iter_forward_char(&range.second);
    // Old indents go first, so a paragraph carries one indent tag at most after this call; with no
    // positive value or width, clearing is the whole job.
    gtk_text_tag_table_foreach(gtk_text_buffer_get_tag_table(buffer), remove_indent_tag, &range);
    if (value <= 0 && pixels <= 0) return;
    const std::string name = INDENT_TAG_PREFIX + std::to_string(value);
    // Tags are shared by value, and the margin is fixed when the tag is created. A later call with
    // the same value gets that margin, whatever its pixels say.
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
    // A fresh set of attributes with the view's defaults, which the tags at the position then
    // override. It is ours to release once the last field has been read.
    GtkTextAttributes* attributes = gtk_text_view_get_default_attributes(view);
    gtk_text_iter_get_attributes(&iter, attributes);
    // Reset only after the position has proved valid; on a false return the caller's style is
    // untouched.
    style = {};
    if (const PangoFontDescription* font = attributes->font) {
        const PangoWeight weight = pango_font_description_get_weight(font);
        style.bold = weight >= PANGO_WEIGHT_SEMIBOLD;
        const PangoStyle slant = pango_font_description_get_style(font);
        style.italic = slant == PANGO_STYLE_ITALIC || slant == PANGO_STYLE_OBLIQUE;
        if (const char* family = pango_font_description_get_family(font)) style.face = family;
        const gint size = pango_font_description_get_size(font);
        if (size > 0) {
            // Pango counts 1024 units to the point, so 12288 is 12 points. An absolute size is in
            // pixels instead: 16 at 96 pixels per inch gives 16 * 72 / 96 = 12 points.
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
    // The margin above is in pixels; this is the caller's own number, taken from the tag's name,
    // or 0 without one.
    style.left_indent_value = indent_value_at(iter);
    return true;
}

long text_view_next_style_change(wxTextCtrl* control, long position, long end) {
    GtkTextView* view = view_of(control);
    GtkTextIter iter;
    if (!view || position >= end || !iter_at(view, position, iter)) return end;
    // The search moves past a toggle at the position itself, so a caller stepping from change to
    // change gets ahead each time. Any tag starting or ending counts, even if the text looks the
    // same.
    if (!gtk_text_iter_forward_to_tag_toggle(&iter, nullptr)) return end;
    const long next = gtk_text_iter_get_offset(&iter);
    return next > end ? end : next;
}

namespace {

// Display lines counted paragraph by paragraph and kept: finding a line from the
// start lays out every paragraph before it, which takes seconds in a long text.
// An edit, a format change or a new width forgets only what it touches; what is
// unknown is counted again on idle, a slice at a time, or when asked for.
struct DisplayLineIndex {
    // Not referenced: the index is stored on the view and dropped with it. The buffer does hold a
    // reference.
    GtkTextView* view = nullptr;
    GtkTextBuffer* buffer = nullptr;
    std::vector<int> counts;        // display lines of each paragraph; -1: not counted
    std::vector<long> prefix;       // prefix[i]: display lines before paragraph i
    std::size_t prefix_valid = 0;   // prefix[0 .. prefix_valid] hold
    std::size_t first_unknown = 0;  // no paragraph before it is uncounted
    // What the lines were counted for: the width, the wrapping and the font.
    int width = -1;
    int wrap = -1;
    guint font = 0;
    // Id of the pending idle source, 0 when there is none; it keeps a second one from being
    // started.
    guint idle = 0;

    // A new width, wrapping or font counts everything again.
    void follow_layout() {
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
        const int mode = gtk_text_view_get_wrap_mode(view);
        const PangoFontDescription* description =
            pango_context_get_font_description(gtk_widget_get_pango_context(GTK_WIDGET(view)));
        const guint hash = description ? pango_font_description_hash(description) : 0;
        // This runs before each answer and each idle slice, so the unchanged case has to be cheap.
        if (allocation.width == width && mode == wrap && hash == font) return;
        width = allocation.width;
        wrap = mode;
        font = hash;
        forget_all();
    }

    void forget(std::size_t paragraph) {
        if (paragraph < counts.size()) counts[paragraph] = -1;
        // Prefixes up to the paragraph itself depend only on earlier ones: after forget(3),
        // prefix[3] still holds and prefix[4] must be summed again.
        prefix_valid = std::min(prefix_valid, paragraph);
        first_unknown = std::min(first_unknown, paragraph);
        schedule();
    }
    void forget_all() {
        counts.assign(static_cast<std::size_t>(gtk_text_buffer_get_line_count(buffer)), -1);
        // One entry more than there are paragraphs: the first is 0 and the last, once reached, is
        // the total.
        prefix.assign(counts.size() + 1, 0);
        prefix_valid = first_unknown = 0;
        schedule();
    }
    // The lines count changed by an edit at `paragraph`: paragraphs after it come or go.
    void reshape(std::size_t paragraph) {
        const auto now = static_cast<std::size_t>(gtk_text_buffer_get_line_count(buffer));
        // Keeps the insert and erase positions below inside the vector.
        paragraph = std::min(paragraph, counts.empty() ? 0 : counts.size() - 1);
        // Counts after the edit move along with their paragraphs. Going from 5 paragraphs to 7 at
        // paragraph 1 puts two unknowns at 2 and 3; going from 5 to 3 there erases 2 and 3.
        if (now > counts.size())
            counts.insert(counts.begin() + static_cast<long>(paragraph) + 1, now - counts.size(),
                          -1);
        else if (now < counts.size())
            counts.erase(counts.begin() + static_cast<long>(paragraph) + 1,
                         counts.begin() + static_cast<long>(paragraph + 1 + counts.size() - now));
        prefix.resize(counts.size() + 1);
        // The edited paragraph's own text changed too, and the sums after it no longer hold.
        forget(paragraph);
    }

    int count_of(std::size_t paragraph) {
        // A reference, so the result is stored as it is worked out.
        int& count = counts[paragraph];
        if (count >= 0) return count;
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_line(buffer, &iter, static_cast<gint>(paragraph));
        // An empty last paragraph has no line of its own: its place ends the line before.
        if (paragraph > 0 && paragraph + 1 == counts.size() && gtk_text_iter_ends_line(&iter)) {
            count = 0;
        } else if (gtk_text_view_get_wrap_mode(view) == GTK_WRAP_NONE) {
            count = 1;
        } else {
            count = 1;
            // Steps to the start of the next display line until it leaves the paragraph or meets
            // the end of the text. A paragraph wrapped into three lines allows two steps, so 1
            // becomes 3.
            while (gtk_text_view_forward_display_line(view, &iter) &&
                   !gtk_text_iter_is_end(&iter) &&
                   gtk_text_iter_get_line(&iter) == static_cast<gint>(paragraph))
                ++count;
        }
        return count;
    }
    // Display lines before `paragraph`, counting what is not yet counted.
    long lines_before(std::size_t paragraph) {
        // Extends the sums from the last one that holds: counts of 2, 1 and 3 give prefixes 0, 2,
        // 3 and 6. Earlier paragraphs are not laid out again.
        for (; prefix_valid < paragraph; ++prefix_valid)
            prefix[prefix_valid + 1] = prefix[prefix_valid] + count_of(prefix_valid);
        return prefix[paragraph];
    }
    // Moves first_unknown over paragraphs that were counted on demand, since count_of does not
    // move it.
    bool counted_before(std::size_t paragraph) {
        while (first_unknown < counts.size() && counts[first_unknown] >= 0) ++first_unknown;
        return first_unknown >= paragraph;
    }
    long total() { return lines_before(counts.size()); }
    // The paragraph that holds display line `line`, or counts.size() beyond the last.
    std::size_t paragraph_of_line(long line) {
        // Counts just far enough for a prefix to pass the line, or to the end of the text.
        while (prefix_valid < counts.size() && prefix[prefix_valid] <= line)
            lines_before(prefix_valid + 1);
        const auto end = prefix.begin() + static_cast<long>(prefix_valid) + 1;
        const auto after = std::upper_bound(prefix.begin(), end, line);
        if (after == end) return counts.size();
        return static_cast<std::size_t>(after - prefix.begin()) - 1;
    }

    void schedule();
};

gboolean count_on_idle(gpointer data) {
    auto* index = static_cast<DisplayLineIndex*>(data);
    // May forget everything; its schedule() sees that idle is still set and adds no second source.
    index->follow_layout();
    // The clock is in microseconds, so a slice lasts about 8 ms and the window stays responsive.
    // The time is checked after a paragraph, so one long paragraph can take more.
    const gint64 end = g_get_monotonic_time() + 8000;
    while (index->first_unknown < index->counts.size()) {
        if (index->counts[index->first_unknown] < 0) {
            index->count_of(index->first_unknown);
            if (g_get_monotonic_time() > end) return G_SOURCE_CONTINUE;
        }
        ++index->first_unknown;
    }
    // Cleared because this source is about to go: schedule() can start another, and drop_index
    // does not remove a dead one.
    index->idle = 0;
    return G_SOURCE_REMOVE;
}

// Starts at most one idle source. It holds a bare pointer to this index, which is why drop_index
// must remove it.
void DisplayLineIndex::schedule() {
    // A view not on the screen has no width to wrap at yet.
    if (!idle && gtk_widget_get_mapped(GTK_WIDGET(view)))
        idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, count_on_idle, this, nullptr);
}

void after_insert(GtkTextBuffer*, GtkTextIter* location, gchar*, gint, gpointer data) {
    auto* index = static_cast<DisplayLineIndex*>(data);
    const auto now = static_cast<std::size_t>(gtk_text_buffer_get_line_count(index->buffer));
    // The index still has the old number of paragraphs, the buffer the new one. The min keeps the
    // unsigned difference from wrapping.
    const std::size_t added = now - std::min(now, index->counts.size());
    // The location now stands after the inserted text.
    const auto last = static_cast<std::size_t>(gtk_text_iter_get_line(location));
    // Back to the paragraph where the insertion began: text with two line breaks pasted into
    // paragraph 1 leaves the location in paragraph 3, and 3 - 2 = 1.
    index->reshape(last >= added ? last - added : 0);
}

void after_delete(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*, gpointer data) {
    // The deletion is done, so the start iterator stands where the text was joined; paragraphs
    // lost after it are erased from the counts.
    static_cast<DisplayLineIndex*>(data)->reshape(
        static_cast<std::size_t>(gtk_text_iter_get_line(start)));
}

// Serves both applying and removing a tag, since a font or a margin can change where lines wrap.
// The number of paragraphs stays the same, so no reshape is needed.
void after_tag(GtkTextBuffer*, GtkTextTag*, GtkTextIter* start, GtkTextIter* end, gpointer data) {
    auto* index = static_cast<DisplayLineIndex*>(data);
    const auto first = static_cast<std::size_t>(gtk_text_iter_get_line(start));
    const auto last = static_cast<std::size_t>(gtk_text_iter_get_line(end));
    for (std::size_t paragraph = first; paragraph <= last && paragraph < index->counts.size();
         ++paragraph)
        index->counts[paragraph] = -1;
    // One call for the lowest paragraph is enough to pull back the sums and schedule the counting.
    index->forget(first);
}

// schedule() does nothing for a view that is not mapped, so work put off until then is started
// here.
void after_map(GtkWidget*, gpointer data) { static_cast<DisplayLineIndex*>(data)->schedule(); }

void drop_index(gpointer data) {
    auto* index = static_cast<DisplayLineIndex*>(data);
    // The idle source and the buffer's handlers hold this pointer, and the buffer may outlive the
    // view, so both are cut off before the delete.
    if (index->idle) g_source_remove(index->idle);
    g_signal_handlers_disconnect_by_data(index->buffer, index);
    g_object_unref(index->buffer);
    delete index;
}

constexpr const char* INDEX_KEY = "quilmo-display-line-index";
// Up to this much text is counted on demand; text_view_display_line_counted reports more as not
// yet counted.
constexpr gint SMALL_UNCOUNTED_CHARACTERS = 50000;

DisplayLineIndex* index_of(wxTextCtrl* control) {
    GtkTextView* view = view_of(control);
    if (!view) return nullptr;
    if (auto* index =
            static_cast<DisplayLineIndex*>(g_object_get_data(G_OBJECT(view), INDEX_KEY))) {
        // Checks the width, wrapping and font before each use, as no signal is connected for their
        // change.
        index->follow_layout();
        return index;
    }
    auto* index = new DisplayLineIndex;
    index->view = view;
    index->buffer = GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(view)));
    // The width starts at -1, so this first call finds a difference and fills the vectors before a
    // handler can use them.
    index->follow_layout();
    // Connected after the default handler, because after_insert and after_delete compare the
    // buffer's new line count with the old one kept here.
    g_signal_connect_after(index->buffer, "insert-text", G_CALLBACK(after_insert), index);
    g_signal_connect_after(index->buffer, "delete-range", G_CALLBACK(after_delete), index);
    g_signal_connect_after(index->buffer, "apply-tag", G_CALLBACK(after_tag), index);
    g_signal_connect_after(index->buffer, "remove-tag", G_CALLBACK(after_tag), index);
    g_signal_connect_after(view, "map", G_CALLBACK(after_map), index);
    // Hands the index to the view, which calls drop_index when it is destroyed.
    g_object_set_data_full(G_OBJECT(view), INDEX_KEY, index, drop_index);
    return index;
}

// The start of display line `skip` of the paragraph (0: the paragraph's start).
GtkTextIter paragraph_line_start(DisplayLineIndex& index, std::size_t paragraph, long skip) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line(index.buffer, &iter, static_cast<gint>(paragraph));
    for (long at = 0; at < skip; ++at) {
        // Tries the step on a copy, so a step out of the paragraph leaves iter at the last line
        // start that was valid.
        GtkTextIter next = iter;
        if (!gtk_text_view_forward_display_line(index.view, &next) || gtk_text_iter_is_end(&next) ||
            gtk_text_iter_get_line(&next) != static_cast<gint>(paragraph))
            break;
        iter = next;
    }
    return iter;
}

// The start of the display line, or false beyond the last.
bool line_start_iter(DisplayLineIndex& index, long line, GtkTextIter& iter) {
    if (line < 0) return false;
    const std::size_t paragraph = index.paragraph_of_line(line);
    if (paragraph >= index.counts.size()) return false;
    iter = paragraph_line_start(index, paragraph, line - index.lines_before(paragraph));
    return true;
}

}  // namespace

int text_view_display_line_count(wxTextCtrl* control) {
    DisplayLineIndex* index = index_of(control);
    if (!index) return 1;
    // Lays out what is still uncounted, which can take a while in a long text. The result is at
    // least 1, as for a control without a text view.
    return static_cast<int>(std::max(1L, index->total()));
}

long text_view_display_line_start(wxTextCtrl* control, long line) {
    DisplayLineIndex* index = index_of(control);
    GtkTextIter iter;
    if (!index || !line_start_iter(*index, line, iter)) return -1;
    return gtk_text_iter_get_offset(&iter);
}

long text_view_display_line_end(wxTextCtrl* control, long line) {
    DisplayLineIndex* index = index_of(control);
    GtkTextIter start;
    if (!index || !line_start_iter(*index, line, start)) return -1;
    GtkTextView* view = index->view;
    const long first = gtk_text_iter_get_offset(&start);
    GtkTextIter end = start;
    if (!gtk_text_iter_ends_line(&end)) gtk_text_view_forward_display_line_end(view, &end);
    long last = gtk_text_iter_get_offset(&end);
    // An end that reached the next line's start stops one before it.
    GtkTextIter next = start;
    // At the end of the text the step may land on the end itself without a new line starting
    // there; that is no next line, and the end found above stands.
    if (gtk_text_view_forward_display_line(view, &next) &&
        !(gtk_text_iter_is_end(&next) && !gtk_text_iter_starts_line(&next))) {
        const long next_start = gtk_text_iter_get_offset(&next);
        // A wrapped line has no break character, so its end can be the next line's start. If lines
        // start at 0 and 10, an end of 10 becomes 9 and no longer belongs to both.
        if (last >= next_start) last = std::max(first, next_start - 1);
    }
    return std::max(first, last);
}

long text_view_display_line_of(wxTextCtrl* control, long position) {
    DisplayLineIndex* index = index_of(control);
    if (!index) return 0;
    GtkTextIter target;
    // A position outside the text, negative ones included, is taken as the end.
    if (!iter_at(index->view, position, target))
        gtk_text_buffer_get_end_iter(index->buffer, &target);
    const auto paragraph = static_cast<std::size_t>(gtk_text_iter_get_line(&target));
    const long before = index->lines_before(paragraph);
    // The empty last paragraph has no line of its own, so its position counts as part of the line
    // before.
    if (index->count_of(paragraph) == 0) return std::max(0L, before - 1);
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_line(index->buffer, &iter, static_cast<gint>(paragraph));
    long line = before;
    for (;;) {
        GtkTextIter next = iter;
        if (!gtk_text_view_forward_display_line(index->view, &next) ||
            gtk_text_iter_is_end(&next) ||
            gtk_text_iter_get_line(&next) != static_cast<gint>(paragraph) ||
            gtk_text_iter_compare(&next, &target) > 0)
            break;
        iter = next;
        ++line;
    }
    return line;
}

// Tells a caller whether text_view_display_line_of can answer without a long wait. A control
// without a text view needs no counting, so the answer is true.
bool text_view_display_line_counted(wxTextCtrl* control, long position) {
    DisplayLineIndex* index = index_of(control);
    if (!index) return true;
    GtkTextIter target;
    if (!iter_at(index->view, position, target))
        gtk_text_buffer_get_end_iter(index->buffer, &target);
    const auto paragraph = static_cast<std::size_t>(gtk_text_iter_get_line(&target));
    if (index->counted_before(paragraph)) return true;
    // A little text still to count is counted when asked.
    GtkTextIter first;
    // counted_before has just moved first_unknown to the first real gap, which lies before the
    // target's paragraph. The distance between their starts is the text still to lay out.
    gtk_text_buffer_get_iter_at_line(index->buffer, &first,
                                     static_cast<gint>(index->first_unknown));
    gtk_text_iter_set_line_offset(&target, 0);
    return gtk_text_iter_get_offset(&target) - gtk_text_iter_get_offset(&first) <
           SMALL_UNCOUNTED_CHARACTERS;
}

std::string text_view_text(wxTextCtrl* control) {
    GtkTextView* view = view_of(control);
    if (!view) return {};
    GtkTextIter start, end;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // TRUE includes text hidden by a tag, so offsets into the result match the buffer's
    // characters. The returned copy is ours to free.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

double text_view_pixels_per_inch() {
    const wxSize ppi = wxGetDisplayPPI();
    // Uses the horizontal value, and 96 where the display reports none, so the division in
    // text_view_style_at cannot be by zero.
    return ppi.x > 0 ? ppi.x : 96.0;
}

namespace {

using EditCall = std::function<void(const TextViewEdit&)>;

// The insert mark is the moving end of the selection, given in characters like the other
// positions.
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
    // GTK gives the length in bytes, or a negative one for null-terminated text, while the
    // position counts characters.
    edit.inserted.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    // The change has not been made yet, so this is the cursor before the edit.
    edit.cursor = insert_cursor(buffer);
    (*static_cast<EditCall*>(data))(edit);
}

void on_delete_range(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data) {
    TextViewEdit edit;
    edit.position = std::min(gtk_text_iter_get_offset(start), gtk_text_iter_get_offset(end));
    // Must be read now: once the default handler has run, the text is gone.
    gchar* removed = gtk_text_buffer_get_text(buffer, start, end, TRUE);
    edit.removed = removed ? removed : "";
    g_free(removed);
    edit.cursor = insert_cursor(buffer);
    (*static_cast<EditCall*>(data))(edit);
}

// GLib calls this when the connection's closure is released, freeing that connection's copy.
void drop_edit_call(gpointer data, GClosure*) { delete static_cast<EditCall*>(data); }

}  // namespace

bool text_view_watch_edits(wxTextCtrl* control, std::function<void(const TextViewEdit&)> on_edit) {
    GtkTextView* view = view_of(control);
    // An empty function is refused here, as calling it from a handler would throw through GTK's C
    // code.
    if (!view || !on_edit) return false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    // Each connection owns its copy, freed with the buffer.
    g_signal_connect_data(buffer, "insert-text", G_CALLBACK(on_insert_text), new EditCall(on_edit),
                          drop_edit_call, GConnectFlags(0));
    // The first connection already has its copy, so the original can be moved. Each call to this
    // function adds another pair of handlers and replaces none.
    g_signal_connect_data(buffer, "delete-range", G_CALLBACK(on_delete_range),
                          new EditCall(std::move(on_edit)), drop_edit_call, GConnectFlags(0));
    return true;
}

}  // namespace quilmo::platform
