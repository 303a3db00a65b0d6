#pragma once

#include <QDateEdit>
#include <QLocale>
#include <QString>

namespace talvor::ui {

// A date field that writes its date as every date on screen does: "18 Des 2026", with the Indonesian
// month names whatever the computer's language, and a calendar to pick from.
inline void show_shop_dates(QDateEdit* edit) {
    edit->setCalendarPopup(true);
    edit->setLocale(QLocale(QLocale::Indonesian, QLocale::Indonesia));
    edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
}

}  // namespace talvor::ui
