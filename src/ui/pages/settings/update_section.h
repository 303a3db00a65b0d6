#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "access/user_session.h"
#include "services/update_service.h"
#include "utils/app_paths.h"

class QLabel;
class QProgressBar;

namespace talvor::ui {

class BaseButton;

// "Bantuan & Update": three short help blocks, the version in use, and the signed update: check, the
// release notes, a download with its progress and a stop button, and the install hand-over.
class UpdateSection : public QWidget {
    Q_OBJECT

  public:
    UpdateSection(UserRef session, AppPaths paths, UpdateOptions options = {}, QWidget* parent = nullptr);
    ~UpdateSection() override;

    void check_for_update();
    void download_update();
    void cancel_download();
    void install_update();

    bool busy() const { return busy_; }
    QLabel* status_label() const { return status_; }
    BaseButton* check_button() const { return check_button_; }
    BaseButton* download_button() const { return download_button_; }
    BaseButton* install_button() const { return install_button_; }
    QProgressBar* progress_bar() const { return progress_; }

  signals:
    // The installer was handed over: the program must now quit normally.
    void quit_requested();
    // A check or download ended (tests and the shell wait on it).
    void task_finished();

  private:
    void begin_task(const QString& button_text);
    void end_task();
    void show_failure(const std::exception_ptr& error);
    void show_progress(qint64 received, qint64 total);

    UserRef session_;
    AppPaths paths_;
    UpdateOptions options_;
    QLabel* status_ = nullptr;
    BaseButton* check_button_ = nullptr;
    BaseButton* download_button_ = nullptr;
    BaseButton* install_button_ = nullptr;
    BaseButton* cancel_button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool busy_ = false;
    std::optional<ReleaseManifest> manifest_;
    QString installer_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace talvor::ui
