#pragma once

#include <QPushButton>
#include <QString>

#include "ui/styles/theme.h"

namespace talvor::ui {

// A push button at least 42 pixels high whose colours follow its kind: "secondary" (default),
// "primary", "danger" or "info". Without an icon name, the icon is inferred from the text.
class BaseButton : public QPushButton, public ThemeAware {
    Q_OBJECT

  public:
    explicit BaseButton(const QString& text, const QString& kind = QStringLiteral("secondary"),
                        const QString& icon_name = {}, QWidget* parent = nullptr);

    QString kind() const { return kind_; }
    void set_kind(const QString& kind);
    QString icon_name() const { return icon_name_; }
    void set_icon_name(const QString& icon_name);

    void apply_theme(const QString& theme_mode) override;

  private:
    void refresh_icon();

    QString kind_;
    QString icon_name_;
    bool explicit_icon_ = false;
};

}  // namespace talvor::ui
