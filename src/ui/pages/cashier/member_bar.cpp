/*
 * Finds the sale's member from one line edit. Typing fills a debounced suggestion list, picking a
 * suggestion emits suggestion_chosen, and Enter emits lookup_requested with the trimmed text, as
 * for a scanned card. The page answers by calling show_member or clear_member, which alone set or
 * clear selected_, the status line and the clear button. Editing the text away from the shown
 * member's name or barcode drops the selection and emits selection_dropped. suggestions_ and the
 * completer's string list are filled together, so a chosen label maps back to its Member through
 * suggestion_label.
 */
#include "ui/pages/cashier/member_bar.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/utils/debouncer.h"
#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

MemberBar::MemberBar(Search search, bool can_add, QWidget* parent)
    : QFrame(parent), search_(std::move(search)) {
    setObjectName(u"cashierMemberBar"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(u"Member"_s, this);
    title->setStyleSheet(u"font-weight: 700;"_s);
    clear_button_ = new QToolButton(this);
    clear_button_->setObjectName(u"memberClearButton"_s);
    clear_button_->setText(u"✕"_s);
    clear_button_->setToolTip(u"Hapus member dari transaksi"_s);
    clear_button_->hide();
    add_button_ = new QToolButton(this);
    add_button_->setObjectName(u"memberAddButton"_s);
    add_button_->setText(u"+"_s);
    add_button_->setPopupMode(QToolButton::InstantPopup);
    // Owned by the button; its one action only emits add_requested.
    auto* menu = new QMenu(add_button_);
    menu->addAction(u"Tambah pelanggan baru"_s, this, &MemberBar::add_requested);
    add_button_->setMenu(menu);
    add_button_->setVisible(can_add);
    head->addWidget(title, 1);
    head->addWidget(clear_button_);
    head->addWidget(add_button_);
    layout->addLayout(head);
    // The button only emits clear_requested; the page decides and then calls clear_member.
    connect(clear_button_, &QToolButton::clicked, this, &MemberBar::clear_requested);

    field_ = new QLineEdit(this);
    field_->setObjectName(u"memberField"_s);
    field_->setPlaceholderText(u"Scan member / cari nama / no. HP  (Ctrl+M)"_s);
    field_->setToolTip(u"Ctrl+M untuk fokus pencarian member"_s);
    field_->setMinimumHeight(40);
    layout->addWidget(field_);
    completions_ = new QStringListModel(this);
    completer_ = new QCompleter(completions_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // MatchContains lets a typed phone fragment or barcode match anywhere in a label.
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    field_->setCompleter(completer_);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& label) {
                // The label is matched back to a Member by its text; if two members share a label,
                // the first one wins.
                if (const auto member = suggestion_for(label)) emit suggestion_chosen(*member);
            });
    field_->installEventFilter(this);
    // While the suggestions show, keys go to their list, which hands Enter to the field past its filter.
    completer_->popup()->installEventFilter(this);

    status_ = new QLabel(this);
    status_->setObjectName(u"memberStatusLabel"_s);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setMaximumHeight(38);
    status_->hide();
    layout->addWidget(status_);

    // Suggestions run through the debouncer rather than on every keystroke; show_member,
    // clear_member and Enter cancel a pending run.
    debounce_ = new Debouncer(
        this, [this] { run_suggestions(); }, kSuggestDelayMs);
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // textEdited fires only for the user's edits, not for show_member's setText, so showing a
        // member never drops it. Example: with "Ani" shown, typing "Ani B" drops the selection.
        if (selected_ && !text_names_selected()) {
            selected_.reset();
            status_->hide();
            clear_button_->hide();
            emit selection_dropped();
        }
        debounce_->trigger();
    });
}

QString MemberBar::masked_phone(const QString& phone) {
    // The shop's one masking rule, which also hides part of a short number.
    return talvor::masked_phone(phone);
}

QString MemberBar::suggestion_label(const Member& member) {
    return QStringList{member.name.isEmpty() ? u"-"_s : member.name, masked_phone(member.phone),
                       member.barcode.isEmpty() ? u"-"_s : member.barcode}
        .join(u" · "_s);
}

void MemberBar::run_suggestions() {
    const QString text = field_->text().trimmed();
    suggestions_.clear();
    if (!text.isEmpty()) {
        for (Member& member : search_(text)) {
            // Inactive members are skipped before the cap, so they never take one of the
            // kMaxSuggestions places.
            if (!member.is_active) continue;
            suggestions_.push_back(std::move(member));
            if (static_cast<int>(suggestions_.size()) == kMaxSuggestions) break;
        }
    }
    QStringList labels;
    for (const Member& member : suggestions_)
        labels << suggestion_label(member);
    completions_->setStringList(labels);
    // The popup opens only while the field has focus, since the debounced run may fire after focus
    // has moved on.
    if (!labels.isEmpty() && field_->hasFocus()) completer_->complete();
}

std::optional<Member> MemberBar::suggestion_for(const QString& text) const {
    for (const Member& member : suggestions_)
        if (suggestion_label(member) == text) return member;
    return std::nullopt;
}

bool MemberBar::text_names_selected() const {
    if (!selected_) return false;
    const QString text = field_->text().trimmed();
    // The barcode counts only when the member has one.
    return text == selected_->name || (!selected_->barcode.isEmpty() && text == selected_->barcode);
}

void MemberBar::show_member(const Member& member, const QString& status) {
    selected_ = member;
    // The pending run and popup are cancelled so that suggestions from earlier typing do not
    // reopen over the shown member.
    debounce_->cancel();
    hide_popup();
    // A nameless member shows the barcode, which text_names_selected also accepts as the selected
    // text.
    field_->setText(member.name.isEmpty() ? member.barcode : member.name);
    status_->setText(status);
    status_->show();
    clear_button_->show();
}

void MemberBar::clear_member() {
    selected_.reset();
    debounce_->cancel();
    hide_popup();
    // Both suggestion stores are emptied together, keeping suggestion_for consistent with what the
    // completer can offer.
    suggestions_.clear();
    completions_->setStringList({});
    field_->clear();
    status_->clear();
    status_->hide();
    clear_button_->hide();
}

void MemberBar::hide_popup() {
    if (completer_->popup()) completer_->popup()->hide();
}

bool MemberBar::popup_visible() const {
    return completer_->popup() && completer_->popup()->isVisible();
}

void MemberBar::stop_timers() {
    debounce_->cancel();
}

bool MemberBar::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; every other event goes to QFrame.
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    const int code = static_cast<QKeyEvent*>(event)->key();
    const bool enter = code == Qt::Key_Return || code == Qt::Key_Enter;
    // Enter in the field with the popup hidden looks up the text and cancels the debounce, so no
    // suggestion popup opens after the lookup; returning true keeps the key from the field.
    if (watched == field_ && enter && !popup_visible()) {
        debounce_->cancel();
        emit lookup_requested(field_->text().trimmed());
        return true;
    }
    // Enter on the open suggestions without a chosen row: the typed text (a scanned member card) is
    // looked up, as without the list; a chosen row is left to the completer.
    if (watched == completer_->popup() && enter && !completer_->popup()->currentIndex().isValid()) {
        // The popup is hidden first so the lookup's result is not shown under a stale list.
        hide_popup();
        debounce_->cancel();
        emit lookup_requested(field_->text().trimmed());
        return true;
    }
    // Other keys, and Enter on a chosen row, pass on to the completer and the field.
    return QFrame::eventFilter(watched, event);
}

}  // namespace talvor::ui
