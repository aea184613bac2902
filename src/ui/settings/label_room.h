#pragma once
// Labels laid out for one font can be too small for another (Noto Sans CJK
// JP is wider and taller than the IPA fonts) or at another scaling: a label
// whose text does not fit grows to the right and downwards into free room,
// up to the next control on its row (below it) or the window's edge.

class QWidget;

namespace tavolen::ui {

// Every label among `window`'s children that is smaller than its text.
void WidenLabelsToFit(QWidget* window);

}  // namespace tavolen::ui
