#include "ui/refresh_bus.h"

#include <QCoreApplication>
#include <QPointer>

namespace talvor::ui {

RefreshBus& refresh_bus() {
    // Parented to the application so it never outlives the event system; a bus asked for before
    // the application exists (or after it is gone) lives on its own.
    static QPointer<RefreshBus> bus;
    if (!bus) bus = new RefreshBus(QCoreApplication::instance());
    return *bus;
}

}  // namespace talvor::ui
