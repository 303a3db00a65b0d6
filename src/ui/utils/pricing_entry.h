#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "utils/money.h"

// How the pricing editors read and show what is typed into them. Everything is read exactly, never
// through a floating-point number (0,29 % must be 29 hundredths, not 28).
namespace talvor::ui::pricing_entry {

inline const QString kPercentFormatMessage =
    QStringLiteral("Persentase harus berupa angka antara 0,01 dan 100.");
inline const QString kPercentDecimalsMessage =
    QStringLiteral("Persentase maksimal menggunakan dua angka desimal.");
inline const QString kPercentRangeMessage = QStringLiteral("Persentase harus lebih dari 0 dan maksimal 100.");
inline const QString kNominalMessage = QStringLiteral("Nilai promo harus berupa integer positif.");

// Digits only (blanks around them ignored) as whole rupiah; nullopt for anything else or beyond the
// largest amount.
std::optional<Rupiah> digits_amount(QStringView text);

// A percentage with a comma or a point and at most two decimals, in hundredths of a percent
// ("12,5" and "12.5" are 1250). Throws ValueError with the form's sentence.
std::int64_t parse_percent(const QString& text);
// 1000 "10", 1250 "12,5", 1205 "12,05".
QString format_percent(std::int64_t hundredths);
// The promotion value for `mode`: NOMINAL digits above 0, or a percentage. Throws ValueError.
std::int64_t parse_promotion_value(const QString& mode, const QString& text);

}  // namespace talvor::ui::pricing_entry
