#pragma once

#include <vector>

class QWidget;

namespace talvor::ui {

// The widgets below `root` that Tab stops at, in the order their layouts place them (top to bottom,
// left to right as added), every page of a stack and the contents of plain scroll areas included.
// Widgets made elsewhere and moved in later otherwise sit at the end of the window's focus chain.
std::vector<QWidget*> tab_stops_in_layout_order(QWidget* root);

// Chains those widgets in that order; hidden ones keep their place and Tab skips them while hidden.
void apply_layout_tab_order(QWidget* root);

}  // namespace talvor::ui
