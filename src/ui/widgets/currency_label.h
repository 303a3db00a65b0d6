#pragma once

#include <QLabel>
#include <QString>
#include <QVariant>

#include "utils/money.h"

namespace talvor::ui {

// "Rp1.500": the prefix, then the whole amount with "." grouping, as rupiah() writes money ("-Rp1.500"
// below zero).
class CurrencyLabel : public QLabel {
    Q_OBJECT

  public:
    explicit CurrencyLabel(const QString& prefix = QStringLiteral("Rp"), QWidget* parent = nullptr);

    void set_value(Rupiah amount);
    // Loosely typed amounts are rounded for display (half to even).
    void set_value(const QVariant& amount);
    Rupiah value() const { return value_; }
    QString prefix() const { return prefix_; }

    static QString format(const QString& prefix, Rupiah amount);

  private:
    QString prefix_;
    Rupiah value_ = 0;
};

}  // namespace talvor::ui
