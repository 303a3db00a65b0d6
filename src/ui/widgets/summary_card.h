#pragma once

#include <QFrame>
#include <QString>

#include "ui/styles/theme.h"

class QLabel;

namespace talvor::ui {

// A card with a small muted title and one large figure, tall enough for "Rp999.999.999".
class SummaryCard : public QFrame, public ThemeAware {
    Q_OBJECT

  public:
    explicit SummaryCard(const QString& title, const QString& value = {}, QWidget* parent = nullptr);

    void set_value(const QString& value);
    QString value() const;
    QString title() const;
    QLabel* value_label() const { return value_; }

    void apply_theme(const QString& theme_mode) override;

  private:
    void update_height();

    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
};

}  // namespace talvor::ui
