#pragma once

#include <utility>

namespace talvor::ui {

// A page announces its own change; the main window then reloads every page that shows that kind of
// data, the announcing page included. A page with no window around it reloads itself.
class ChangeAnnouncer {
  public:
    // For the page's reload(): the reload came through while announcing.
    void note_reload() {
        if (announcing_) reloaded_ = true;
    }

    template <class Emit, class Reload>
    void announce(Emit&& emit_change, Reload&& reload) {
        reloaded_ = false;
        announcing_ = true;
        std::forward<Emit>(emit_change)();
        announcing_ = false;
        if (!reloaded_) std::forward<Reload>(reload)();
    }

  private:
    bool announcing_ = false;
    bool reloaded_ = false;
};

}  // namespace talvor::ui
