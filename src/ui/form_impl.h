// The state behind a Form, shared by the files that implement it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "ui/form.h"

namespace ui {

struct Form::FormImpl {
    GtkWidget* window = nullptr;
    GtkWidget* client = nullptr;
    std::string caption;
    BorderStyle borderStyle = BorderStyle::Sizeable;
    unsigned borderIcons = kAllBorderIcons;
    FormPosition position = FormPosition::Designed;
    WindowState state = WindowState::Normal;
    bool showInTaskBar = true;
    bool stayOnTop = false;
    bool allowDropFiles = false;
    bool shownOnce = false;
    bool modal = false;
    bool freeing = false;
    int modalResult = mrNone;
    Control* defaultControl = nullptr;
    std::weak_ptr<int> defaultLife;
    Control* cancelControl = nullptr;
    std::weak_ptr<int> cancelLife;
    int releaseKey = 0;  // address is the key of the pending Release
    Form* popupParent = nullptr;
    std::weak_ptr<int> popupParentLife;
    GdkSeat* grabSeat = nullptr;  // the seat grab a shown popup holds
    bool gtkGrab = false;
    Rect popupBounds;
};

// The window's decorations, functions and type hint from its settings.
void ApplyFormDecorations(Form* f);

// Popup menus (formpopup.cpp).
Form* PopupParentOf(Form* f);
void ShowPopupGrabbed(Form* f);
// A window's popups go before it (Wayland unmaps no parent of a popup).
void HidePopupsOf(Form* parent, bool forget);
void UngrabPopup(Form* f);
gboolean PopupPressOutside(GtkWidget* w, GdkEventButton* e, gpointer data);
gboolean PopupGrabBroken(GtkWidget* w, GdkEventGrabBroken* e, gpointer data);

}  // namespace ui
