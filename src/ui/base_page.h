#pragma once

#include <QString>
#include <QWidget>

#include "ui/refresh_bus.h"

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
    Cash,  // the cash position, the cash book and the shift list
};

// The base of every page of the main window: a vertical layout with 16-pixel margins and spacing,
// plus the hooks through which the shell drives every page. Every hook does nothing by default, so a
// page overrides only what it has; what only some pages do is in page_roles.h. Hooks run on the
// interface thread and may throw; the shell logs what escapes and carries on.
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

  signals:
    // A committed change; the main window forwards it to the refresh bus.
    void data_changed(talvor::ui::DataKind kind);
    // The transaction history asks for a return of this invoice.
    void return_requested(const QString& invoice);

  private:
    QVBoxLayout* layout_;
};

}  // namespace talvor::ui
