#pragma once

#include <QString>
#include <vector>

#include "models/ledger_check_model.h"

// The pieces every ledger check is made of, shared by the files that hold the checks.
namespace talvor::ledger_check {

// Runs `sql`, whose rows are (id, expected, actual) where the two differ, into disagreements of `kind`;
// `text` takes the three as %1, %2 and %3.
std::vector<LedgerDisagreement> collect(const Cursor& cursor, const QString& kind, const QString& sql,
                                        const QString& text);
void append(std::vector<LedgerDisagreement>& to, std::vector<LedgerDisagreement> more);

}  // namespace talvor::ledger_check
