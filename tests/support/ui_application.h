#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

class QApplication;

namespace talvor::testing {

// The one QApplication of a UI test executable, created on first use (offscreen platform).
QApplication& ensure_application();

// A base listed before a fixture's members, so the application exists before any widget does.
struct ApplicationFirst {
    ApplicationFirst() { ensure_application(); }
};

// The child of `parent` named `name`; a missing one fails the test with its name.
template <class T>
T* named_child(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Empties the line edit named `name` under `parent` and types `text` into it key by key.
void retype(const QObject& parent, const QString& name, const QString& text);

}  // namespace talvor::testing
