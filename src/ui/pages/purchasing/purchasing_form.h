#pragma once

#include <QAbstractItemModel>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QObject>
#include <QShortcut>
#include <QString>
#include <QTableView>

#include "ui/widgets/base_button.h"
#include "ui/widgets/record_table_model.h"
#include "utils/time_utils.h"

// Pieces the purchasing dialogs share.
namespace talvor::ui::purchasing_form {

// Runs a save with its button reading "Sedang memproses..." and disabled, and restores the button after.
template <class Save>
void run_busy(bool& busy, BaseButton* button, Save&& save) {
    busy = true;
    const QString idle_text = button->text();
    button->setText(QStringLiteral("Sedang memproses..."));
    button->setEnabled(false);
    save();
    button->setText(idle_text);
    button->setEnabled(true);
    busy = false;
}

// Ctrl+Enter runs the dialog's submit() while the dialog is active.
template <class Dialog>
void save_shortcut(Dialog* dialog) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        QObject::connect(new QShortcut(keys, dialog), &QShortcut::activated, dialog, &Dialog::submit);
}

// A calendar date field in YYYY-MM-DD, on today's shop date unless `date` is given.
inline QDateEdit* date_edit(const QString& object_name, QWidget* parent, const QDate& date = {}) {
    auto* edit = new QDateEdit(date.isValid() ? date : local_date_of(utc_now()), parent);
    edit->setObjectName(object_name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}

// A plain-text line.
inline QLabel* plain(const QString& text, QWidget* parent, const QString& object_name = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

// A read-only list of whole rows, one chosen at a time; Tab leaves it, the arrows move within it.
inline QTableView* make_table(QAbstractItemModel* model, QWidget* parent, const QString& object_name,
                              int stretch) {
    auto* table = new QTableView(parent);
    table->setObjectName(object_name);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    table->setAlternatingRowColors(true);
    return table;
}

inline BaseButton* button(const QString& text, const QString& object_name, QWidget* parent,
                          const QString& kind = QStringLiteral("secondary")) {
    auto* made = new BaseButton(text, kind, {}, parent);
    made->setObjectName(object_name);
    return made;
}

// The record of the table's current row, null when there is none.
template <class Record>
const Record* current_record(QTableView* table, RecordTableModel<Record>* model) {
    if (!table || !model) return nullptr;
    return model->record_at(table->currentIndex().row());
}

}  // namespace talvor::ui::purchasing_form
