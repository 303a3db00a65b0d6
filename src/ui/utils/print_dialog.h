#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace talvor::ui {

// The system print dialog on `printer` (already pointed at the chosen printer); true when the user
// confirms it. Under a test responder it is asked as a Yes/No question titled `title`.
bool confirm_print(QWidget* parent, QPrinter& printer, const QString& title);

}  // namespace talvor::ui
