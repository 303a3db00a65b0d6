#pragma once

#include <QDialog>
#include <QString>

#include "ui/styles/theme.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace talvor::ui {

// The frame of every dialog: a title above a scrolling body and an optional footer action bar.
class BaseDialog : public QDialog, public ThemeAware {
    Q_OBJECT

  public:
    explicit BaseDialog(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body_layout() const { return body_layout_; }
    QLabel* title_label() const { return title_label_; }
    // Puts `layout` (usually a row of buttons) into the "DialogFooter" frame below the scroll area.
    QFrame* add_action_bar(QBoxLayout* layout);
    // Sizes the dialog within 90 % of its screen's available area.
    void set_responsive_size(int width = 700, int height = 520);
    // A width that also survives fitting the dialog to the screen when it is shown.
    void set_fixed_width(int width);

    void apply_theme(const QString& theme_mode) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fit_to_screen();
    void decorate_buttons();

    QLabel* title_label_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* body_layout_ = nullptr;
    QVBoxLayout* outer_layout_ = nullptr;
    QFrame* footer_ = nullptr;
    int fixed_width_ = 0;  // 0: the width follows the screen limit
};

}  // namespace talvor::ui
