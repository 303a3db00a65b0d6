#pragma once

#include <QString>

class QWidget;

namespace talvor::ui {

// The prompts of the start, shown before any normal window exists. Each box is application-modal and
// stays on top, and centres itself on the parent's screen (else the one under the pointer, else the
// primary one) so it never opens behind the splash or off screen. All of them go through the dialog seam.

// True only when the user picks "Buat Database Baru"; "Batal", Escape and closing the box answer false.
bool confirm_create_database(QWidget* parent, const QString& database_path);
void show_database_cancelled(QWidget* parent, const QString& database_path);

void show_startup_information(QWidget* parent, const QString& title, const QString& message);
void show_startup_warning(QWidget* parent, const QString& title, const QString& message);
void show_startup_critical(QWidget* parent, const QString& title, const QString& message);

}  // namespace talvor::ui
