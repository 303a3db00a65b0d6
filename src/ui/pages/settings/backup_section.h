#pragma once

#include <QWidget>
#include <optional>

#include "access/user_session.h"
#include "services/backup_service.h"
#include "ui/widgets/record_table_model.h"
#include "utils/app_paths.h"

class QLabel;
class QTableView;

namespace talvor::ui {

class BaseButton;

// "Backup & Restore": a manual backup into a chosen folder, the backups with their checksums, and the
// restore of a chosen file in place of the live database.
class BackupSection : public QWidget {
    Q_OBJECT

  public:
    BackupSection(UserRef session, AppPaths paths, QWidget* parent = nullptr);

    // The last-backup line and the list from the default backup folder.
    void reload();

    void backup_database();
    void restore_database();

    // "Backup terakhir: …" for a backup, or "belum tersedia".
    static QString last_backup_text(const std::optional<BackupInfo>& info);
    // A file size as people read it: bytes below 1 KB, then KB or MB with one decimal ("1,5 MB").
    static QString size_text(qint64 size);
    // The first of the backup folder, the data root and the home folder that lies outside the
    // installation folder and can be created; empty when none qualifies.
    QString backup_start_folder() const;

    QLabel* last_backup_label() const { return last_backup_label_; }
    BaseButton* backup_button() const { return backup_button_; }
    BaseButton* restore_button() const { return restore_button_; }
    const RecordTableModel<BackupEntry>& backups() const { return *backups_; }

  signals:
    // A restore replaced the live database: every session has ended and the window must go.
    void database_restored();

  private:
    void show_last_backup(std::optional<QString> folder = std::nullopt);

    UserRef session_;
    AppPaths paths_;
    QLabel* last_backup_label_ = nullptr;
    BaseButton* backup_button_ = nullptr;
    BaseButton* restore_button_ = nullptr;
    RecordTableModel<BackupEntry>* backups_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace talvor::ui
