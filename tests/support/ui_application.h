#pragma once

class QApplication;

namespace talvor::testing {

// The one QApplication of a UI test executable, created on first use (offscreen platform).
QApplication& ensure_application();

}  // namespace talvor::testing
