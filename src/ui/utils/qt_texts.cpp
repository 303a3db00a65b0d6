/*
 * Supplies Indonesian texts for Qt's standard buttons, file dialog, file-system model, edit menus
 * and message-box detail button through a translator object. translate strips accelerator marks
 * from the source text. It then looks the text up in the button table for button-bearing contexts,
 * and in the dialog table for dialog contexts. An unmatched text returns a null string so Qt looks
 * elsewhere. install_indonesian_qt_texts installs this translator, then Qt's own Indonesian qtbase
 * catalogue when it loads.
 */
#include "ui/utils/qt_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Keys are the source texts without their "&" accelerator marks.
using Table = QHash<QString, QString>;

// Standard buttons, as the platform theme and the dialog button box name them.
const Table& button_texts() {
    // Built once on first call and shared afterwards. Values keep "&" where an accelerator is
    // wanted, e.g. "&Ya", while keys have none so they match after stripping; both "OK" and "Ok"
    // give "OK".
    static const Table table{
        {u"OK"_s, u"OK"_s},
        {u"Ok"_s, u"OK"_s},
        {u"Cancel"_s, u"Batal"_s},
        {u"Yes"_s, u"&Ya"_s},
        {u"No"_s, u"&Tidak"_s},
        {u"Yes to All"_s, u"Ya untuk Semua"_s},
        {u"No to All"_s, u"Tidak untuk Semua"_s},
        {u"Save"_s, u"Simpan"_s},
        {u"Save All"_s, u"Simpan Semua"_s},
        {u"Open"_s, u"Buka"_s},
        {u"Close"_s, u"Tutup"_s},
        {u"Close without Saving"_s, u"Tutup tanpa Menyimpan"_s},
        {u"Don't Save"_s, u"Jangan Simpan"_s},
        {u"Discard"_s, u"Buang"_s},
        {u"Apply"_s, u"Terapkan"_s},
        {u"Reset"_s, u"Atur Ulang"_s},
        {u"Restore Defaults"_s, u"Kembalikan Bawaan"_s},
        {u"Help"_s, u"Bantuan"_s},
        {u"Abort"_s, u"Hentikan"_s},
        {u"Retry"_s, u"Coba Lagi"_s},
        {u"Ignore"_s, u"Abaikan"_s},
    };
    return table;
}

// The file dialog, its folder model and the edit menus.
const Table& dialog_texts() {
    // Keys must equal Qt's source text exactly, because lookup is by the whole string. Values keep
    // %1 so the arg() call on the translated text still fills it in.
    static const Table table{
        // QFileDialog
        {u"Look in:"_s, u"Lihat di:"_s},
        {u"File name:"_s, u"Nama &file:"_s},
        {u"Folder:"_s, u"Folder:"_s},
        {u"Directory:"_s, u"Folder:"_s},
        {u"Files of type:"_s, u"Jenis file:"_s},
        {u"Back"_s, u"Kembali"_s},
        {u"Forward"_s, u"Maju"_s},
        {u"Parent Directory"_s, u"Folder Induk"_s},
        {u"Create New Folder"_s, u"Buat Folder Baru"_s},
        {u"List View"_s, u"Tampilan Daftar"_s},
        {u"Detail View"_s, u"Tampilan Rinci"_s},
        {u"Sidebar"_s, u"Panel Samping"_s},
        {u"Go back"_s, u"Kembali"_s},
        {u"Go forward"_s, u"Maju"_s},
        {u"Go to the parent directory"_s, u"Ke folder induk"_s},
        {u"Create a New Folder"_s, u"Buat folder baru"_s},
        {u"Change to list view mode"_s, u"Tampilkan sebagai daftar"_s},
        {u"Change to detail view mode"_s, u"Tampilkan dengan rincian"_s},
        {u"List of places and bookmarks"_s, u"Daftar tempat dan penanda"_s},
        {u"Open"_s, u"Buka"_s},
        {u"Save As"_s, u"Simpan Sebagai"_s},
        {u"Choose"_s, u"Pilih"_s},
        {u"Rename"_s, u"&Ganti Nama"_s},
        {u"Delete"_s, u"&Hapus"_s},
        {u"Show hidden files"_s, u"Tampilkan file &tersembunyi"_s},
        {u"New Folder"_s, u"Folder &Baru"_s},
        {u"All Files (*)"_s, u"Semua File (*)"_s},
        {u"My Computer"_s, u"Komputer"_s},
        {u"Computer"_s, u"Komputer"_s},
        {u"Recent Places"_s, u"Tempat Terakhir"_s},
        {u"Find Directory"_s, u"Pilih Folder"_s},
        {u"Are you sure you want to delete '%1'?"_s, u"Yakin ingin menghapus '%1'?"_s},
        {u"%1 already exists.\nDo you want to replace it?"_s, u"%1 sudah ada.\nGanti file tersebut?"_s},
        {u"%1\nFile not found.\nPlease verify the correct file name was given."_s,
         u"%1\nFile tidak ditemukan.\nPeriksa kembali nama filenya."_s},
        {u"%1\nDirectory not found.\nPlease verify the correct directory name was given."_s,
         u"%1\nFolder tidak ditemukan.\nPeriksa kembali nama foldernya."_s},
        // QFileSystemModel
        {u"Name"_s, u"Nama"_s},
        {u"Size"_s, u"Ukuran"_s},
        {u"Type"_s, u"Jenis"_s},
        {u"Date Modified"_s, u"Tanggal Diubah"_s},
        {u"File Folder"_s, u"Folder"_s},
        {u"Folder"_s, u"Folder"_s},
        {u"Drive"_s, u"Drive"_s},
        {u"File"_s, u"File"_s},
        {u"Unknown"_s, u"Tidak diketahui"_s},
        // QLineEdit / QWidgetTextControl context menus
        {u"Undo"_s, u"&Urungkan"_s},
        {u"Redo"_s, u"&Ulangi"_s},
        {u"Cut"_s, u"&Potong"_s},
        {u"Copy"_s, u"&Salin"_s},
        {u"Paste"_s, u"&Tempel"_s},
        {u"Select All"_s, u"Pilih &Semua"_s},
        {u"Copy Link Location"_s, u"Salin &Lokasi Tautan"_s},
        // QMessageBox
        {u"Show Details..."_s, u"Tampilkan Rincian..."_s},
        {u"Hide Details..."_s, u"Sembunyikan Rincian..."_s},
    };
    return table;
}

QString without_accelerator(const char* text) {
    QString plain = QString::fromUtf8(text);
    // "&&" is a literal ampersand; a single "&" only marks the accelerator.
    plain.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u"\x01"_s, u"&"_s);
    return plain;
}

}  // namespace

// The disambiguation and plural count are ignored, so every variant of a source text gets the same
// answer. A null context or source yields a null string, meaning no translation.
QString IndonesianQtTexts::translate(const char* context, const char* source_text, const char*, int) const {
    if (!context || !source_text) return {};
    const QByteArrayView scope(context);
    const QString key = without_accelerator(source_text);
    // QFileDialog and QMessageBox appear in both lists, so for them the button table is tried
    // first and the dialog table second; "Open" is in both and gives the same text either way.
    if (scope == "QPlatformTheme" || scope == "QDialogButtonBox" || scope == "QMessageBox" ||
        scope == "QInputDialog" || scope == "QFileDialog") {
        if (auto found = button_texts().constFind(key); found != button_texts().constEnd()) return *found;
    }
    if (scope == "QFileDialog" || scope == "QFileSystemModel" || scope == "QLineEdit" ||
        scope == "QWidgetTextControl" || scope == "QMessageBox" || scope == "QFileInfoGatherer" ||
        scope == "QSidebar" || scope == "QFileDialogPrivate") {
        if (auto found = dialog_texts().constFind(key); found != dialog_texts().constEnd()) return *found;
    }
    return {};
}

bool install_indonesian_qt_texts(QCoreApplication& app) {
    // Installed first, so it is asked last: Qt's own catalogue wins where it has a text.
    QCoreApplication::installTranslator(new IndonesianQtTexts(&app));
    // Both translators are parented to app and live as long as it; this one is deleted by hand on
    // failure because it was never installed.
    auto* system = new QTranslator(&app);
    // Looks for Qt's qtbase catalogue for Indonesian in Qt's translations folder. The result is
    // true only when that catalogue loaded; the table-based translator is installed either way.
    if (system->load(QLocale(QLocale::Indonesian, QLocale::Indonesia), u"qtbase"_s, u"_"_s,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(system);
        return true;
    }
    delete system;
    return false;
}

}  // namespace talvor::ui
