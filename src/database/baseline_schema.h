#pragma once

#include "database/connection.h"

namespace talvor::baseline {

// The ten baseline tables, created when missing; commits.
void create_tables(Cursor& cursor);
// Brings tables of older releases to the current baseline shape and fills values that are
// missing; commits when anything ran.
void update_schema(Cursor& cursor);
// Numbers sales that have no invoice yet; commits when any was numbered.
void backfill_missing_invoices(Cursor& cursor);
// The baseline indexes and triggers, each only when missing; commits.
void create_indexes(Cursor& cursor);

}  // namespace talvor::baseline
