/*
 * Builds the store identity editor as two cards side by side: a form of length-limited text
 * fields, and a logo card with a preview, a read-only path and choose/clear buttons. load() fills
 * the fields while loading_ is set, so their change handlers stay quiet, and values() reads them
 * back as typed. Every user edit and every logo path change emits changed(). The preview depends
 * on the resolve_logo callback given at construction: the stored path text is turned into a file,
 * then checked, read and scaled, and each failure leaves a placeholder text in the preview. The
 * footer box has no length limit of its own, so its change handler cuts it to kFooterLimit.
 */
#include "ui/pages/settings/store_section.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Box the logo is scaled into, keeping its aspect ratio: a 600x200 image shows as 300x100, because
// the width factor 0.5 is smaller than the height factor 0.85.
constexpr int kPreviewWidth = 300;
constexpr int kPreviewHeight = 170;
constexpr int kFieldHeight = 40;

// setMaxLength makes the line edit refuse or truncate input beyond `limit`, so typed and pasted
// text never exceeds it and values() needs no checks of its own.
QLineEdit* limited_edit(const QString& object_name, int limit, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(object_name);
    edit->setMaxLength(limit);
    edit->setMinimumHeight(kFieldHeight);
    return edit;
}

// Plain text format, so a label is never read as rich text.
QLabel* form_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

StoreSection::StoreSection(std::function<QString(const QString&)> resolve_logo, QWidget* parent)
    : QWidget(parent), resolve_logo_(std::move(resolve_logo)) {
    setObjectName(u"storeSection"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // The identity card has no title; the logo card has one.
    auto* identity = new BaseCard({}, this);
    auto* form = new QFormLayout();
    form->setSpacing(10);
    name_edit_ = limited_edit(u"storeNameEdit"_s, kNameLimit, identity);
    address_edit_ = limited_edit(u"storeAddressEdit"_s, kAddressLimit, identity);
    phone_edit_ = limited_edit(u"storePhoneEdit"_s, kPhoneLimit, identity);
    footer_edit_ = new QPlainTextEdit(identity);
    footer_edit_->setObjectName(u"storeFooterEdit"_s);
    footer_edit_->setPlaceholderText(u"Terima kasih atas kunjungan Anda."_s);
    footer_edit_->setTabChangesFocus(true);
    footer_edit_->setMinimumHeight(90);
    footer_edit_->setMaximumHeight(120);
    form->addRow(form_label(u"Nama Toko"_s, identity), name_edit_);
    form->addRow(form_label(u"Alamat"_s, identity), address_edit_);
    form->addRow(form_label(u"Telepon"_s, identity), phone_edit_);
    form->addRow(form_label(u"Footer Struk"_s, identity), footer_edit_);
    identity->body_layout()->addLayout(form);
    // Stretch 3 against 2 for the logo card gives the identity card three fifths of any spare
    // width.
    row->addWidget(identity, 3);

    auto* logo = new BaseCard(u"Logo"_s, this);
    logo_preview_ = new QLabel(logo);
    logo_preview_->setObjectName(u"storeLogoPreview"_s);
    logo_preview_->setTextFormat(Qt::PlainText);
    logo_preview_->setAlignment(Qt::AlignCenter);
    logo_preview_->setFixedSize(kPreviewWidth, kPreviewHeight);
    logo_path_edit_ = new QLineEdit(logo);
    logo_path_edit_->setObjectName(u"storeLogoPathEdit"_s);
    logo_path_edit_->setReadOnly(true);
    logo_path_edit_->setMinimumHeight(kFieldHeight);
    auto* choose = new BaseButton(u"Pilih Logo"_s, u"secondary"_s, {}, logo);
    choose->setObjectName(u"storeChooseLogoButton"_s);
    auto* clear = new BaseButton(u"Hapus Logo"_s, u"danger"_s, {}, logo);
    clear->setObjectName(u"storeClearLogoButton"_s);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(choose);
    buttons->addWidget(clear);
    logo->body_layout()->addWidget(logo_preview_, 0, Qt::AlignHCenter);
    logo->body_layout()->addWidget(logo_path_edit_);
    logo->body_layout()->addLayout(buttons);
    logo->body_layout()->addStretch(1);
    row->addWidget(logo, 2);

    // The three line edits share one handler that stays silent while load() fills them.
    for (QLineEdit* edit : {name_edit_, address_edit_, phone_edit_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!loading_) emit changed();
        });
    }
    // limit_footer runs before the change is announced, and it also runs during load(), so a
    // stored footer longer than 240 characters is cut as it loads. A cut sets the text again,
    // which runs this handler once more inside the first run, so one edit can emit changed()
    // twice.
    connect(footer_edit_, &QPlainTextEdit::textChanged, this, [this] {
        limit_footer();
        if (!loading_) emit changed();
    });
    connect(choose, &QPushButton::clicked, this, &StoreSection::choose_logo);
    connect(clear, &QPushButton::clicked, this, &StoreSection::clear_logo);
    // The path is still empty here, so the preview starts with the "no logo" text and the resolver
    // is not called.
    refresh_preview();
}

// Nothing listens to the logo path field, so load() must refresh the preview itself, after
// loading_ is cleared.
void StoreSection::load(const SettingsMap& settings) {
    loading_ = true;
    name_edit_->setText(settings.value(u"store_name"_s));
    address_edit_->setText(settings.value(u"store_address"_s));
    phone_edit_->setText(settings.value(u"store_phone"_s));
    footer_edit_->setPlainText(settings.value(u"receipt_footer"_s));
    logo_path_edit_->setText(settings.value(u"receipt_logo_path"_s));
    loading_ = false;
    refresh_preview();
}

// Keys match the ones load() reads, so a load followed by values() returns the same five entries,
// apart from a footer that load() cut.
SettingsMap StoreSection::values() const {
    return {
        {u"store_name"_s, name_edit_->text()},
        {u"store_address"_s, address_edit_->text()},
        {u"store_phone"_s, phone_edit_->text()},
        {u"receipt_footer"_s, footer_edit_->toPlainText()},
        {u"receipt_logo_path"_s, logo_path_edit_->text()},
    };
}

// An unchanged path returns early: choosing the file already shown gives no refresh and no
// changed().
void StoreSection::set_logo_path(const QString& path) {
    if (logo_path_edit_->text() == path) return;
    logo_path_edit_->setText(path);
    refresh_preview();
    if (!loading_) emit changed();
}

// An empty result, as when the file dialog is cancelled, keeps the current logo.
void StoreSection::choose_logo() {
    const QString chosen = open_file_name(this, u"Pilih Logo"_s, {}, u"Gambar (*.png *.jpg *.jpeg *.bmp)"_s);
    if (!chosen.isEmpty()) set_logo_path(chosen);
}

// An empty path shows the "no logo" text and emits changed() only if a logo was set.
void StoreSection::clear_logo() {
    set_logo_path({});
}

// Example: pasting that makes 300 characters keeps the first 240. setPlainText moves the cursor,
// so it is put back at the end, where typing continues.
void StoreSection::limit_footer() {
    const QString text = footer_edit_->toPlainText();
    if (text.size() <= kFooterLimit) return;
    // Cut while typing or pasting; the signal this raises again finds the text within the limit.
    footer_edit_->setPlainText(text.left(kFooterLimit));
    QTextCursor cursor = footer_edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    footer_edit_->setTextCursor(cursor);
}

void StoreSection::refresh_preview() {
    // Whitespace-only text counts as no logo, and the resolver is only asked about non-empty
    // paths.
    const QString stored = logo_path_edit_->text().trimmed();
    const QString file = stored.isEmpty() ? QString() : resolve_logo_(stored);
    // The old image is dropped first, so every branch below leaves either a text or the new image,
    // never a stale picture.
    logo_preview_->setPixmap({});
    // A resolved path that is missing or names a directory gets the "no logo" text, the same as an
    // empty one.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        logo_preview_->setText(u"Belum ada logo"_s);
        return;
    }
    QImageReader reader(file);
    const QImage image = reader.read();
    // An existing file that cannot be decoded gets its own message, so the user can tell it apart
    // from a missing one.
    if (image.isNull()) {
        logo_preview_->setText(u"Logo tidak dapat dibaca"_s);
        return;
    }
    logo_preview_->setText({});
    logo_preview_->setPixmap(QPixmap::fromImage(
        image.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace talvor::ui
