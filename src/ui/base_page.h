#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace talvor::ui {

// The kinds of data a page can be asked to reload after a change elsewhere.
enum class PageData {
    ProductList,
    StockHistory,
    Transactions,
    Members,
    Debts,
    Figures,  // dashboard and report figures
    Purchasing,
};

// The base of every page of the main window: a vertical layout with 16-pixel margins and spacing,
// plus the hooks through which the shell drives a page. Every hook does nothing by default, so a
// page overrides only what it has. Hooks run on the interface thread and may throw; the shell logs
// what escapes and carries on.
class BasePage : public QWidget {
    Q_OBJECT

  public:
    explicit BasePage(QWidget* parent = nullptr);

    QVBoxLayout* page_layout() const { return layout_; }

    // The page was opened from the sidebar: load what it shows.
    virtual void load_page_data() {}
    // Data of this kind changed elsewhere; reload it if the page shows it.
    virtual void reload(PageData data) { Q_UNUSED(data); }
    // Logout or quit: forget everything sensitive (carts, approvals, typed amounts, loaded rows).
    virtual void clear_sensitive_state() {}
    // The window closes: remove anything installed application-wide (the cashier's input filters).
    virtual void release_input_filters() {}
    // A cart that is neither sold nor emptied blocks logout.
    virtual bool has_open_cart() const { return false; }
    // The returns page: take this invoice into the invoice field, search it and load the history.
    virtual void open_invoice_for_return(const QString& invoice) { Q_UNUSED(invoice); }

  signals:
    // Announcements after a committed change; the main window forwards them to the refresh bus.
    void product_changed();
    void inventory_changed();
    void transaction_changed();
    void member_changed();
    void purchasing_changed();
    // A debt payment (the debts page does not use the bus: the window reacts directly).
    void debt_payment_recorded();
    // A shift was opened or closed on the cashier page.
    void shift_changed();
    // The transaction history asks for a return of this invoice.
    void return_requested(const QString& invoice);

  private:
    QVBoxLayout* layout_;
};

}  // namespace talvor::ui
