#pragma once

#include <QTranslator>

class QCoreApplication;

namespace talvor::ui {

// Indonesian for the texts Qt draws itself: standard buttons (OK, Cancel, Yes, No), the file dialog, the
// input dialogs and the edit menus of text fields. Everything the program writes is Indonesian already;
// without this, a message box would still offer "Cancel" beside "Simpan".
class IndonesianQtTexts : public QTranslator {
    Q_OBJECT

  public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source_text, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

// Installs Qt's own Indonesian catalogue when the system has one, and the table above beneath it for
// whatever that catalogue lacks (or in its place). Returns whether the system catalogue was found.
bool install_indonesian_qt_texts(QCoreApplication& app);

}  // namespace talvor::ui
