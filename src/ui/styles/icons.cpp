/*
 * Maps semantic icon names to SVG files under resources/icons and builds icons that are recoloured
 * when painted. icon_file_name maps a name through the alias table, icon_path turns the result
 * into a resource path, read_icon_source reads and caches the file bytes, and themed_icon wraps
 * them in TintedSvgEngine with a normal and a disabled colour. infer_action_icon chooses a
 * semantic name from a button's text, and apply_icon sets icon, size, tool tip and accessible name
 * in one call.
 */
#include "ui/styles/icons.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <utility>

#include "ui/styles/theme.h"
#include "utils/app_paths.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Keys are semantic names, values file names without ".svg"; several keys share a file, such as
// "success" and "save" both giving "check".
const QHash<QString, QString>& icon_aliases() {
    static const QHash<QString, QString> aliases{
        {u"dashboard"_s, u"dashboard"_s},
        {u"products"_s, u"box"_s},
        {u"cashier"_s, u"cart"_s},
        {u"inventory"_s, u"inventory"_s},
        {u"members"_s, u"user"_s},
        {u"reports"_s, u"chart"_s},
        {u"transactions"_s, u"receipt"_s},
        {u"debt"_s, u"wallet"_s},
        {u"returns"_s, u"return"_s},
        {u"settings"_s, u"settings"_s},
        {u"add"_s, u"plus"_s},
        {u"edit"_s, u"edit"_s},
        {u"detail"_s, u"eye"_s},
        {u"search"_s, u"search"_s},
        {u"filter"_s, u"filter"_s},
        {u"refresh"_s, u"refresh"_s},
        {u"print"_s, u"print"_s},
        {u"export"_s, u"export"_s},
        {u"delete"_s, u"trash"_s},
        {u"cash"_s, u"cash"_s},
        {u"close"_s, u"close"_s},
        {u"expand"_s, u"chevron-right"_s},
        {u"collapse"_s, u"chevron-left"_s},
        {u"success"_s, u"check"_s},
        {u"warning"_s, u"warning"_s},
        {u"error"_s, u"error"_s},
        {u"info"_s, u"info"_s},
        {u"save"_s, u"check"_s},
        {u"user"_s, u"user"_s},
        {u"purchasing"_s, u"truck"_s},
    };
    return aliases;
}

// The icons are drawn with stroke="currentColor"; each mode gets the colour substituted, so one file
// serves light text, dark text on primary buttons and the disabled look.
class TintedSvgEngine final : public QIconEngine {
  public:
    TintedSvgEngine(QByteArray source, QColor normal, QColor disabled)
        : source_(std::move(source)), normal_(std::move(normal)), disabled_(std::move(disabled)) {}

    // Every mode other than Disabled uses the normal colour, and the state is ignored; an SVG that
    // does not parse draws nothing.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(tinted(mode == QIcon::Disabled ? disabled_ : normal_));
        if (renderer.isValid()) renderer.render(painter, QRectF(rect));
    }

    // Filled transparent first so the parts the SVG leaves unpainted stay clear.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy carries the same bytes and colours, so copies of the icon draw alike.
    QIconEngine* clone() const override { return new TintedSvgEngine(source_, normal_, disabled_); }
    QString key() const override { return u"talvor_tinted_svg"_s; }

  private:
    // Replaces every "currentColor" with "#rrggbb"; HexRgb drops alpha, so red (255, 0, 0) at any
    // opacity becomes "#ff0000".
    QByteArray tinted(const QColor& color) const {
        QByteArray svg = source_;
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        return svg;
    }

    QByteArray source_;
    QColor normal_;
    QColor disabled_;
};

// A missing or unreadable file is cached as empty, so that name stays iconless for the rest of the
// process even if the file appears later.
QByteArray read_icon_source(const QString& file_name) {
    // Icons are read once per process; a missing file is remembered as empty too.
    static QHash<QString, QByteArray> cache;
    auto found = cache.constFind(file_name);
    if (found != cache.constEnd()) return *found;
    QByteArray source;
    // icon_path maps the name again; every alias value is either not a key or maps to itself, so
    // the second pass leaves it unchanged.
    QFile file(icon_path(file_name));
    if (file.open(QIODevice::ReadOnly)) source = file.readAll();
    cache.insert(file_name, source);
    return source;
}

}  // namespace

QString icon_file_name(const QString& name) {
    // Trimmed and lower-cased before lookup: " Products " gives "box", and "Foo" with no alias
    // gives "foo".
    const QString key = name.trimmed().toLower();
    return icon_aliases().value(key, key);
}

QString icon_path(const QString& name) {
    try {
        return AppPaths::current().resource({u"resources"_s, u"icons"_s, icon_file_name(name) + u".svg"_s});
    } catch (const std::exception&) {
        // The empty path fails to open in read_icon_source, which yields the empty icon.
        return {};  // a name that escapes the folder has no icon
    }
}

QIcon themed_icon(const QString& name, const QColor& color) {
    // A blank name returns a null icon without touching the cache.
    if (name.trimmed().isEmpty()) return {};
    const QByteArray source = read_icon_source(icon_file_name(name));
    if (source.isEmpty()) return {};
    const ThemeTokens& tokens = get_theme();
    // The default QColor is invalid, so an omitted colour falls back to the theme's primary text;
    // the disabled colour always comes from the theme.
    const QColor normal = color.isValid() ? color : QColor(tokens.text_primary);
    return QIcon(new TintedSvgEngine(source, normal, QColor(tokens.disabled_text)));
}

QString infer_action_icon(const QString& text) {
    static const std::array<std::pair<QStringList, const char16_t*>, 11> rules{{
        {{u"hapus"_s, u"batalkan"_s}, u"delete"},
        {{u"tambah"_s, u"buat"_s, u"catat"_s}, u"add"},
        {{u"edit"_s, u"ubah"_s}, u"edit"},
        {{u"detail"_s, u"lihat"_s}, u"detail"},
        {{u"cari"_s}, u"search"},
        {{u"filter"_s}, u"filter"},
        {{u"muat ulang"_s, u"refresh"_s}, u"refresh"},
        {{u"print"_s, u"cetak"_s}, u"print"},
        {{u"export"_s, u"ekspor"_s}, u"export"},
        {{u"simpan"_s, u"selesaikan"_s, u"konfirmasi"_s}, u"save"},
        {{u"tutup"_s, u"batal"_s}, u"close"},
    }};
    const QString lowered = text.toLower();
    // The first rule with a matching substring wins, so order matters: "Batalkan Hold" hits
    // "batalkan" in the first rule and gets "delete", before the later "batal" rule could give
    // "close".
    for (const auto& [needles, icon] : rules) {
        for (const QString& needle : needles) {
            if (lowered.contains(needle)) return QString::fromUtf16(icon);
        }
    }
    return {};
}

void apply_icon(QAbstractButton* control, const QString& icon_name, const QString& tool_tip,
                const QString& accessible_name, int size, const QColor& color) {
    // A null control is ignored; an icon name with no file gives an empty icon but still sets the
    // size and names.
    if (!control) return;
    control->setIcon(themed_icon(icon_name, color));
    control->setIconSize(QSize(size, size));
    if (!tool_tip.isEmpty()) control->setToolTip(tool_tip);
    QString name = !accessible_name.isEmpty() ? accessible_name
                   : !tool_tip.isEmpty()      ? tool_tip
                                              : control->text();
    // Strips mnemonic markers, so "&Simpan" is read aloud as "Simpan".
    control->setAccessibleName(name.remove(u'&'));
}

}  // namespace talvor::ui
