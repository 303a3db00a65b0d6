#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace talvor {

// Cell format as plain values; equal formats share one workbook format.
struct XlsxFormat {
    bool bold = false;
    std::uint32_t font_color = kNoColor;  // 0xRRGGBB
    std::uint32_t fill_color = kNoColor;  // solid fill
    bool center = false;
    QString number_format;

    static constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;
    auto key() const { return std::tie(bold, font_color, fill_color, center, number_format); }
    bool operator<(const XlsxFormat& other) const { return key() < other.key(); }
};

// A workbook written with libxlsxwriter into a temporary file beside the target, which replaces the
// target only when close() succeeded; a writer destroyed without close() leaves no file behind.
// Rows and columns count from 0.
class XlsxWriter {
  public:
    // `stream_rows`: each row goes to the temporary file once a later row is started, so a large sheet
    // is never held in memory; rows must then be written in order, top to bottom.
    explicit XlsxWriter(const QString& filename, bool stream_rows = false);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Adds a sheet and makes it the one the writes go to.
    void add_sheet(const QString& name);
    // Always a string cell: text that looks like a formula is stored with the text number format, so
    // neither opening nor editing the cell turns it into one. Text over the cell limit is cut.
    void write_text(int row, int column, const QString& text, const XlsxFormat& format = {});
    void write_number(int row, int column, double value, const XlsxFormat& format = {});
    void set_column_width(int column, double width);
    // Writes the file; throws OSError.
    void close();

  private:
    lxw_format* format_for(const XlsxFormat& format);
    void check(int error, const char* operation) const;

    QString filename_;
    QString temporary_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::map<XlsxFormat, lxw_format*> formats_;
};

}  // namespace talvor
