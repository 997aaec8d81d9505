/*
 * Runs a multi-line text field on GTK's own text view and buffer, which hold the text; the object
 * itself keeps the settings, the hint and the callbacks. The constructor wires the buffer, the
 * view and the vertical adjustment to the static handlers in Signals, with the Memo as their data.
 * Edits by the user and by SetText take the same path: InsertText may cut them, then Changed
 * redraws and calls OnChange. ViewOf and BufferOf work only once the constructor has stored the
 * view in focusWidget.
 */
#include "ui/memo.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "ui/exception.h"
#include "ui/internal.h"

namespace ui {

namespace {

GtkTextView* ViewOf(const Memo* m) {
    return GTK_TEXT_VIEW(m->GetImpl()->focusWidget);
}

GtkTextBuffer* BufferOf(const Memo* m) {
    return gtk_text_view_get_buffer(ViewOf(m));
}

}  // namespace

struct Memo::Signals {
    // Redraws the whole view, because the hint comes and goes with the first character and GTK
    // knows nothing of it.
    static void Changed(GtkTextBuffer*, gpointer data) {
        auto* m = static_cast<Memo*>(data);
        gtk_widget_queue_draw(GTK_WIDGET(ViewOf(m)));
        if (m->OnChange) Guarded([&] { m->OnChange(m); });
    }

    // Keeps the buffer within MaxLength: what does not fit is not inserted.
    static void InsertText(GtkTextBuffer* buffer, GtkTextIter* where, gchar* text, gint len,
                           gpointer data) {
        auto* m = static_cast<Memo*>(data);
        // The nested insertion below emits this signal again; inserting_ lets that one pass.
        if (m->maxLength_ <= 0 || m->inserting_) return;
        // Counted in characters, not bytes. With MaxLength 10 and 8 characters present, a paste of
        // 5 finds room for 2, so the first 2 go in. Room is negative when the limit was lowered
        // below the present length; then nothing is inserted.
        const glong room = m->maxLength_ - gtk_text_buffer_get_char_count(buffer);
        const glong chars = g_utf8_strlen(text, len);
        if (chars <= room) return;
        // This handler runs before the buffer's default one, which does the inserting, so stopping
        // the emission keeps the full text out.
        g_signal_stop_emission_by_name(buffer, "insert-text");
        if (room <= 0) return;
        const gchar* end = g_utf8_offset_to_pointer(text, room);
        m->inserting_ = true;
        // Passing on the caller's own iterator lets the buffer revalidate it, so it is still
        // usable after the signal.
        gtk_text_buffer_insert(buffer, where, text, static_cast<gint>(end - text));
        m->inserting_ = false;
    }

    static void VScrollChanged(GtkAdjustment*, gpointer data) {
        auto* m = static_cast<Memo*>(data);
        if (m->OnVScroll) Guarded([&] { m->OnVScroll(m); });
    }

    static gboolean FocusChange(GtkWidget* w, GdkEventFocus*, gpointer) {
        gtk_widget_queue_draw(w);
        return FALSE;
    }

    // The placeholder, drawn in the text window after GTK has drawn the
    // (empty) view.
    static gboolean Draw(GtkWidget* w, cairo_t* cr, gpointer data) {
        auto* m = static_cast<Memo*>(data);
        GtkTextView* view = GTK_TEXT_VIEW(w);
        GdkWindow* textWindow = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
        if (!m->TextHintShown() || !textWindow || !gtk_cairo_should_draw_window(cr, textWindow))
            return FALSE;
        cairo_save(cr);
        gtk_cairo_transform_to_window(cr, w, textWindow);
        PangoLayout* layout = gtk_widget_create_pango_layout(w, m->textHint_.c_str());
        TColor fg = m->Font().Color;
        if (!IsRealColor(fg)) fg = clBlack;
        cairo_set_source_rgba(cr, RedOf(fg) / 255.0, GreenOf(fg) / 255.0, BlueOf(fg) / 255.0, 0.5);
        int x = 0, y = 0;
        // Turns the buffer position where the first line starts into window coordinates, so the
        // hint follows the view's margins and scroll offset.
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_TEXT,
                                              gtk_text_view_get_left_margin(view),
                                              gtk_text_view_get_pixels_above_lines(view), &x, &y);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_restore(cr);
        return FALSE;
    }
};

Memo::Memo(WinControl* parent)
    : WinControl(parent, WidgetHandle{gtk_scrolled_window_new(nullptr, nullptr)}) {
    GtkWidget* sw = NativeWidget(*this);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(sw), FALSE);
    gtk_widget_show(view);
    g_object_set_data(G_OBJECT(view), "ui-control", this);
    // ViewOf reads this field, so it must be set before ApplyFont below and before the first
    // buffer signal.
    GetImpl()->focusWidget = view;
    ConnectNativeInput(this, view);
    ConnectFileDrops(this, view);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    g_signal_connect(buffer, "changed", G_CALLBACK(Signals::Changed), this);
    g_signal_connect(buffer, "insert-text", G_CALLBACK(Signals::InsertText), this);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(Signals::FocusChange), this);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(Signals::FocusChange), this);
    g_signal_connect_after(view, "draw", G_CALLBACK(Signals::Draw), this);
    GtkAdjustment* adj = MemoVAdjustment(*this);
    // "changed" reports a new text height or page size, "value-changed" a new position; both lead
    // to OnVScroll.
    g_signal_connect(adj, "changed", G_CALLBACK(Signals::VScrollChanged), this);
    g_signal_connect(adj, "value-changed", G_CALLBACK(Signals::VScrollChanged), this);
    SetScrollBars(MemoScrollBars::None);
    SetBorder(false);
    SetBounds(0, 0, 150, 90);
    // The view exists only from this constructor on, so its font is applied here; the virtual call
    // resolves to Memo's own version.
    ApplyFont();
}

Memo::~Memo() {
    // Matching by data removes each handler that carries this Memo, whatever its function. It has
    // to happen here: the widgets go later, with the base class, when OnChange and OnVScroll are
    // already destroyed.
    g_signal_handlers_disconnect_matched(MemoVAdjustment(*this), G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                         nullptr, this);
    g_signal_handlers_disconnect_matched(BufferOf(this), G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                         nullptr, this);
}

std::string Memo::Text() const {
    GtkTextBuffer* b = BufferOf(this);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(b, &start, &end);
    gchar* text = gtk_text_buffer_get_text(b, &start, &end, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void Memo::SetText(const std::string& text) {
    // GTK deletes the old text and then inserts the new one, so OnChange can run twice, first with
    // an empty memo. The insertion is subject to MaxLength.
    gtk_text_buffer_set_text(BufferOf(this), text.c_str(), static_cast<gint>(text.size()));
}

int Memo::LineCount() const {
    // Counts lines by their line breaks, not by wrapping; an empty memo has 1.
    return gtk_text_buffer_get_line_count(BufferOf(this));
}

void Memo::SetTextHint(const std::string& hint) {
    textHint_ = hint;
    gtk_widget_queue_draw(GTK_WIDGET(ViewOf(this)));
}

bool Memo::TextHintShown() const {
    return !textHint_.empty() && gtk_text_buffer_get_char_count(BufferOf(this)) == 0 &&
           !gtk_widget_has_focus(GTK_WIDGET(ViewOf(this)));
}

void Memo::SetScrollBars(MemoScrollBars bars) {
    scrollBars_ = bars;
    // External: no bar of its own, yet the view scrolls within its bounds
    // (Never would make the view as tall as its text).
    GtkPolicyType h = GTK_POLICY_EXTERNAL, v = GTK_POLICY_EXTERNAL;
    // The horizontal policy stays External here, so unwrapped text can still scroll sideways
    // without a bar.
    if (bars == MemoScrollBars::Vertical) v = GTK_POLICY_AUTOMATIC;
    if (bars == MemoScrollBars::Automatic) h = v = GTK_POLICY_AUTOMATIC;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(NativeWidget(*this)), h, v);
}

void Memo::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    gtk_text_view_set_wrap_mode(ViewOf(this), wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
}

void Memo::SetMaxLength(int chars) {
    // Text already longer than a new limit is kept; only later insertions are checked.
    maxLength_ = chars < 0 ? 0 : chars;
}

void Memo::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // Stops the user's edits only; SetText still works.
    gtk_text_view_set_editable(ViewOf(this), !readOnly);
}

void Memo::SetBorder(bool border) {
    border_ = border;
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(NativeWidget(*this)),
                                        border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
}

void Memo::CaretToEnd() {
    GtkTextBuffer* b = BufferOf(this);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(b, &end);
    gtk_text_buffer_place_cursor(b, &end);
    // Scrolls to the insert mark rather than an iterator, as GTK can hold a mark's request until
    // the line heights are computed.
    gtk_text_view_scroll_mark_onscreen(ViewOf(this), gtk_text_buffer_get_insert(b));
}

MemoScroll Memo::VScroll() const {
    GtkAdjustment* adj = MemoVAdjustment(*this);
    return MemoScroll{gtk_adjustment_get_lower(adj), gtk_adjustment_get_upper(adj),
                      gtk_adjustment_get_page_size(adj), gtk_adjustment_get_value(adj)};
}

void Memo::SetVScrollValue(double value) {
    GtkAdjustment* adj = MemoVAdjustment(*this);
    const double lower = gtk_adjustment_get_lower(adj);
    // With lower 0, upper 500 and page 90 the last position is 410, so 450 becomes 410. When the
    // text is shorter than the page the difference is negative; max then keeps top at lower, since
    // std::clamp needs ordered bounds.
    const double top =
        std::max(lower, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
    gtk_adjustment_set_value(adj, std::clamp(value, lower, top));
}

void Memo::SetRightMargin(int pixels) {
    if (gtk_text_view_get_right_margin(ViewOf(this)) != pixels)
        gtk_text_view_set_right_margin(ViewOf(this), pixels);
}

void Memo::ApplyFont() {
    GtkWidget* view = GTK_WIDGET(ViewOf(this));
    ModifyFont(view, Font());
    ModifyTextColor(view, Font().Color, true);
}

void Memo::ApplyColor() {
    ModifyBackground(GTK_WIDGET(ViewOf(this)), Color(), true);
    // The scrolled window gets the same colour, so that what the view does not cover matches it.
    ModifyBackground(NativeWidget(*this), Color(), false);
}

GtkAdjustment* MemoVAdjustment(const Memo& memo) {
    // Borrowed from the scrolled window; callers must not unref it.
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(NativeWidget(memo)));
}

}  // namespace ui
