#pragma once

class QApplication;

namespace talvor::bench {

// The one QApplication of a benchmark program that drives widgets: offscreen unless QT_QPA_PLATFORM
// says otherwise (xcb with a display measures a real window).
QApplication& application();

}  // namespace talvor::bench
