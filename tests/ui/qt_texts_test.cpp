/*
 * Checks that the Indonesian translator for Qt's own texts renames standard dialog buttons, file
 * dialog texts and line edit menu texts by their context. Other contexts and unknown texts are
 * left as they are. The fixture installs the translator for each test and removes it afterwards,
 * so lookups go through QCoreApplication just as any widget's would.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "support/ui_application.h"
#include "ui/utils/qt_texts.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// ApplicationFirst is a base class, so it is constructed before the texts_ member and before the
// constructor body runs.
class QtTextsTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    QtTextsTest() { QCoreApplication::installTranslator(&texts_); }
    // Removing the translator again keeps later tests on Qt's default texts.
    ~QtTextsTest() override { QCoreApplication::removeTranslator(&texts_); }

    IndonesianQtTexts texts_;
};

TEST_F(QtTextsTest, StandardButtonsSpeakIndonesian) {
    struct Case {
        QDialogButtonBox::StandardButton button;
        QString text;
    };
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Save | QDialogButtonBox::Open |
                         QDialogButtonBox::Close);
    // Only Yes and No keep an accelerator ampersand in their Indonesian text.
    for (const Case& c : {Case{QDialogButtonBox::Ok, u"OK"_s}, Case{QDialogButtonBox::Cancel, u"Batal"_s},
                          Case{QDialogButtonBox::Yes, u"&Ya"_s}, Case{QDialogButtonBox::No, u"&Tidak"_s},
                          Case{QDialogButtonBox::Save, u"Simpan"_s}, Case{QDialogButtonBox::Open, u"Buka"_s},
                          Case{QDialogButtonBox::Close, u"Tutup"_s}}) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_EQ(box.button(c.button)->text(), c.text);
    }
}

TEST_F(QtTextsTest, FileDialogAndEditMenuTextsAreLookedUpByContextWithoutAccelerators) {
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Files of type:"), u"Jenis file:"_s);
    // The accelerator may be dropped in one context, as with &Save here, and kept in another, as
    // with &Paste.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), u"Simpan"_s);
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Date Modified"), u"Tanggal Diubah"_s);
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Paste"), u"&Tempel"_s);
    // Another context keeps its own words: the table never renames the program's own texts.
    EXPECT_EQ(QCoreApplication::translate("talvor", "Cancel"), u"Cancel"_s);
    // A text absent from the table comes back unchanged.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Something new"), u"Something new"_s);

    QLineEdit edit;
    // The caller owns the menu Qt returns, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // The shortcut follows a tab.
    for (const QAction* action : menu->actions())
        texts.append(action->text().section(u'\t', 0, 0));
    EXPECT_TRUE(texts.contains(u"&Salin"_s)) << texts.join(u", "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"Pilih &Semua"_s)) << texts.join(u", "_s).toStdString();
}

}  // namespace
}  // namespace talvor::ui
