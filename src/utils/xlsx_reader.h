#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace talvor {

// Bounds that keep a hostile workbook (a zip bomb, millions of entries, a cell at XFD1048576 on
// every row) from exhausting memory. Sizes count unpacked bytes as they are inflated, whatever
// the archive declares.
struct XlsxLimits {
    qint64 max_entry_bytes = 128LL * 1024 * 1024;
    qint64 max_total_bytes = 256LL * 1024 * 1024;
    qint64 max_entries = 10000;
    int max_rows = 1048576;  // the format's own limits
    int max_columns = 16384;
    // Rows past max_rows end the reading (XlsxSheetData::rows_dropped) instead of failing it.
    bool stop_after_max_rows = false;
};

// A cell's resolved style, enough to check what a writer produced.
struct XlsxCellStyle {
    QString number_format;  // "General" when none
    bool bold = false;
    QString font_color;  // RRGGBB, empty for the default
    QString fill_color;  // RRGGBB of a solid fill, empty for none
    QString horizontal_alignment;
};

struct XlsxSheetData {
    // Row 1 first, every row from the first to the last with a value (a gap row is an empty list).
    // A row holds its cells up to its last value: QString, double, qlonglong, bool, or null.
    std::vector<QVariantList> rows;
    // Filled only on request: style index per cell, aligned with rows.
    std::vector<std::vector<int>> style_ids;
    // The sheet went on past XlsxLimits::max_rows and the reader stopped there.
    bool rows_dropped = false;
};

// Reads cell values of an XLSX/XLSM workbook through libzip and a streaming XML reader: shared and
// inline strings, numbers, booleans, cached results of formulas (never evaluated), gaps between
// columns and rows. Every failure is a ValueError with a sentence for the user. The empty cells and
// rows that fill a gap count against the same bound as the values, so a few far-away cells cannot
// expand to millions.
class XlsxReader {
  public:
    static inline const QString kInvalidMessage = QStringLiteral("File XLSX tidak valid atau rusak.");
    static inline const QString kTooLargeMessage = QStringLiteral("File XLSX terlalu besar untuk dibaca.");

    explicit XlsxReader(const QString& path, const XlsxLimits& limits = {});
    ~XlsxReader();
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    const QStringList& sheet_names() const;
    int active_sheet() const;
    XlsxSheetData read_sheet(int index, bool with_styles = false) const;
    // Styles by the index that XlsxSheetData::style_ids holds.
    std::vector<XlsxCellStyle> cell_styles() const;
    // One archive member, unpacked within the limits.
    QByteArray read_entry(const QString& name) const;
    QString sheet_entry(int index) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace talvor
