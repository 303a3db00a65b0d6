#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

#include "access/user_session.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace talvor::ui {

class BaseButton;
class BaseDialog;

// Building blocks shared by the small credential dialogs (password, first administrator, PIN).

inline constexpr int kFormFieldHeight = 40;

// A form whose labels sit level with their 40-pixel fields, and stay level with the field (not the
// middle of the row) when an error line appears below it.
QFormLayout* make_dialog_form();
// Gives the labels of several forms (one per card) one width, so their fields start on one line.
void align_form_labels(const std::vector<QFormLayout*>& forms);
// Adds a row with a plain-text label centred on the field's height.
void add_form_row(QFormLayout* form, const QString& label, QWidget* field);
QLineEdit* form_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
QLineEdit* masked_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
// Masked, at most six characters, only ASCII digits accepted while typing.
QLineEdit* pin_edit(const QString& object_name, const QString& placeholder, QWidget* parent);
// A word-wrapped plain-text line in the danger colour.
QLabel* danger_label(const QString& object_name, QWidget* parent);
// A word-wrapped plain-text line.
QLabel* wrapped_label(const QString& text, QWidget* parent);
// A card naming the signed-in account ("Akun: " and the user name, "-" without a session).
QWidget* account_card(const UserRef& session, const QString& object_name, QWidget* parent);

struct FooterButtons {
    BaseButton* cancel = nullptr;  // null when the dialog offers no "Batal"
    BaseButton* confirm = nullptr;
};

// Right-aligned footer: "Batal" (rejects the dialog; left out for an empty object name) and the primary
// button. Neither is an auto-default button, so Enter only submits where a field connects it.
FooterButtons add_footer_buttons(BaseDialog* dialog, const QString& cancel_object_name,
                                 const QString& confirm_text, const QString& confirm_object_name);

// Empties each field that still exists.
void clear_edits(std::initializer_list<QLineEdit*> edits);

}  // namespace talvor::ui
