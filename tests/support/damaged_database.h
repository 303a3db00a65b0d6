#pragma once

#include <QString>

namespace talvor::testing {

// Appends enough rows that the file's last pages belong to one table, closes nothing itself: call it
// on a closed file (no "-wal" left), then damage_last_page.
void append_filler_rows(const QString& path, int rows = 300);
// Overwrites the last page of a closed database file with bytes no page can hold, as a failing disk
// would: SQLite opens the file as before and only a full check finds the damage.
void damage_last_page(const QString& path);

}  // namespace talvor::testing
