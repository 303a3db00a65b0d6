#pragma once

#include <QString>

namespace talvor {

// Indonesian labels for codes stored in the database. Codes are trimmed first.

// Exact, case-sensitive lookup; unknown codes as they are, empty -> "Data Lama".
QString payment_method_label(const QString& code);
// Upper-cased lookup; unknown codes with "_" as blanks, empty -> "DATA LAMA".
QString payment_status_label(const QString& code);
QString transaction_status_label(const QString& code);
// Cash movement types; unknown codes with "_" as blanks and each word capitalised, empty -> "Data Lama".
QString movement_label(const QString& code);
// Stock movement types; unknown or empty -> "Data Lama".
QString inventory_movement_label(const QString& code);

// A phone number for lists others may see: at most three characters kept at each end and at least
// half of them hidden behind stars (never fewer than three stars); "-" when empty.
QString masked_phone(const QString& phone);

}  // namespace talvor
