/*
 * Builds the start-up message boxes from one shared request template and shows them through
 * show_message. startup_request sets the application-modal, stay-on-top and centring flags for
 * every box. The OK-only boxes use standard buttons, while the two database prompts use custom
 * buttons chosen by index.
 */
#include "ui/dialogs/startup_prompts.h"

#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Shared by both database prompts so they read as one exchange.
const QString kDatabaseMissingTitle = u"Data TALVOR POS Tidak Ditemukan"_s;

MessageRequest startup_request(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                               const QString& text) {
    MessageRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.application_modal = true;
    request.stay_on_top = true;
    request.center_on_screen = true;
    return request;
}

// Ok is the default and the escape button, so Enter, Escape and a click all just dismiss the box.
void show_ok_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message,
                 const QString& object_name) {
    MessageRequest request = startup_request(parent, icon, title, message);
    request.standard_buttons = QMessageBox::Ok;
    request.default_button = QMessageBox::Ok;
    request.escape_button = QMessageBox::Ok;
    request.object_name = object_name;
    show_message(request);
}

}  // namespace

bool confirm_create_database(QWidget* parent, const QString& database_path) {
    MessageRequest request = startup_request(parent, QMessageBox::Question, kDatabaseMissingTitle,
                                             u"TALVOR POS tidak menemukan database toko."_s);
    // The checked path is shown so the user can tell whether the wrong location was looked at.
    request.informative_text = u"Lokasi yang diperiksa:\n"_s + database_path +
                               u"\n\nMembuat database baru akan memulai data toko kosong."_s;
    request.buttons = {u"Buat Database Baru"_s, u"Batal"_s};
    // A stray Enter must not create an empty shop database: "Batal" is both default and escape.
    request.default_index = 1;
    request.escape_index = 1;
    request.object_name = u"confirmCreateDatabaseBox"_s;
    // Index 0 is "Buat Database Baru", so only that button answers true.
    return show_message(request).clicked(0);
}

void show_database_cancelled(QWidget* parent, const QString& database_path) {
    MessageRequest request = startup_request(parent, QMessageBox::Information, kDatabaseMissingTitle,
                                             u"TALVOR POS tidak dapat dilanjutkan tanpa database."_s);
    // States that nothing was touched before naming the checked path.
    request.informative_text =
        u"Tidak ada data yang dibuat, dihapus, atau diubah.\n\nLokasi yang diperiksa:\n"_s + database_path;
    request.buttons = {u"Tutup"_s};
    // The single button is both default and escape, so any dismissal goes through it.
    request.default_index = 0;
    request.escape_index = 0;
    request.object_name = u"databaseCancelledBox"_s;
    show_message(request);
}

// These three boxes differ only in icon and object name.
void show_startup_information(QWidget* parent, const QString& title, const QString& message) {
    show_ok_box(parent, QMessageBox::Information, title, message, u"startupInformationBox"_s);
}

void show_startup_warning(QWidget* parent, const QString& title, const QString& message) {
    show_ok_box(parent, QMessageBox::Warning, title, message, u"startupWarningBox"_s);
}

void show_startup_critical(QWidget* parent, const QString& title, const QString& message) {
    show_ok_box(parent, QMessageBox::Critical, title, message, u"startupCriticalBox"_s);
}

}  // namespace talvor::ui
