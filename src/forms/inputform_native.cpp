// Theme colours for the parts of native controls the toolkit draws itself.
#include "forms/inputform_native.h"

#include "skin/nativestyle.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/native.h"

namespace forms {

// The toolkit draws frames, check indicators and scroll bars in its own light
// colours; the theme's style classes give them the dark ones.
void StyleEntryFrame(ui::Edit& edit) {
    skin::StyleWith(ui::NativeWidget(edit), skin::kFrameClass);
}

void StyleCheckIndicator(ui::CheckBox& box) {
    skin::StyleWith(ui::NativeWidget(box), skin::kCheckClass);
}

void StyleScrollBar(const ui::Control& scrolled) {
    skin::StyleWith(ui::NativeWidget(scrolled), skin::kScrollClass);
}

}  // namespace forms
