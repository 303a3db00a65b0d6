#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace talvor::ui {

// A button of the narrow payment rail and its drawer: narrow side padding that survives a theme change,
// and Enter clicks it as Space does.
QPushButton* rail_button(const QString& text, const QString& tooltip, QWidget* parent, const QString& name);
// A word-wrapped plain-text label of the rail.
QLabel* rail_label(const QString& text, QWidget* parent, const QString& name = {});

}  // namespace talvor::ui
