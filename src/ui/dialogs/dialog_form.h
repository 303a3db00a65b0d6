#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace talvor::ui {

// Building blocks shared by the small credential dialogs (password, first administrator, PIN).

inline constexpr int kFormFieldHeight = 40;

// A form whose labels sit level with their 40-pixel fields.
QFormLayout* make_dialog_form();
// Adds a row with a plain-text label centred on the field's height.
void add_form_row(QFormLayout* form, const QString& label, QWidget* field);
QLineEdit* form_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
QLineEdit* masked_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
// Masked, at most six characters, only ASCII digits accepted while typing.
QLineEdit* pin_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
// A word-wrapped plain-text line in the danger colour.
QLabel* danger_label(const QString& object_name, QWidget* parent);

}  // namespace talvor::ui
