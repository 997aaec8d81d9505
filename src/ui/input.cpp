// Translation of GDK input values into ours.
#include <gdk/gdkkeysyms.h>

#include "ui/internal.h"

namespace ui {

// Each bit is tested on its own, so a Ctrl drag with the left button held gives Ctrl and Left
// together. Modifiers not listed here, such as Caps Lock, are dropped.
ShiftState ShiftFromState(guint state) {
    ShiftState s = ShiftState::None;
    if (state & GDK_SHIFT_MASK) s = s | ShiftState::Shift;
    if (state & GDK_CONTROL_MASK) s = s | ShiftState::Ctrl;
    if (state & GDK_MOD1_MASK) s = s | ShiftState::Alt;
    if (state & GDK_BUTTON1_MASK) s = s | ShiftState::Left;
    if (state & GDK_BUTTON2_MASK) s = s | ShiftState::Middle;
    if (state & GDK_BUTTON3_MASK) s = s | ShiftState::Right;
    return s;
}

namespace {

struct KeyPair {
    guint keyval;
    int key;
};

// Order matters where two keyvals share a key: KeyvalOfVirtualKey takes the first match, so Return
// has to stand before KP_Enter, Tab before ISO_Left_Tab and Delete before KP_Delete.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, kKeyBack},
    {GDK_KEY_Tab, kKeyTab},
    {GDK_KEY_ISO_Left_Tab, kKeyTab},
    {GDK_KEY_Return, kKeyReturn},
    {GDK_KEY_KP_Enter, kKeyReturn},
    {GDK_KEY_Escape, kKeyEscape},
    {GDK_KEY_space, kKeySpace},
    {GDK_KEY_Page_Up, kKeyPageUp},
    {GDK_KEY_Page_Down, kKeyPageDown},
    {GDK_KEY_End, kKeyEnd},
    {GDK_KEY_Home, kKeyHome},
    {GDK_KEY_Left, kKeyLeft},
    {GDK_KEY_Up, kKeyUp},
    {GDK_KEY_Right, kKeyRight},
    {GDK_KEY_Down, kKeyDown},
    {GDK_KEY_Insert, kKeyInsert},
    {GDK_KEY_Delete, kKeyDelete},
    {GDK_KEY_KP_Delete, kKeyDelete},
    {GDK_KEY_Menu, kKeyApps},
};

// Both cases of a letter give one code: c and C are each 'A' + 2, which is 'C'. F3 gives kKeyF1 +
// 2. 0 means the keyval has no code here.
int KeyOfKeyval(guint kv) {
    for (const KeyPair& p : kKeys)
        if (p.keyval == kv) return p.key;
    if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return 'A' + static_cast<int>(kv - GDK_KEY_a);
    if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return 'A' + static_cast<int>(kv - GDK_KEY_A);
    if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return '0' + static_cast<int>(kv - GDK_KEY_0);
    if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) return kKeyF1 + static_cast<int>(kv - GDK_KEY_F1);
    return 0;
}

}  // namespace

int VirtualKeyOf(const GdkEventKey* e) {
    if (int k = KeyOfKeyval(e->keyval)) return k;
    // A letter in another layout (Cyrillic): the key's value in the first group.
    guint kv = 0;
    // Translated with no modifiers and group 0, so the physical key counts and not the active
    // layout: a key typing a Cyrillic letter gives its Latin one if the first group is Latin. If
    // that is not listed either, the result is still 0.
    if (gdk_keymap_translate_keyboard_state(
            gdk_keymap_get_for_display(gdk_window_get_display(e->window)), e->hardware_keycode,
            static_cast<GdkModifierType>(0), 0, &kv, nullptr, nullptr, nullptr))
        return KeyOfKeyval(kv);
    return 0;
}

// The way back from KeyOfKeyval, though not an exact one: letters come out as lower-case keyvals,
// so 'C' gives GDK_KEY_c whichever case was typed.
guint KeyvalOfVirtualKey(int key) {
    for (const KeyPair& p : kKeys)
        if (p.key == key) return p.keyval;
    if (key >= 'A' && key <= 'Z') return GDK_KEY_a + static_cast<guint>(key - 'A');
    if (key >= '0' && key <= '9') return GDK_KEY_0 + static_cast<guint>(key - '0');
    // The upper bound is exclusive: kKeyF1 + 11 is F12, and the next code gives 0.
    if (key >= kKeyF1 && key < kKeyF1 + 12) return GDK_KEY_F1 + static_cast<guint>(key - kKeyF1);
    return 0;
}

// The caller owns the new cursor and must unref it. Default gives null, which GDK takes as the
// parent window's cursor when it is set on a window.
GdkCursor* NewCursor(ui::Cursor c) {
    switch (c) {
        case ui::Cursor::HandPoint:
            return gdk_cursor_new_for_display(gdk_display_get_default(), GDK_HAND2);
        case ui::Cursor::SizeAll:
            return gdk_cursor_new_for_display(gdk_display_get_default(), GDK_FLEUR);
        case ui::Cursor::HourGlass:
            return gdk_cursor_new_for_display(gdk_display_get_default(), GDK_WATCH);
        case ui::Cursor::IBeam:
            return gdk_cursor_new_for_display(gdk_display_get_default(), GDK_XTERM);
        case ui::Cursor::Default:
            break;
    }
    return nullptr;
}

}  // namespace ui
