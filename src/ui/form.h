// Top-level windows.
//
// A form is a GtkWindow whose client area is a container like any other:
// Left/Top are the window's position on the screen, Width/Height its client
// size. Forms start hidden.
//
// Freeing: a form ends with Free() (OnDestroy runs first, while the derived
// window is still whole) or, from inside one of its own handlers, Release()
// (freed as soon as the handler has returned). A close action of Free does
// Release. Plain `delete` works too but skips OnDestroy. Calls queued with the
// form as owner (QueueAsyncCall) are dropped when it goes.
//
// Keys: a key press goes first to the form's KeyDown/OnKeyDown when
// KeyPreview is set, then to the focused control's (a graphic one's too);
// either can swallow it by setting the key to 0. Then: Tab and Shift+Tab move
// the focus (in a memo too), Enter or Space on a focused graphic control
// clicks it, an Enter nobody swallowed clicks the default control (except in
// a memo), an Escape the cancel control.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

enum class BorderStyle { None, Single, Sizeable, Dialog };

enum BorderIcon : unsigned {
    biSystemMenu = 1u << 0,  // the close box
    biMinimize = 1u << 1,
    biMaximize = 1u << 2,
};
constexpr unsigned kAllBorderIcons = biSystemMenu | biMinimize | biMaximize;

enum class FormPosition { Designed, ScreenCenter, OwnerFormCenter };
enum class WindowState { Normal, Minimized, Maximized };
enum class CloseAction { None, Hide, Free, Minimize };

class Form : public CustomControl {
public:
    Form();
    ~Form() override;

    const std::string& Caption() const;
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);

    BorderStyle GetBorderStyle() const;
    void SetBorderStyle(BorderStyle style);
    unsigned GetBorderIcons() const;
    void SetBorderIcons(unsigned icons);
    // Where the first Show puts the form.
    FormPosition GetPosition() const;
    void SetPosition(FormPosition position);
    WindowState GetWindowState() const;
    void SetWindowState(WindowState state);
    bool ShowInTaskBar() const;
    void SetShowInTaskBar(bool show);
    bool StayOnTop() const;
    void SetStayOnTop(bool onTop);
    bool AllowDropFiles() const;
    void SetAllowDropFiles(bool allow);

    // A popup of another form (a menu): transient for it, and placed by the
    // toolkit relative to it, the only placing Wayland allows a window that is
    // not a top-level. Set while hidden; nullptr makes it a top-level again.
    void SetPopupParent(Form* parent);
    Form* PopupParent() const;
    // Shows a popup with its top-left corner at the point `at` of `anchor`'s
    // client area (a control of the popup parent): above the point when it
    // does not fit below, slid to stay on the screen. While it shows, it holds
    // the pointer and the keyboard; a press outside it closes it (Close).
    // Without a visible popup parent it shows at that point of the screen.
    void PopupAt(Control& anchor, Point at);
    // Where the toolkit placed the popup, in its parent's client coordinates
    // (known once the popup is mapped).
    Rect PopupBounds() const;

    bool KeyPreview = false;
    // Clicked by Enter / Escape (see above); forgotten when they go.
    void SetDefaultControl(Control* c);
    void SetCancelControl(Control* c);
    Control* DefaultControl() const;
    Control* CancelControl() const;

    // --- focus (ui/focus.cpp) ---
    // The control with the window's focus (a graphic one included), nullptr
    // when only the form itself has it.
    Control* ActiveControl() const;
    // Every control Tab stops at, in order: depth first through the tree,
    // each parent's children by tab order.
    std::vector<Control*> TabOrderList() const;
    // Moves the focus to the next (previous) tab stop after the active
    // control, round the end; false when there is none.
    bool SelectNext(bool forward = true);
    // While SelectNext moves the focus: 1 forward, -1 backward; else 0. A
    // control with stops of its own enters at its last one backwards.
    int TabDirection() const;
    // While a focus change is told (DoEnter, OnEnter): whether a pointer
    // press made it, rather than the keyboard or the program.
    bool FocusFromPointer() const;
    // Focus rings show after keyboard use and hide at a mouse press.
    bool FocusRingVisible() const;
    void SetFocusRingVisible(bool visible);

    // Shows the form (the first time at its position) and brings it to the front.
    void Show();
    void Hide();
    // Shows the form modally over the active form and runs a nested loop until
    // ModalResult is set (and the close query agrees), the form is hidden or
    // the application terminates (then mrCancel). Returns ModalResult.
    int ShowModal();
    bool Modal() const;
    int ModalResult() const;
    void SetModalResult(int result);

    // Asks OnCloseQuery, then OnClose with the default action Hide, then acts:
    // Hide, Minimize, Free (Release) or nothing. A modal form only gets
    // ModalResult mrCancel (its loop does the rest). Closing the main form
    // terminates the application.
    void Close();
    void Release();
    void Free();

    bool Active() const;
    // Raises the window and gives it the focus (gtk_window_present). When it
    // is still not active kFocusRefusedAfterMs later (the window manager or
    // compositor refused the focus), it demands attention (the urgency hint)
    // until it becomes active.
    void Present();
    static constexpr unsigned kFocusRefusedAfterMs = 300;
    bool DemandsAttention() const;

    std::function<void(Form*)> OnShow;
    std::function<void(Form*)> OnHide;
    std::function<void(Form*)> OnActivate;
    std::function<void(Form*)> OnDeactivate;
    std::function<void(Form*)> OnDestroy;
    std::function<void(Form*)> OnChangeBounds;
    std::function<void(Form*, bool& canClose)> OnCloseQuery;
    std::function<void(Form*, CloseAction& action)> OnClose;
    std::function<void(Form*, const std::vector<std::string>& files)> OnDropFiles;

    struct FormImpl;
    FormImpl* GetFormImpl() const { return f_.get(); }

protected:
    virtual bool CloseQuery();
    virtual void DoClose(CloseAction& action);
    virtual void DoShow();
    virtual void DoHide();
    virtual void Activate();
    virtual void Deactivate();

    void BoundsChanged() override;
    void ApplyBounds() override;
    void ApplyVisible() override;
    void ApplyParent(WinControl* oldParent) override;
    void ContainerAllocated(int width, int height) override;
    bool CanFocus() const override;

private:
    friend struct FormAccess;
    std::unique_ptr<FormImpl> f_;
};

}  // namespace ui
