// How tests print a chat view's focused part (the bubble's kind and text
// start, and the link), and where a shown context menu stands.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <ostream>
#include <string>

#include "chat/chatview.h"
#include "ui/types.h"

namespace chat {

inline void PrintTo(const TViewFocus& f, std::ostream* os) {
    if (!f.Bubble) {
        *os << "{the view}";
        return;
    }
    *os << "{bubble " << static_cast<int>(f.Bubble->Kind()) << " \""
        << f.Bubble->Text().substr(0, 24) << "\", link " << f.Link << "}";
}

// The screen point of the shown toolkit menu's top left, if one is shown.
inline std::optional<ui::Point> ShownMenuOrigin() {
    std::optional<ui::Point> at;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !at; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(w)) continue;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
        at = ui::Point{x, y};
    }
    g_list_free(tops);
    return at;
}

// Whether a menu standing at a screen point was opened at this part of a bubble
// (its top left within the part, give or take the toolkit's few pixels).
inline bool OpenedAt(const std::optional<ui::Point>& menu, const TViewFocus& part) {
    if (!menu || !part.Bubble) return false;
    ui::Rect r = part.Bubble->ClientRect();
    if (part.Link >= 0) r = part.Bubble->Links()[static_cast<std::size_t>(part.Link)].Bounds();
    const ui::Point tl = part.Bubble->ClientToScreen({r.Left, r.Top});
    const ui::Point br = part.Bubble->ClientToScreen({r.Right, r.Bottom});
    constexpr int kSlack = 6;
    return menu->X >= tl.X - kSlack && menu->X <= br.X + kSlack && menu->Y >= tl.Y - kSlack &&
           menu->Y <= br.Y + kSlack;
}

}  // namespace chat
