#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>

#include "models/held_cart_model.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/record_table_model.h"

namespace talvor {

class HeldCartService;

namespace ui {

// The caller's held carts, to resume one or cancel it with a reason. Resuming and cancelling are the
// cashier page's own actions (they load or refresh its cart and show its messages); each answers whether
// it succeeded.
class HeldCartsDialog : public BaseDialog {
    Q_OBJECT

  public:
    using ResumeAction = std::function<bool(std::int64_t hold_id)>;
    using CancelAction = std::function<bool(std::int64_t hold_id, const QString& reason)>;

    static inline const QString kTitle = QStringLiteral("Transaksi Ditahan");
    static inline const QString kCancelTitle = QStringLiteral("Batalkan Hold");
    static constexpr int kIdColumn = 5;

    HeldCartsDialog(const HeldCartService& service, ResumeAction resume, CancelAction cancel,
                    QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    std::optional<std::int64_t> selected_hold_id() const;
    // Reads the list again, keeping the chosen hold chosen while it is listed (else the first row).
    void reload();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void resume_selected();
    void cancel_selected();
    void update_selection();

    const HeldCartService& service_;
    ResumeAction resume_;
    CancelAction cancel_;
    RecordTableModel<ActiveHeldCart>* model_ = nullptr;
    QPointer<QTableView> table_;
    QPointer<QLabel> hint_;
    QPointer<BaseButton> cancel_button_;
    QPointer<BaseButton> resume_button_;
};

// The named hold's prompt: the trimmed answer (empty when it was blank, for the caller to show
// kBlankHoldLabelNotice), or nullopt when cancelled.
std::optional<QString> ask_hold_label(QWidget* parent);
inline const QString kBlankHoldLabelNotice =
    QStringLiteral("Isi nama Hold atau gunakan tombol Hold untuk label otomatis.");

}  // namespace ui
}  // namespace talvor
