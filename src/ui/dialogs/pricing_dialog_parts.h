#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace talvor::ui {

class BaseButton;
class BaseDialog;

// Pieces the product's pricing and stock dialogs share.

// A read-only plain-text value in a form row, as high as an input.
QLabel* value_label(const QString& object_name, const QString& text, QWidget* parent);

// Keeps the field that takes the keyboard focus in view while Tab walks a form taller than the dialog.
void scroll_to_focus(BaseDialog* dialog);

struct RuleFooterButtons {
    BaseButton* deactivate = nullptr;
    BaseButton* close = nullptr;
    BaseButton* save = nullptr;
};

// "Nonaktifkan" (danger) on the left, then `close_text` (rejects the dialog) and "Simpan" (primary) on
// the right. Object names are `prefix` + "DeactivateButton", "…CloseButton" and "…SaveButton"; no button
// is an auto-default one, so Enter submits only where a field connects it.
RuleFooterButtons add_rule_footer(BaseDialog* dialog, const QString& prefix, const QString& close_text);

}  // namespace talvor::ui
