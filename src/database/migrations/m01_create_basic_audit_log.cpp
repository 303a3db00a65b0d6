/*
 * Creates the audit_logs table with indexes on time, user, action and module, plus triggers that
 * abort any update, any delete and any insert that reuses an existing id, so rows can only be
 * appended. user_id may be null and becomes null when its user is deleted, while username_snapshot
 * and role_snapshot keep who acted and in what role.
 */
#include <QString>

#include "database/migrations/migrations.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m01_create_basic_audit_log(Cursor& cursor) {
    // The table is created without IF NOT EXISTS, so this script expects no audit_logs table yet;
    // the runner applies each version only once.
    cursor.executescript(
        uR"sql(
CREATE TABLE audit_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NULL REFERENCES users(id) ON DELETE SET NULL,
    username_snapshot TEXT,
    role_snapshot TEXT,
    action TEXT NOT NULL,
    module TEXT NOT NULL,
    record_type TEXT,
    record_id TEXT,
    old_value TEXT,
    new_value TEXT,
    reason TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_audit_logs_created_at ON audit_logs(created_at);
CREATE INDEX idx_audit_logs_user_id ON audit_logs(user_id);
CREATE INDEX idx_audit_logs_action ON audit_logs(action);
CREATE INDEX idx_audit_logs_module ON audit_logs(module);

CREATE TRIGGER prevent_audit_logs_update
BEFORE UPDATE ON audit_logs
BEGIN
    SELECT RAISE(ABORT, 'Audit log bersifat append-only');
END;

CREATE TRIGGER prevent_audit_logs_delete
BEFORE DELETE ON audit_logs
BEGIN
    SELECT RAISE(ABORT, 'Audit log bersifat append-only');
END;

-- INSERT OR REPLACE deletes the row it collides with without firing delete triggers,
-- so an insert may never reuse an existing id.
CREATE TRIGGER prevent_audit_logs_replace
BEFORE INSERT ON audit_logs
WHEN EXISTS (SELECT 1 FROM audit_logs WHERE id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Audit log bersifat append-only');
END;
)sql"_s);
}

}  // namespace talvor::migrations
