#pragma once

#include <QString>
#include <QVariant>

namespace talvor {

// "12" for whole values, otherwise up to six significant digits ("2.5"); unreadable values count as 0.
QString format_quantity(const QVariant& value);

// Stock in packs and base units: "2 dus (24 pcs) + 1 pcs", or "7 pcs" without a usable pack.
// A negative stock is shown in base units only ("-3 pcs"); packs of a shortage say nothing useful.
QString format_stock(const QVariant& stock, const QString& base_unit, const QString& pack_unit,
                     const QVariant& pack_qty);

}  // namespace talvor
