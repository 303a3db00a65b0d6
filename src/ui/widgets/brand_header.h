#pragma once

#include <QWidget>

#include "ui/styles/theme.h"

class QLabel;

namespace talvor::ui {

// The brand mark beside the product name over "by <publisher>". Shows the product, never the store.
class BrandHeader : public QWidget, public ThemeAware {
    Q_OBJECT

  public:
    explicit BrandHeader(bool compact = false, QWidget* parent = nullptr);

    bool compact() const { return compact_; }
    QLabel* mark_label() const { return mark_; }

    void apply_theme(const QString& theme_mode) override;

  private:
    bool compact_;
    QLabel* mark_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* publisher_ = nullptr;
};

// A BrandHeader centred in a row of its own.
QWidget* centered_brand(bool compact = false, QWidget* parent = nullptr);

}  // namespace talvor::ui
