#pragma once

#include <QFrame>
#include <functional>
#include <optional>
#include <vector>

#include "models/member.h"

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace talvor::ui {

class Debouncer;

// The member field of the cashier page with its suggestions, clear button and status line. It finds
// and shows members; the page decides what selecting one does to the cart.
class MemberBar : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kSuggestDelayMs = 180;
    static constexpr int kMaxSuggestions = 12;
    using Search = std::function<std::vector<Member>(const QString&)>;

    MemberBar(Search search, bool can_add, QWidget* parent = nullptr);

    // "081***789": the first and last three characters kept, at least three stars between.
    static QString masked_phone(const QString& phone);
    static QString suggestion_label(const Member& member);

    // Shows the member as selected (field text and status line).
    void show_member(const Member& member, const QString& status);
    // Forgets the selection and empties the field, the status and the suggestions.
    void clear_member();
    const std::optional<Member>& selected() const { return selected_; }
    // The suggestion whose label is exactly `text`.
    std::optional<Member> suggestion_for(const QString& text) const;
    bool text_names_selected() const;
    void hide_popup();
    bool popup_visible() const;
    void stop_timers();

    QLineEdit* field() const { return field_; }
    QLabel* status_label() const { return status_; }
    QToolButton* clear_button() const { return clear_button_; }
    QToolButton* add_button() const { return add_button_; }

  signals:
    void suggestion_chosen(const talvor::Member& member);
    // Enter in the field after the completer had its turn.
    void lookup_requested(const QString& text);
    // The clear button.
    void clear_requested();
    // Typing changed the field away from the selected member; the typed text stays.
    void selection_dropped();
    void add_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void run_suggestions();

    Search search_;
    std::optional<Member> selected_;
    std::vector<Member> suggestions_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* clear_button_ = nullptr;
    QToolButton* add_button_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* completions_ = nullptr;
    Debouncer* debounce_ = nullptr;
};

}  // namespace talvor::ui
