/*
 * Makes the one offscreen QApplication of a test executable on demand and retypes line edits
 * through simulated key presses.
 */
#include "support/ui_application.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

namespace talvor::testing {

QApplication& ensure_application() {
    // An application that already exists is reused, so the platform variable is only forced before
    // the first creation.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // lives; the application itself is never deleted.
    static int argc = 1;
    static char name[] = "tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

void retype(const QObject& parent, const QString& name, const QString& text) {
    auto* edit = named_child<QLineEdit>(parent, name);
    // Clearing first makes the typed text replace the old contents instead of adding to them.
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace talvor::testing
