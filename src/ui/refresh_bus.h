#pragma once

#include <QObject>

namespace talvor::ui {

// Process-wide announcements that committed data changed, so that every open page showing that data
// can reload. Pages emit their own change signals; the main window forwards them here and reacts.
class RefreshBus : public QObject {
    Q_OBJECT

  public:
    explicit RefreshBus(QObject* parent = nullptr) : QObject(parent) {}

  signals:
    void product_changed();
    void inventory_changed();
    void transaction_changed();
    void member_changed();
    void purchasing_changed();
};

// The one bus, created on first use and owned by the application object.
RefreshBus& refresh_bus();

}  // namespace talvor::ui
