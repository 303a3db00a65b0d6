/*
 * Runs one stock-count session at a time. start_count asks the adjustment service for a draft, and
 * its id in active_count_ gates searching, saving and posting. A product comes from typed search
 * results in the picker, from the full list, or from an exact lookup on Enter; choose() loads it
 * into the editor, update_preview shows the difference, and save_item stores it in the draft
 * before reload_items refreshes the table and totals. Users with `stock_count.draft_correct` can
 * edit or delete saved items. post_count confirms the totals, asks for a supervisor PIN when
 * approval is on and quantities differ, completes the count, resets the panel and emits posted().
 */
#include "ui/pages/inventory/stock_count_panel.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "services/inventory_service.h"
#include "services/product_service.h"
#include "services/stock_adjustment_service.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/inventory/inventory_parts.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/status_badge.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;
using talvor::ui::inventory::plain_label;
using talvor::ui::inventory::record_table;
using talvor::ui::inventory::set_column_widths;

namespace talvor::ui {
namespace {

const QString kTitle = u"Stok Opname"_s;
// Cap on typed search results shown in the picker.
constexpr int kPickerLimit = 8;
// Cap on entries when every product is listed with "Pilih Produk".
constexpr std::size_t kPickAllLimit = 200;
// Each picker entry holds two text lines: the name, then barcode, stock and unit.
constexpr int kEntryHeight = 52;
// With 52-pixel entries, about two and three quarter entries fit before the picker scrolls.
constexpr int kPickerMaxHeight = 146;

// Only positive values get a "+", because QString::number already writes the "-": 3 gives "+3", -2
// gives "-2" and 0 gives "0".
QString signed_number(std::int64_t value) {
    return (value > 0 ? u"+"_s : QString()) + QString::number(value);
}

QString variance_status(std::int64_t variance) {
    return variance == 0 ? u"Sesuai"_s : variance > 0 ? u"Lebih"_s : u"Kurang"_s;
}

// Column order matches the widths set in the constructor; the Status column is the one that
// stretches.
std::vector<RecordColumn<StockCountItem>> item_columns() {
    return {
        {u"Produk"_s, [](const StockCountItem& item) { return item.product_name; }},
        {u"Stok Sistem"_s, [](const StockCountItem& item) { return QString::number(item.system_qty); }, true},
        {u"Stok Fisik"_s, [](const StockCountItem& item) { return QString::number(item.physical_qty); }, true},
        {u"Selisih"_s, [](const StockCountItem& item) { return signed_number(item.variance); }, true},
        {u"Status"_s, [](const StockCountItem& item) { return variance_status(item.variance); }},
    };
}

}  // namespace

// plus adds up positive variances and minus adds up negative ones, so minus stays at or below
// zero. equal counts items with no variance, and value totals value_delta through checked_add. For
// variances 3, -2 and 0 this gives items 3, plus 3, minus -2 and equal 1, which the summary prints
// as "+3 / -2".
CountTotals count_totals(const std::vector<StockCountItem>& items) {
    CountTotals totals;
    for (const StockCountItem& item : items) {
        ++totals.items;
        if (item.variance > 0) totals.plus += item.variance;
        if (item.variance < 0) totals.minus += item.variance;
        if (item.variance == 0) ++totals.equal;
        totals.value = checked_add(totals.value, item.value_delta);
    }
    return totals;
}

// Both permissions are read once from the service's current user here, so they hold for the
// panel's lifetime.
StockCountPanel::StockCountPanel(StockAdjustmentService& counts, const InventoryService& inventory,
                                 const ProductService& products, QWidget* parent)
    : QWidget(parent),
      counts_(counts),
      inventory_(inventory),
      products_(products),
      costs_visible_(PermissionService::has_permission(counts.current_user(), u"inventory_cost.view")),
      can_correct_(PermissionService::has_permission(counts.current_user(), u"stock_count.draft_correct")) {
    setObjectName(u"stockCountPanel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_header());

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    items_model_ = new RecordTableModel<StockCountItem>(item_columns(), this);
    items_table_ = record_table(items_model_, this, u"stockCountItemsTable"_s);
    set_column_widths(items_table_, {200, 90, 80, 70});
    left->addWidget(items_table_, 1);
    // This connect must come after record_table has set the model, because the selection model
    // only exists from that point.
    connect(items_table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StockCountPanel::update_selection);

    auto* selection = new QHBoxLayout;
    item_label_ = plain_label(QString(), this, u"stockCountItemLabel"_s);
    edit_button_ = new BaseButton(u"Edit Draft"_s, u"secondary"_s, {}, this);
    edit_button_->setObjectName(u"stockCountEditButton"_s);
    delete_button_ = new BaseButton(u"Hapus dari Draft"_s, u"danger"_s, {}, this);
    delete_button_->setObjectName(u"stockCountDeleteButton"_s);
    selection->addWidget(item_label_, 1);
    selection->addWidget(edit_button_);
    selection->addWidget(delete_button_);
    left->addLayout(selection);
    connect(edit_button_, &QPushButton::clicked, this, &StockCountPanel::edit_selected);
    connect(delete_button_, &QPushButton::clicked, this, &StockCountPanel::delete_selected);

    // The editor and the summary keep their height and scroll on a small screen.
    auto* side = new QWidget(this);
    auto* right = new QVBoxLayout(side);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(build_editor());
    right->addWidget(build_summary());
    right->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"stockCountSideScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(side);
    body->addLayout(left, 3);
    body->addWidget(scroll, 2);
    layout->addLayout(body, 1);

    // Puts the panel in its no-session state. It has to run last because it touches nearly every
    // widget built above.
    clear();
}

QWidget* StockCountPanel::build_header() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    status_label_ = plain_label(u"Belum ada sesi opname aktif"_s, header, u"stockCountStatusLabel"_s);
    layout->addWidget(status_label_, 1);
    // The approval badge depends on the service setting at construction time and is never added
    // later.
    if (counts_.needs_approval()) {
        auto* badge = new StatusBadge(u"Memerlukan Otorisasi Supervisor jika terdapat selisih"_s, u"warning"_s, header);
        badge->setObjectName(u"stockCountSupervisorBadge"_s);
        layout->addWidget(badge);
    }
    start_button_ = new BaseButton(u"Mulai Opname"_s, u"primary"_s, {}, header);
    start_button_->setObjectName(u"stockCountStartButton"_s);
    layout->addWidget(start_button_);
    connect(start_button_, &QPushButton::clicked, this, &StockCountPanel::start_count);
    return header;
}

QWidget* StockCountPanel::build_editor() {
    auto* card = new BaseCard(u"PRODUK YANG SEDANG DIPROSES"_s, this);
    QVBoxLayout* layout = card->body_layout();
    auto* search_row = new QHBoxLayout;
    search_edit_ = new QLineEdit(card);
    search_edit_->setObjectName(u"stockCountSearchEdit"_s);
    search_edit_->setPlaceholderText(u"Scan barcode / cari produk"_s);
    // The event filter lets the arrow keys, Enter and Escape in the search field drive the picker
    // while typing focus stays in the field.
    search_edit_->installEventFilter(this);
    pick_button_ = new BaseButton(u"Pilih Produk"_s, u"secondary"_s, {}, card);
    pick_button_->setObjectName(u"stockCountPickButton"_s);
    search_row->addWidget(search_edit_, 1);
    search_row->addWidget(pick_button_);
    layout->addLayout(search_row);
    // textEdited fires only on user edits, so clearing the field in code does not start a new
    // search.
    connect(search_edit_, &QLineEdit::textEdited, this, &StockCountPanel::search_changed);
    connect(pick_button_, &QPushButton::clicked, this, &StockCountPanel::list_all);

    picker_status_ = plain_label(QString(), card, u"stockCountPickerStatus"_s);
    picker_status_->setProperty("muted", true);
    picker_status_->hide();
    layout->addWidget(picker_status_);
    picker_ = new QListWidget(card);
    picker_->setObjectName(u"stockCountPicker"_s);
    // NoFocus keeps keyboard focus in the search field, and the event filter moves the highlight
    // instead.
    picker_->setFocusPolicy(Qt::NoFocus);
    picker_->setMaximumHeight(kPickerMaxHeight);
    picker_->hide();
    layout->addWidget(picker_);
    // Picker rows follow the order of matches_, so a clicked row's index selects the matching
    // product.
    connect(picker_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { take_entry(picker_->row(item)); });

    empty_label_ = plain_label(u"Scan atau pilih produk untuk mencatat stok fisik."_s, card, u"stockCountEmptyLabel"_s);
    layout->addWidget(empty_label_);
    product_label_ = plain_label(QString(), card, u"stockCountProductLabel"_s);
    system_label_ = plain_label(QString(), card, u"stockCountSystemLabel"_s);
    difference_label_ = plain_label(QString(), card, u"stockCountDifferenceLabel"_s);
    value_label_ = plain_label(QString(), card, u"stockCountValueLabel"_s);
    difference_badge_ = new StatusBadge(QString(), u"neutral"_s, card);
    difference_badge_->setObjectName(u"stockCountDifferenceBadge"_s);
    for (QWidget* widget : std::initializer_list<QWidget*>{product_label_, system_label_, difference_label_,
                                                           value_label_, difference_badge_})
        layout->addWidget(widget);
    // update_preview sets this again on each refresh, so the label can only show when costs are
    // visible.
    value_label_->setVisible(costs_visible_);

    auto* form = new QFormLayout;
    physical_edit_ = new QLineEdit(card);
    physical_edit_->setObjectName(u"stockCountPhysicalEdit"_s);
    physical_edit_->setPlaceholderText(u"Integer unit dasar"_s);
    reason_edit_ = new QLineEdit(card);
    reason_edit_->setObjectName(u"stockCountReasonEdit"_s);
    reason_edit_->setPlaceholderText(u"Jelaskan penyebab selisih stok (wajib)"_s);
    reason_caption_ = plain_label(u"Alasan"_s, card);
    form->addRow(u"Stok Fisik"_s, physical_edit_);
    form->addRow(reason_caption_, reason_edit_);
    layout->addLayout(form);
    auto* hint = plain_label(u"Pilih produk sebelum mengisi stok fisik dan alasan."_s, card);
    hint->setProperty("muted", true);
    layout->addWidget(hint);
    save_button_ = new BaseButton(u"Simpan Draft"_s, u"primary"_s, {}, card);
    save_button_->setObjectName(u"stockCountSaveButton"_s);
    layout->addWidget(save_button_, 0, Qt::AlignRight);

    connect(physical_edit_, &QLineEdit::textChanged, this, &StockCountPanel::update_preview);
    // Enter on the quantity moves focus to an empty reason field if one is shown; otherwise it
    // saves, and save_item does its own checks.
    connect(physical_edit_, &QLineEdit::returnPressed, this, [this] {
        if (reason_edit_->isVisible() && reason_edit_->text().trimmed().isEmpty()) {
            reason_edit_->setFocus();
        } else {
            save_item();
        }
    });
    connect(reason_edit_, &QLineEdit::returnPressed, this, &StockCountPanel::save_item);
    connect(save_button_, &QPushButton::clicked, this, &StockCountPanel::save_item);
    return card;
}

QWidget* StockCountPanel::build_summary() {
    auto* card = new BaseCard(u"RINGKASAN SESI OPNAME"_s, this);
    QVBoxLayout* layout = card->body_layout();
    state_badge_ = new StatusBadge(u"BELUM DIMULAI"_s, u"neutral"_s, card);
    state_badge_->setObjectName(u"stockCountStateBadge"_s);
    layout->addWidget(state_badge_, 0, Qt::AlignLeft);
    totals_label_ = plain_label(QString(), card, u"stockCountTotalsLabel"_s);
    layout->addWidget(totals_label_);
    summary_label_ = plain_label(QString(), card, u"stockCountSummaryLabel"_s);
    layout->addWidget(summary_label_);
    hint_label_ = plain_label(QString(), card, u"stockCountHintLabel"_s);
    hint_label_->setProperty("muted", true);
    layout->addWidget(hint_label_);
    post_button_ = new BaseButton(u"Posting Opname"_s, u"primary"_s, {}, card);
    post_button_->setObjectName(u"stockCountPostButton"_s);
    layout->addWidget(post_button_, 0, Qt::AlignRight);
    connect(post_button_, &QPushButton::clicked, this, &StockCountPanel::post_count);
    return card;
}

void StockCountPanel::clear() {
    active_count_.reset();
    posted_ = false;
    matches_.clear();
    if (picker_) picker_->hide();
    if (picker_status_) picker_status_->hide();
    search_edit_->clear();
    items_model_->set_records({});
    status_label_->setText(u"Belum ada sesi opname aktif"_s);
    start_button_->setText(u"Mulai Opname"_s);
    start_button_->setEnabled(true);
    clear_editor();
    update_summary();
    update_selection();
}

// Only one draft may be open. If create_count throws, active_count_ stays empty and the panel
// remains in its not-started state.
void StockCountPanel::start_count() {
    if (active_count_) {
        information(this, kTitle, u"Sesi draft masih aktif."_s);
        return;
    }
    try {
        const StockCount count = counts_.create_count();
        active_count_ = count.id;
        posted_ = false;
        status_label_->setText(u"Sesi Opname #"_s + QString::number(count.id) + u" · DRAFT"_s);
        start_button_->setText(u"Sesi Aktif"_s);
        start_button_->setEnabled(false);
        reload_items();
        search_edit_->setFocus();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"start stock count"_s}, error);
    }
}

// Searching does nothing without a session. An empty keyword closes the picker, and anything else
// shows up to kPickerLimit products from search_first.
void StockCountPanel::search_changed(const QString& text) {
    if (!active_count_) return;
    const QString keyword = text.trimmed();
    if (keyword.isEmpty()) {
        matches_.clear();
        picker_->hide();
        picker_status_->hide();
        return;
    }
    try {
        std::vector<Product> found = products_.search_first(keyword, false, kPickerLimit);
        const QString status = found.empty() ? u"Produk tidak ditemukan."_s
                                             : u"%1 produk ditemukan · ↑/↓ lalu Enter"_s.arg(found.size());
        show_matches(std::move(found), status);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"search stock count product"_s}, error);
    }
}

void StockCountPanel::list_all() {
    if (!active_count_) return;
    try {
        std::vector<Product> all = products_.get_all();
        // The status counts the whole catalogue before trimming: with 350 products it reads "350
        // produk tersedia" while only the first 200 are listed.
        const QString status = u"%1 produk tersedia. Ketik untuk mempersempit hasil."_s.arg(all.size());
        // A large catalogue is narrowed by typing; the list shows its first entries only.
        if (all.size() > kPickAllLimit) all.resize(kPickAllLimit);
        show_matches(std::move(all), status);
        search_edit_->setFocus();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"list stock count products"_s}, error);
    }
}

// matches_ owns the listed products and picker rows index into it. The status line shows even when
// nothing was found, while the empty list itself is hidden.
void StockCountPanel::show_matches(std::vector<Product> products, const QString& status) {
    matches_ = std::move(products);
    picker_->clear();
    for (const Product& product : matches_) {
        auto* entry = new QListWidgetItem(product.name + u"\n"_s + product.barcode.value_or(u"-"_s) + u" · Stok: "_s +
                                              QString::number(product.stock) + u" · Satuan: "_s + product.base_unit,
                                          picker_);
        entry->setSizeHint(QSize(0, kEntryHeight));
    }
    picker_status_->setText(status);
    picker_status_->show();
    picker_->setVisible(!matches_.empty());
    // Nothing is highlighted at first, so the first Down selects row 0 and the first Up selects
    // the last row.
    picker_->setCurrentRow(-1);
}

bool StockCountPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the search field are handled here; every other event goes to the base
    // filter.
    if (watched != search_edit_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool listed = picker_->isVisible() && picker_->count() > 0;
    switch (key->key()) {
        case Qt::Key_Escape:
            // Escape is consumed only when it actually closes the picker, otherwise it passes on.
            if (!picker_->isVisible()) return false;
            picker_->hide();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            if (!listed) return false;
            const int count = picker_->count();
            int row = picker_->currentRow();
            // The highlight clamps at both ends. With 5 rows, Down from none gives 0 and Down from
            // 4 stays at 4; Up from none gives 4 and Up from 0 stays at 0.
            if (key->key() == Qt::Key_Down) {
                row = row < 0 ? 0 : std::min(row + 1, count - 1);
            } else {
                row = row < 0 ? count - 1 : std::max(row - 1, 0);
            }
            picker_->setCurrentRow(row);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QString typed = search_edit_->text().trimmed();
            if (!active_count_) {
                warning(this, kTitle, u"Mulai sesi opname sebelum menambahkan item."_s);
                return true;
            }
            // With no list showing, Enter treats the text as a scanned barcode or exact name and
            // looks it up directly.
            if (!listed) {
                exact_lookup(typed);
                return true;
            }
            // A scanned barcode wins over whatever is highlighted.
            for (const Product& product : matches_) {
                if (product.barcode && product.barcode->compare(typed, Qt::CaseInsensitive) == 0) {
                    exact_lookup(typed);
                    return true;
                }
            }
            // With no highlight, Enter takes the first match.
            take_entry(picker_->currentRow() >= 0 ? picker_->currentRow() : 0);
            return true;
        }
        default:
            return false;
    }
}

void StockCountPanel::take_entry(int row) {
    if (row < 0 || row >= static_cast<int>(matches_.size())) return;
    // The product is copied because choose() clears matches_.
    const Product product = matches_[static_cast<std::size_t>(row)];
    choose(product);
}

// Looks up one exact product through the inventory service. When nothing is found, the text is
// selected so the next scan replaces it.
void StockCountPanel::exact_lookup(const QString& keyword) {
    try {
        const std::optional<Product> product = inventory_.find_product(keyword);
        if (!product) {
            warning(this, kTitle, u"Produk tidak ditemukan."_s);
            search_edit_->selectAll();
            return;
        }
        choose(*product);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"find stock count product"_s}, error);
    }
}

// A newly chosen product starts with an empty quantity and reason; focus moves to the quantity for
// the next keystroke.
void StockCountPanel::choose(const Product& product) {
    chosen_ = product;
    matches_.clear();
    picker_->hide();
    picker_status_->hide();
    physical_edit_->clear();
    reason_edit_->clear();
    update_preview();
    physical_edit_->setFocus();
}

// Also leaves correction mode, so the next save adds an item instead of updating one.
void StockCountPanel::clear_editor() {
    chosen_.reset();
    correcting_ = false;
    save_button_->setText(u"Simpan Draft"_s);
    physical_edit_->clear();
    reason_edit_->clear();
    update_preview();
}

void StockCountPanel::update_preview() {
    const bool chosen = chosen_.has_value();
    empty_label_->setVisible(!chosen);
    for (QWidget* widget : std::initializer_list<QWidget*>{product_label_, system_label_, difference_label_,
                                                           difference_badge_})
        widget->setVisible(chosen);
    value_label_->setVisible(chosen && costs_visible_);
    physical_edit_->setEnabled(chosen);
    // Saving needs both a chosen product and an open session.
    save_button_->setEnabled(chosen && active_count_.has_value());
    if (!chosen) {
        reason_caption_->hide();
        reason_edit_->hide();
        return;
    }
    product_label_->setText(chosen_->name);
    system_label_->setText(u"Stok Sistem: "_s + QString::number(chosen_->stock) + u" "_s + chosen_->base_unit);
    const std::optional<std::int64_t> physical = StockAdjustmentService::read_physical_qty(physical_edit_->text());
    // Until the quantity can be read, the preview shows dashes and the reason is hidden and
    // cleared.
    if (!physical) {
        difference_label_->setText(u"Selisih: -"_s);
        value_label_->setText(u"Nilai Selisih: -"_s);
        difference_badge_->set_status(u"-"_s, u"neutral"_s);
        reason_caption_->hide();
        reason_edit_->hide();
        reason_edit_->clear();
        return;
    }
    // System stock below zero counts as zero. With stock 10 and physical 7 the difference is -3
    // ("Kurang"); with stock -3 and physical 2 it is 2, not 5.
    const std::int64_t difference = *physical - std::max<std::int64_t>(chosen_->stock, 0);
    difference_label_->setText(u"Selisih: "_s + signed_number(difference));
    // The value is the difference times the product's whole-unit cost, multiplied through
    // checked_mul.
    value_label_->setText(u"Nilai Selisih: "_s + rupiah(checked_mul(difference, chosen_->whole_unit_cost())));
    difference_badge_->set_status(variance_status(difference), tone_for_status(variance_status(difference)));
    // A reason is asked for only when the counts differ, and it is cleared when they match so an
    // old reason is not saved.
    const bool needs_reason = difference != 0;
    reason_caption_->setVisible(needs_reason);
    reason_edit_->setVisible(needs_reason);
    reason_edit_->setEnabled(needs_reason);
    if (!needs_reason) reason_edit_->clear();
}

// The quantity is read again here because Enter or the button can reach this method with text the
// preview never accepted.
void StockCountPanel::save_item() {
    if (!active_count_ || !chosen_) {
        warning(this, kTitle, u"Pilih produk sebelum mengisi stok fisik dan alasan."_s);
        return;
    }
    const std::optional<std::int64_t> physical = StockAdjustmentService::read_physical_qty(physical_edit_->text());
    if (!physical) {
        warning(this, kTitle, u"Stok fisik harus integer unit dasar non-negatif."_s);
        physical_edit_->setFocus();
        return;
    }
    try {
        if (correcting_) {
            counts_.update_count_item(*active_count_, chosen_->id, *physical, reason_edit_->text());
        } else {
            counts_.save_count_item(*active_count_, chosen_->id, *physical, reason_edit_->text());
        }
    } catch (const std::exception& error) {
        // On failure the editor keeps the product and entries so the user can retry.
        report_failure(this, {kTitle, u"save stock count item"_s}, error);
        return;
    }
    reload_items();
    search_edit_->clear();
    clear_editor();
    search_edit_->setFocus();
}

// The table allows one selected row, so the first selected row is the item. A row the model cannot
// resolve gives nullopt.
std::optional<StockCountItem> StockCountPanel::selected_item() const {
    const QModelIndexList rows = items_table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const StockCountItem* item = items_model_->record_at(rows.first().row());
    return item ? std::optional<StockCountItem>(*item) : std::nullopt;
}

void StockCountPanel::update_selection() {
    const std::optional<StockCountItem> item = selected_item();
    item_label_->setVisible(item.has_value());
    // Edit and delete appear only with a selected item and the correction permission.
    edit_button_->setVisible(item.has_value() && can_correct_);
    delete_button_->setVisible(item.has_value() && can_correct_);
    if (!item) return;
    item_label_->setText(u"Item tersimpan · "_s + item->product_name + u" · Sistem "_s +
                         QString::number(item->system_qty) + u" · Fisik "_s + QString::number(item->physical_qty) +
                         u" · Selisih "_s + signed_number(item->variance) + u" · "_s + variance_status(item->variance));
}

// The product is loaded fresh by id, and choose() clears the fields before the saved quantity and
// reason are filled back in. That order matters, and setting the quantity triggers update_preview
// so the difference and reason field show.
void StockCountPanel::edit_selected() {
    if (!can_correct_) {
        warning(this, u"Koreksi Draft"_s, u"Hanya ADMIN yang dapat mengedit draft."_s);
        return;
    }
    const std::optional<StockCountItem> item = selected_item();
    if (!item) return;
    try {
        const std::optional<Product> product = products_.get_by_id(item->product_id);
        if (!product) {
            warning(this, kTitle, u"Produk tidak ditemukan."_s);
            return;
        }
        choose(*product);
        correcting_ = true;
        save_button_->setText(u"Perbarui Draft"_s);
        physical_edit_->setText(QString::number(item->physical_qty));
        reason_edit_->setText(item->reason.value_or(QString()));
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"edit stock count item"_s}, error);
    }
}

void StockCountPanel::delete_selected() {
    if (!can_correct_) {
        warning(this, u"Koreksi Draft"_s, u"Hanya ADMIN yang dapat menghapus draft."_s);
        return;
    }
    const std::optional<StockCountItem> item = selected_item();
    if (!item || !active_count_) return;
    // The prompt lists the saved quantities and states that actual stock does not change, because
    // only the draft item is removed.
    const QString text = u"Hapus "_s + item->product_name + u" dari draft?\n"_s + u"Stok sistem: "_s +
                         QString::number(item->system_qty) + u"\nStok fisik: "_s +
                         QString::number(item->physical_qty) + u"\nSelisih: "_s + signed_number(item->variance) +
                         u"\n\nStok aktual tidak akan berubah."_s;
    if (!confirm(this, u"Hapus dari Draft"_s, text)) return;
    try {
        counts_.delete_count_item(*active_count_, item->product_id);
    } catch (const std::exception& error) {
        // On failure the table is reloaded before the error is reported, so it matches what the
        // service still holds.
        reload_items();
        report_failure(this, {kTitle, u"delete stock count item"_s, u"Item draft gagal dihapus."_s}, error);
        return;
    }
    reload_items();
}

// If loading fails, the previous rows stay while the summary and selection are recomputed from
// them.
void StockCountPanel::reload_items() {
    if (!active_count_) {
        items_model_->set_records({});
    } else {
        try {
            items_model_->set_records(counts_.get_count_items(*active_count_));
        } catch (const std::exception& error) {
            report_failure(this, {kTitle, u"load stock count items"_s}, error);
        }
    }
    update_summary();
    update_selection();
}

void StockCountPanel::update_summary() {
    const CountTotals totals = count_totals(items_model_->records());
    // DRAFT shows while a session is open, POSTED after a posting until clear() or a new start,
    // and BELUM DIMULAI otherwise.
    state_badge_->set_status(active_count_ ? u"DRAFT"_s : posted_ ? u"POSTED"_s : u"BELUM DIMULAI"_s,
                             active_count_ ? u"warning"_s : posted_ ? u"success"_s : u"neutral"_s);
    QStringList lines{u"Jumlah item: "_s + QString::number(totals.items) + u" · Tanpa selisih: "_s +
                          QString::number(totals.equal),
                      u"Selisih lebih: +"_s + QString::number(totals.plus) + u" · Selisih kurang: "_s +
                          QString::number(totals.minus)};
    if (costs_visible_) lines << u"Nilai penyesuaian: "_s + rupiah(totals.value);
    totals_label_->setText(lines.join(u'\n'));
    QString summary = u"Ringkasan: "_s + QString::number(totals.items) + u" item · Selisih +"_s +
                      QString::number(totals.plus) + u" / "_s + QString::number(totals.minus);
    if (costs_visible_) summary += u" · Nilai "_s + rupiah(totals.value);
    summary_label_->setText(summary);
    if (!active_count_) {
        hint_label_->setText(u"Mulai sesi opname sebelum menambahkan item."_s);
    } else if (totals.items == 0) {
        hint_label_->setText(u"Posting belum tersedia: tambahkan minimal satu item opname."_s);
    } else {
        hint_label_->setText(u"Siap diposting setelah konfirmasi dan validasi existing."_s);
    }
    // Posting needs an open session with at least one item.
    post_button_->setEnabled(active_count_.has_value() && totals.items > 0);
}

void StockCountPanel::post_count() {
    if (!active_count_) return;
    const std::int64_t count_id = *active_count_;
    try {
        // Totals are rebuilt from the service's posting context rather than the table, so the
        // prompt shows what will actually be posted.
        const QJsonObject context = counts_.build_count_context(count_id);
        CountTotals totals;
        bool differences = false;
        for (const QJsonValue& value : context.value(u"items"_s).toArray()) {
            const QJsonObject item = value.toObject();
            const std::int64_t delta = item.value(u"qty_delta"_s).toInteger();
            ++totals.items;
            if (delta > 0) totals.plus += delta;
            if (delta < 0) totals.minus += delta;
            // Any nonzero quantity delta counts as a difference, and only then is supervisor
            // approval requested.
            differences = differences || delta != 0;
            totals.value = checked_add(totals.value, item.value(u"value_delta"_s).toInteger());
        }
        QString question_text = u"Posting "_s + QString::number(totals.items) + u" item opname?\nTotal selisih: +"_s +
                                QString::number(totals.plus) + u" / "_s + QString::number(totals.minus);
        if (costs_visible_) question_text += u"\nNilai penyesuaian: "_s + rupiah(totals.value);
        if (!confirm(this, u"Posting Stok Opname"_s, question_text)) return;

        std::optional<SupervisorAuthorization> approval;
        if (counts_.needs_approval() && differences) {
            SupervisorPinDialog dialog(counts_.current_user(), context, counts_.authorization_service(), this);
            // Cancelling the PIN dialog, or closing it without an authorization, leaves the draft
            // open and unposted.
            if (dialog.exec() != QDialog::Accepted || !dialog.authorization()) return;
            approval = dialog.authorization();
        }
        // If completing throws, the catch returns before any reset, so the draft session stays
        // active.
        counts_.complete_count(count_id, approval);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"post stock count"_s}, error);
        return;
    }
    // After a successful post, the panel drops the session, marks it posted, empties the editor
    // and table, and emits posted() for the page to refresh.
    active_count_.reset();
    posted_ = true;
    items_model_->set_records({});
    clear_editor();
    search_edit_->clear();
    status_label_->setText(u"Stok opname berhasil diposting."_s);
    start_button_->setText(u"Mulai Opname"_s);
    start_button_->setEnabled(true);
    update_summary();
    update_selection();
    start_button_->setFocus();
    emit posted();
}

}  // namespace talvor::ui
