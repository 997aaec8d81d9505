// The text interface of labels, bubbles and the announcer; the value
// interface of scroll bars.
#include "ui/accessible_impl.h"

#include <algorithm>

namespace vxacc {

// Finds the text by the kind of accessible. The reading methods below fetch it anew on each call,
// so offsets from an earlier call may no longer fit if the text has changed since.
std::string TextOf(AtkText* t) {
    AccData* d = DataOf(t);
    if (!d) {
        // A container's (a text view's): what its control describes.
        WinControl* owner = GTK_IS_ACCESSIBLE(t) ? BoxOwnerOf(t) : nullptr;
        return owner ? ui::DescribeOf(owner).text : std::string();
    }
    // The announcer's text is held in its own data, so it is returned before the control's info is
    // asked for.
    if (d->announcer) return d->announcement;
    return InfoOf(d).text;
}

// Cuts characters start to end, counted in characters and not bytes. For "Ащj" (3 characters, 5
// bytes), 1 to -1 becomes 1 to 3, bytes 2 to 5, "щj". The caller frees the result with g_free.
gchar* Slice(const std::string& s, gint start, gint end) {
    const glong n = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
    // End is settled first, because start is then clamped to it: a start past the end gives an
    // empty string.
    if (end < 0 || end > n) end = static_cast<gint>(n);
    start = std::clamp<gint>(start, 0, end);
    const char* a = g_utf8_offset_to_pointer(s.c_str(), start);
    const char* b = g_utf8_offset_to_pointer(s.c_str(), end);
    return g_strndup(a, static_cast<gsize>(b - a));
}

gchar* vx_text_get_text(AtkText* t, gint start, gint end) {
    return Slice(TextOf(t), start, end);
}

gint vx_text_get_character_count(AtkText* t) {
    const std::string s = TextOf(t);
    return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
}

gunichar vx_text_get_character_at_offset(AtkText* t, gint offset) {
    const std::string s = TextOf(t);
    const glong n = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
    // An offset equal to the count is one past the last character and gives 0 too.
    if (offset < 0 || offset >= n) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gint vx_text_get_caret_offset(AtkText*) {
    return 0;
}

// The unit around offset: a character, a word (up to the next blank), a
// line or paragraph (up to the next line break); the whole text otherwise.
gchar* vx_text_get_string_at_offset(AtkText* t, gint offset, AtkTextGranularity g, gint* startOut,
                                    gint* endOut) {
    const std::string s = TextOf(t);
    // Decoded into code points so the search can step backwards by character index.
    std::vector<gunichar> chars;
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p))
        chars.push_back(g_utf8_get_char(p));
    const gint n = static_cast<gint>(chars.size());
    offset = std::clamp<gint>(offset, 0, n);
    // Both ends start at offset and move apart. In "ab cd" a word at offset 1 gives 0 to 3, "ab ";
    // offset 2, the blank itself, gives the same unit.
    gint a = offset, b = offset;
    auto isBreak = [&](gint i) {
        const gunichar c = chars[static_cast<std::size_t>(i)];
        if (g == ATK_TEXT_GRANULARITY_WORD) return g_unichar_isspace(c) != 0;
        return c == '\n';
    };
    if (g == ATK_TEXT_GRANULARITY_CHAR) {
        // At the end of the text this stays n, so the result is empty.
        b = std::min(offset + 1, n);
    } else if (g == ATK_TEXT_GRANULARITY_WORD || g == ATK_TEXT_GRANULARITY_LINE ||
               g == ATK_TEXT_GRANULARITY_PARAGRAPH) {
        while (a > 0 && !isBreak(a - 1)) --a;
        while (b < n && !isBreak(b)) ++b;
        if (b < n) ++b;  // the break belongs to the unit before it
    } else {
        a = 0;
        b = n;
    }
    *startOut = a;
    *endOut = b;
    return Slice(s, a, b);
}

gint vx_text_get_n_selections(AtkText*) {
    return 0;
}

void vx_text_accessible_text_init(AtkTextIface* iface) {
    iface->get_text = vx_text_get_text;
    iface->get_character_count = vx_text_get_character_count;
    iface->get_character_at_offset = vx_text_get_character_at_offset;
    iface->get_caret_offset = vx_text_get_caret_offset;
    iface->get_string_at_offset = vx_text_get_string_at_offset;
    iface->get_n_selections = vx_text_get_n_selections;
}

// ---- the value interface (scroll bars)

void vx_value_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
    const AccessibleInfo info = InfoOf(DataOf(v));
    *value = info.value;
    // The text is an optional output; only the number is reported.
    if (text) *text = nullptr;
}

AtkRange* vx_value_get_range(AtkValue* v) {
    const AccessibleInfo info = InfoOf(DataOf(v));
    // The new range belongs to the caller.
    return atk_range_new(info.minimum, info.maximum, nullptr);
}

void vx_value_accessible_value_init(AtkValueIface* iface) {
    iface->get_value_and_text = vx_value_get_value_and_text;
    iface->get_range = vx_value_get_range;
}

}  // namespace vxacc
