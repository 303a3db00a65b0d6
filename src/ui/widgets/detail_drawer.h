#pragma once

#include <QFrame>
#include <QString>
#include <utility>
#include <vector>

#include "ui/styles/theme.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace talvor::ui {

// A read-only panel of label/value rows floating over the right side of its window.
class DetailDrawer : public QFrame, public ThemeAware {
    Q_OBJECT

  public:
    using Rows = std::vector<std::pair<QString, QString>>;

    explicit DetailDrawer(const QString& title, QWidget* parent = nullptr);

    void set_title(const QString& title);
    void set_rows(const Rows& rows);
    Rows rows() const { return rows_; }
    // Re-parents onto the anchor's window, places itself and shows.
    void show_for(QWidget* anchor);
    QPushButton* close_button() const { return close_button_; }

    void apply_theme(const QString& theme_mode) override;

  signals:
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    void close_drawer();
    void style_rows(const ThemeTokens& t);

    QLabel* title_ = nullptr;
    QGridLayout* rows_layout_ = nullptr;
    QPushButton* close_button_ = nullptr;
    Rows rows_;
    // The labels of rows_, label then value, restyled in place when the theme changes.
    std::vector<std::pair<QLabel*, QLabel*>> row_labels_;
};

}  // namespace talvor::ui
