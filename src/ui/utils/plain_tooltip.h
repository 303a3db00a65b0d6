#pragma once

#include <QString>
#include <QTextDocument>

namespace talvor::ui {

// Qt shows a tool tip as rich text when it merely looks like markup, so a product called "<b>Kopi</b>"
// would turn bold. Tool tips that carry user text go through here and always read as typed.
inline QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace talvor::ui
