#pragma once

#include <QFrame>
#include <QString>

#include "ui/styles/theme.h"

class QLabel;
class QVBoxLayout;

namespace talvor::ui {

// A "Card" frame with 16-pixel margins, spacing 12 and an optional title.
class BaseCard : public QFrame, public ThemeAware {
    Q_OBJECT

  public:
    explicit BaseCard(const QString& title = {}, QWidget* parent = nullptr);

    QVBoxLayout* body_layout() const { return layout_; }
    QLabel* title_label() const { return title_; }  // null without a title

    void apply_theme(const QString& theme_mode) override;

  private:
    QVBoxLayout* layout_ = nullptr;
    QLabel* title_ = nullptr;
};

}  // namespace talvor::ui
