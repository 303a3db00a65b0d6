#pragma once

// Semantic icon names mapped to the program's SVG line icons (resources/icons/<file>.svg).

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;

namespace talvor::ui {

// "products" -> "box"; names without an alias are used as the file name itself, lower-cased.
QString icon_file_name(const QString& name);
// Absolute path of the icon's SVG file (which may not exist).
QString icon_path(const QString& name);
// The icon drawn in `color` (default: the theme's primary text); an empty icon when the file is missing.
QIcon themed_icon(const QString& name, const QColor& color = {});

// The icon name a button with this text gets ("Batalkan Hold" -> "delete"), empty for none.
QString infer_action_icon(const QString& text);

// Sets the icon (size 18 by default), the tool tip when given, and the accessible name: the given one,
// else the tool tip, else the control's text, without "&".
void apply_icon(QAbstractButton* control, const QString& icon_name, const QString& tool_tip = {},
                const QString& accessible_name = {}, int size = 18, const QColor& color = {});

}  // namespace talvor::ui
