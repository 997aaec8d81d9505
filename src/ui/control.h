// Controls: the tree, geometry, Align layout, input and painting.
//
// Two kinds of control:
//   - windowed controls (WinControl) own a GTK widget with its own window:
//     containers (CustomControl, Form, ScrollBox) and native controls (Edit,
//     Memo, CheckBox, ComboBox). A container paints itself, then its graphic
//     children, then GTK draws its windowed children on top;
//   - graphic controls (GraphicControl) have no widget: their windowed parent
//     paints them after itself in z-order, clipped to their bounds, and routes
//     mouse input, the cursor and the tooltip to them by hit-testing.
//
// Ownership: a control belongs to its parent (`new Label(panel)`); deleting a
// parent deletes its children. A child may be deleted earlier: it leaves its
// parent. A control without a parent belongs to whoever created it.
//
// Input reaches the protected virtual handlers (MouseDown, ..., KeyDown); their
// default implementations fire the matching On... event, so a subclass that
// overrides one calls the base first. Handlers change state and call
// Invalidate; Paint only reads state. Every handler runs inside a guard that
// hands escaping exceptions to the application's handler (ui/exception.h).
//
// Everything here is GUI-thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/types.h"

namespace ui {

struct AccessibleInfo;
class Canvas;
class Form;
class PopupMenu;
class WinControl;
struct ControlAccess;
struct WidgetHandle;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // --- tree ---
    WinControl* Parent() const { return parent_; }
    void SetParent(WinControl* parent);
    // The form this control sits on (a form returns itself); nullptr when the
    // control is not on a form.
    Form* ParentForm() const;
    bool IsWindowed() const { return windowed_; }
    // Whether ancestor is this control's parent, grandparent, ...
    bool HasAncestor(const Control* ancestor) const;

    // --- geometry: pixels relative to the parent's client area ---
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    Rect BoundsRect() const { return bounds_; }
    void SetBounds(int left, int top, int width, int height);
    void SetBoundsRect(const Rect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    virtual Rect ClientRect() const { return RectXYWH(0, 0, Width(), Height()); }
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    // Placed by the parent's Align layout (ui/align.h) on every size change.
    Align GetAlign() const { return align_; }
    void SetAlign(Align a);
    const ui::BorderSpacing& GetBorderSpacing() const { return spacing_; }
    void SetBorderSpacing(const ui::BorderSpacing& s);

    // --- state ---
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible with every ancestor (a form: shown).
    bool IsVisible() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    // Enabled with every ancestor: only such a control gets input.
    bool IsEnabled() const;

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    ui::Cursor GetCursor() const { return cursor_; }
    void SetCursor(ui::Cursor c);

    // The colour set on this control; clDefault takes the parent's.
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    // Color(), else the nearest ancestor's, else clBtnFace.
    TColor EffectiveColor() const;

    // The font: the parent's while ParentFont is set (the default); SetFont
    // clears ParentFont.
    const ui::Font& Font() const;
    void SetFont(const ui::Font& f);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool p);

    // A right press shows this menu with the control as its popup component.
    PopupMenu* GetPopupMenu() const { return popupMenu_; }
    void SetPopupMenu(PopupMenu* menu) { popupMenu_ = menu; }

    int Tag = 0;
    std::string Name;

    // Asks for a repaint of the control's area (with its paint margin).
    void Invalidate();
    // How far a graphic control may paint outside its bounds (a focus ring
    // around text that fills them); its parent clips and repaints that much
    // around it. Windowed controls paint inside their window.
    virtual int PaintMargin() const { return 0; }
    // Repaints invalidated areas of the control's window now.
    void Update();
    // Z-order among the parent's children of the same kind.
    void BringToFront();
    void SendToBack();

    // --- focus (ui/focus.cpp) ---
    // A windowed control takes the keyboard through its widget; a graphic
    // control through its parent's container, which then routes the keys to
    // it. Either is in its form's tab order while CanFocus() holds.
    virtual bool CanFocus() const;
    bool Focused() const;
    void SetFocus();
    // Whether Tab stops here: graphic controls and custom containers only
    // when set (skin buttons set it); native controls always.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool t);
    // Place among the parent's children in the tab order: children with an
    // order (0, 1, ...) come first by it, the rest follow in reading order
    // (top, then left). -1: none.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // Whether the skin draws this control's focus ring now: it has the
    // focus of its window and the keyboard was used there since the last
    // mouse press.
    bool ShowsFocusRing() const;

    // --- accessibility (ui/accessible.h) ---
    // The name screen readers use; for a native field, its label's text.
    const std::string& AccessibleName() const { return accName_; }
    void SetAccessibleName(const std::string& name);
    // What readers are told of the control. The default: named by
    // AccessibleName(), else the hint; a graphic control with an OnClick is a
    // push button.
    virtual void Describe(AccessibleInfo& info) const;
    // The key that runs the control's action from anywhere in its window, in
    // the toolkit's accelerator notation ("<Control>n", "F10"); readers get it
    // as the action's key binding, the name stays the plain name.
    const std::string& Shortcut() const { return shortcut_; }
    void SetShortcut(const std::string& accelerator);
    // The control opens a popup menu: readers hear it as expandable, and as
    // expanded while a menu placed at it (Form::PopupAt) shows.
    bool HasPopup() const { return hasPopup_; }
    void SetHasPopup(bool has);
    // The visible label that names this field; readers get the relation both
    // ways (labelled by, label for). nullptr: none, or the label is gone.
    Control* LabelledBy() const;
    void SetLabelledBy(Control* label);
    // The field this control is the label of, or nullptr.
    Control* LabelFor() const;
    // A reader's action on the control (item < 0) or on one of its items; run
    // on the GUI thread after the reader's call returned. The default clicks.
    virtual void AccessibleAction(int item);

    // --- events ---
    std::function<void(Control*)> OnClick;
    std::function<void(Control*)> OnDblClick;
    std::function<void(Control*)> OnResize;
    std::function<void(Control*)> OnMouseEnter;
    std::function<void(Control*)> OnMouseLeave;
    std::function<void(Control*, MouseButton, ShiftState, int x, int y)> OnMouseDown;
    std::function<void(Control*, MouseButton, ShiftState, int x, int y)> OnMouseUp;
    std::function<void(Control*, ShiftState, int x, int y)> OnMouseMove;
    // delta is in 120ths of a notch, positive away from the user; set handled
    // to stop the turn from reaching the parent.
    std::function<void(Control*, ShiftState, int delta, Point pos, bool& handled)> OnMouseWheel;
    // key is a virtual-key code (ui/types.h); set it to 0 to swallow the key.
    std::function<void(Control*, int& key, ShiftState)> OnKeyDown;
    std::function<void(Control*, int& key, ShiftState)> OnKeyUp;
    // A typed character (UTF-8) after its key press went unswallowed; only
    // a form's with KeyPreview.
    std::function<void(Control*, const std::string& text)> OnUTF8KeyPress;
    std::function<void(Control*, Canvas&)> OnPaint;
    // The control got / lost the focus of its window.
    std::function<void(Control*)> OnEnter;
    std::function<void(Control*)> OnExit;

protected:
    Control();

    // Input from the framework, in control coordinates.
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseMove(ShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Returns whether the turn was used; an unused turn goes to the parent.
    virtual bool DoMouseWheel(ShiftState shift, int delta, Point pos);
    // A left press and release on the control (release inside it).
    virtual void Click();
    virtual void DblClick();
    virtual void KeyDown(int& key, ShiftState shift);
    virtual void KeyUp(int& key, ShiftState shift);
    // Paints the control at (0, 0) of canvas, whose font is Font() and brush
    // EffectiveColor(). A graphic control paints over its parent's pixels.
    virtual void Paint(Canvas& canvas);
    // After a size change, once the children are aligned.
    virtual void Resize();
    // After a change of position or size.
    virtual void BoundsChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged() { Invalidate(); }
    virtual void EnabledChanged() { Invalidate(); }
    virtual void VisibleChanged() {}
    // The focus came or went; the default repaints and fires OnEnter/OnExit.
    virtual void DoEnter();
    virtual void DoExit();
    virtual void ApplyTabStop() {}

    // For windowed controls: push state to the toolkit.
    virtual void ApplyBounds() {}
    virtual void ApplyVisible() {}
    virtual void ApplyEnabled() {}
    virtual void ApplyHint() {}
    virtual void ApplyCursor();
    virtual void ApplyFont() {}
    virtual void ApplyColor() {}
    virtual void ApplyParent(WinControl* oldParent) { (void)oldParent; }

    // Updates bounds without pushing them to the toolkit (the toolkit moved us).
    void BoundsFromToolkit(const Rect& r);

private:
    friend class WinControl;
    friend class Form;
    friend struct ControlAccess;
    void ChangeBounds(const Rect& r, bool push);
    void PropagateFont();

    WinControl* parent_ = nullptr;
    bool windowed_ = false;
    Rect bounds_;
    Align align_ = Align::None;
    ui::BorderSpacing spacing_;
    bool visible_ = true;
    bool enabled_ = true;
    bool parentFont_ = true;
    bool tabStop_ = false;
    int tabOrder_ = -1;
    std::string hint_;
    std::string accName_;
    std::string shortcut_;
    bool hasPopup_ = false;
    Control* labelledBy_ = nullptr;
    std::weak_ptr<int> labelledByLife_;
    Control* labelFor_ = nullptr;
    std::weak_ptr<int> labelForLife_;
    ui::Cursor cursor_ = ui::Cursor::Default;
    TColor color_ = clDefault;
    ui::Font font_;
    PopupMenu* popupMenu_ = nullptr;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // expires with the control
};

// A control without a widget, painted by its windowed parent.
class GraphicControl : public Control {
public:
    explicit GraphicControl(WinControl* parent);
    ~GraphicControl() override;
    // A tab stop that is shown and enabled. Enter and Space on it click it.
    bool CanFocus() const override;
};

// Told of every change of the focused control of any window (nullptr: none
// there); one listener, set again to replace it.
void SetFocusListener(std::function<void(Control* focused)> listener);

// A control with its own GTK widget. Children are kept in z-order, bottom
// first; windowed children always lie above graphic ones.
class WinControl : public Control {
public:
    ~WinControl() override;

    const std::vector<Control*>& Controls() const { return children_; }
    int ControlCount() const { return static_cast<int>(children_.size()); }
    Control* ControlAt(int i) const { return children_[static_cast<std::size_t>(i)]; }
    // The topmost visible graphic child at p (client coordinates), optionally
    // also disabled ones; nullptr when none.
    Control* GraphicControlAt(Point p, bool allowDisabled = false) const;
    // The hint shown at p: the hovered graphic child's, else this control's.
    std::string HintAt(Point p) const;
    // The cursor shown at p, by the same rule.
    ui::Cursor CursorAt(Point p) const;

    // Runs the Align layout of the children now. DisableAlign/EnableAlign
    // batch changes: the layout runs once at the outermost EnableAlign.
    void Realign();
    void DisableAlign();
    void EnableAlign();

    bool CanFocus() const override;

    struct Impl;
    Impl* GetImpl() const { return impl_.get(); }

protected:
    // handle holds the outer widget (see ui/native.h).
    WinControl(WinControl* parent, const WidgetHandle& handle);
    // Deletes every child now (a form does this before its window goes).
    void DestroyChildren();
    // Lays out the children; the default applies AlignLayout.
    virtual void AlignControls();

    void ApplyBounds() override;
    void ApplyVisible() override;
    void ApplyEnabled() override;
    void ApplyHint() override;
    void ApplyCursor() override;
    void ApplyParent(WinControl* oldParent) override;
    // A child was added, removed, moved, resized, shown or hidden.
    virtual void ChildrenChanged() {}
    // The container widget got a new size from the toolkit.
    virtual void ContainerAllocated(int width, int height) {
        (void)width;
        (void)height;
    }

private:
    friend class Control;
    friend struct ControlAccess;
    std::vector<Control*> children_;
    std::unique_ptr<Impl> impl_;
    int alignLock_ = 0;
    bool alignPending_ = false;
    bool aligning_ = false;
    bool destroying_ = false;
};

// A windowed container that paints itself: panels, pictures, owner-drawn
// views. Before Paint the control's area is filled with EffectiveColor()
// unless it is opaque (it then paints every pixel itself). Painting is double
// buffered.
class CustomControl : public WinControl {
public:
    explicit CustomControl(WinControl* parent);
    ~CustomControl() override;
    bool Opaque() const { return opaque_; }
    void SetOpaque(bool o) { opaque_ = o; }
    // Takes the focus only as a tab stop (a click then focuses it too).
    bool CanFocus() const override;

protected:
    // For subclasses that bring their own container widget (a form's client
    // area, a scroll box).
    CustomControl(WinControl* parent, const WidgetHandle& handle);
    void ApplyTabStop() override;

private:
    bool opaque_ = false;
};

}  // namespace ui
