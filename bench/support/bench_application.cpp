/*
 * Creates the process's single QApplication on first use, choosing the offscreen platform unless
 * QT_QPA_PLATFORM is already set.
 */
#include "support/bench_application.h"

#include <QApplication>

namespace talvor::bench {

QApplication& application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // These are static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "talvor_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* created = new QApplication(argc, argv);
    return *created;
}

}  // namespace talvor::bench
