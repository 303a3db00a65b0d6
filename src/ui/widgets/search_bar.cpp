/*
 * Builds the product list's top row: a search field that takes the spare width, followed by seven
 * buttons in a fixed order. A local lambda makes each button with its text, kind and icon, gives
 * it an object name and adds it to the row. Detail, delete and stock start hidden, and the owner
 * must show them.
 */
#include "ui/widgets/search_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "ui/styles/icons.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

QLineEdit* make_search_field(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(42);
    field->setClearButtonEnabled(true);
    // The icon colour is the theme's secondary text colour at the moment the field is made.
    const QIcon search_icon = themed_icon(u"search"_s, QColor(get_theme().text_secondary));
    // When the icon is null, the field is left without a leading action.
    if (!search_icon.isNull()) field->addAction(search_icon, QLineEdit::LeadingPosition);
    return field;
}

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"SearchBar"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    search_input_ = make_search_field(u"Cari berdasarkan nama atau barcode..."_s, this);
    search_input_->setObjectName(u"SearchInput"_s);
    // Stretch factor 1 lets the field take all the width the buttons leave.
    row->addWidget(search_input_, 1);

    const auto make = [this, row](const QString& text, const QString& kind, const QString& icon,
                                  const QString& object_name) {
        auto* button = new BaseButton(text, kind, icon, this);
        button->setObjectName(object_name);
        // Each button is at least 96 pixels wide and is added without stretch, so only the field
        // grows.
        button->setMinimumWidth(96);
        row->addWidget(button);
        return button;
    };
    add_button_ = make(u"Tambah"_s, u"primary"_s, u"add"_s, u"SearchBarAdd"_s);
    detail_button_ = make(u"Detail / Edit"_s, u"secondary"_s, u"edit"_s, u"SearchBarDetail"_s);
    delete_button_ = make(u"Hapus"_s, u"danger"_s, u"delete"_s, u"SearchBarDelete"_s);
    stock_button_ = make(u"Stok"_s, u"secondary"_s, u"inventory"_s, u"SearchBarStock"_s);
    import_button_ = make(u"Import"_s, u"secondary"_s, u"import"_s, u"SearchBarImport"_s);
    export_button_ = make(u"Export"_s, u"secondary"_s, u"export"_s, u"SearchBarExport"_s);
    barcode_button_ = make(u"Barcode"_s, u"secondary"_s, u"barcode"_s, u"SearchBarBarcode"_s);
    detail_button_->hide();
    delete_button_->hide();
    stock_button_->hide();
}

}  // namespace talvor::ui
