/*
 * Tests XlsxReader and XlsxWriter against archives written with libzip into a temporary directory.
 * workbook_entries assembles a small two-sheet workbook with relationships and shared strings. The
 * refusal cases replace its data sheet, drop a part or add entries, then read each archive under
 * small XlsxLimits and expect a ValueError carrying one of the reader's message constants. The
 * writer tests read their own output back through the reader and check that no file is left behind
 * without close.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "utils/errors.h"
#include "utils/xlsx_reader.h"
#include "utils/xlsx_writer.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

using Entries = std::vector<std::pair<QString, QByteArray>>;

// The ASSERT macros here leave only this void helper on failure, and the calling test then goes on
// with a missing or partial file.
void write_zip(const QString& path, const Entries& entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With freep set to 0, libzip does not take the buffer, and it reads the bytes only at
        // zip_close, so entries must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE), 0);
    }
    // zip_close is where the archive is actually written; a nonzero result means the file is
    // incomplete.
    ASSERT_EQ(zip_close(archive), 0);
}

const QByteArray kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// The first target is relative to xl/ and the second is absolute from the package root, so the
// reader must resolve both forms.
const QByteArray kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)";

// The second sheet is the active one.
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<bookViews><workbookView activeTab="1"/></bookViews>
<sheets><sheet name="Catatan" sheetId="1" r:id="rId1"/><sheet name="Produk" sheetId="2" r:id="rId2"/></sheets>
</workbook>)";

// The second item has rich-text runs that join to "Gula Pasir", while its rPh text is left out.
// The third decodes &amp; to "&".
const QByteArray kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Nama</t></si>
<si><r><rPr><b/></rPr><t>Gula </t></r><r><t xml:space="preserve">Pasir</t></r><rPh><t>ignored</t></rPh></si>
<si><t>Kopi &amp; Teh</t></si>
</sst>)";

const QByteArray kSheet1 =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)";

// Shared and inline strings, numbers, booleans, a cached formula result, an error value, a
// column gap (C1), a cell without reference, an empty row (3), and styled empty trailing rows.
const QByteArray kDataSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>Harga</x:t></x:is></x:c><x:c r="D1" t="str"><x:v>Aktif</x:v></x:c></x:row>
<x:row r="2"><x:c r="A2" t="s"><x:v>1</x:v></x:c><x:c r="B2"><x:v>12500</x:v></x:c><x:c r="C2"><x:f>B2*2</x:f><x:v>25000.5</x:v></x:c><x:c r="D2" t="b"><x:v>1</x:v></x:c></x:row>
<x:row r="4"><x:c t="s"><x:v>2</x:v></x:c><x:c><x:v>8991234567890</x:v></x:c><x:c t="e"><x:v>#DIV/0!</x:v></x:c><x:c t="b"><x:v>0</x:v></x:c></x:row>
<x:row r="5"><x:c r="A5" s="1"/></x:row>
</x:sheetData></x:worksheet>)";

// Tests edit this list by position: index 1 is xl/workbook.xml, and the last entry is the data
// sheet.
Entries workbook_entries(const QByteArray& data_sheet = kDataSheet) {
    return {{u"_rels/.rels"_s, kRootRels},
            {u"xl/workbook.xml"_s, kWorkbook},
            {u"xl/_rels/workbook.xml.rels"_s, kWorkbookRels},
            {u"xl/sharedStrings.xml"_s, kSharedStrings},
            {u"xl/worksheets/sheet1.xml"_s, kSheet1},
            {u"xl/worksheets/data.xml"_s, data_sheet}};
}

// QTemporaryDir deletes its directory when the fixture ends, and path() places every test file
// inside it.
class XlsxTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString zip(const Entries& entries, const QString& name = u"book.xlsx"_s) {
        const QString file = path(name);
        write_zip(file, entries);
        return file;
    }
    QTemporaryDir dir_;
};

// The missing C1 becomes a null QVariant and the absent row 3 becomes an empty list. Whole numbers
// come back as qlonglong and fractions as double, and a formula cell gives its cached value. t="b"
// gives bool and the error value stays text. Row 4 cells without references fill A, B, C, D in
// order.
TEST_F(XlsxTest, ReadsTheActiveSheetWithEveryCellKind) {
    const XlsxReader reader(zip(workbook_entries()));
    EXPECT_EQ(reader.sheet_names(), (QStringList{u"Catatan"_s, u"Produk"_s}));
    ASSERT_EQ(reader.active_sheet(), 1);
    const XlsxSheetData sheet = reader.read_sheet(reader.active_sheet());
    ASSERT_EQ(sheet.rows.size(), 4u);  // the styled row 5 holds no value
    EXPECT_EQ(sheet.rows[0], (QVariantList{u"Nama"_s, u"Harga"_s, QVariant(), u"Aktif"_s}));
    EXPECT_EQ(sheet.rows[1], (QVariantList{u"Gula Pasir"_s, qlonglong{12500}, 25000.5, true}));
    EXPECT_TRUE(sheet.rows[2].isEmpty());
    EXPECT_EQ(sheet.rows[3], (QVariantList{u"Kopi & Teh"_s, qlonglong{8991234567890}, u"#DIV/0!"_s, false}));

    const XlsxSheetData first = reader.read_sheet(0);
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.rows[0], (QVariantList{u"Nama"_s}));
}

TEST_F(XlsxTest, RefusesBrokenAndHostileFiles) {
    QFile junk(path(u"junk.xlsx"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK\x03\x04 this is not really a zip archive");
    junk.close();

    // Every refusal case is read under these limits, so a modest test file is enough to exceed
    // them.
    XlsxLimits small;
    small.max_entry_bytes = 64 * 1024;
    small.max_total_bytes = 96 * 1024;
    small.max_entries = 8;

    Entries bomb = workbook_entries();
    // 200 KiB of zeros compresses to little inside the archive but inflates past the 64 KiB entry
    // limit.
    bomb.emplace_back(u"xl/media/padding.bin"_s,
                      QByteArray(200 * 1024, '\0'));  // inflates well past the limit
    Entries many = workbook_entries();
    // Ten extra entries on top of the six parts give 16, which exceeds max_entries of 8.
    for (int i = 0; i < 10; ++i)
        many.emplace_back(u"extra/%1.txt"_s.arg(i), QByteArray("x"));
    Entries huge_sheet = workbook_entries();
    huge_sheet.back().second = QByteArray(R"(<worksheet><sheetData><row r="1"><c r="A1"><v>)") +
                               QByteArray(100 * 1024, '7') +
                               QByteArray("</v></c></row></sheetData></worksheet>");
    Entries entity = workbook_entries(
        R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY lol "lollollollollol">]>)"
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol;</t></is></c></row></sheetData></worksheet>)");
    // XFE is one column past XFD, the last column a sheet may use.
    Entries far_cells = workbook_entries(
        R"(<worksheet><sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData></worksheet>)");
    Entries no_workbook = workbook_entries();
    // This removes xl/workbook.xml.
    no_workbook.erase(no_workbook.begin() + 1);
    Entries bad_string_index = workbook_entries(
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>99</v></c></row></sheetData></worksheet>)");
    Entries truncated = workbook_entries(R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v>)");

    struct Case {
        const char* name;
        QString file;
        QString message;
    };
    const std::vector<Case> cases = {
        {"not a zip", junk.fileName(), XlsxReader::kInvalidMessage},
        {"zip bomb", zip(bomb, u"bomb.xlsx"_s), XlsxReader::kTooLargeMessage},
        {"too many entries", zip(many, u"many.xlsx"_s), XlsxReader::kTooLargeMessage},
        {"sheet above the entry limit", zip(huge_sheet, u"huge.xlsx"_s), XlsxReader::kTooLargeMessage},
        {"entity declarations", zip(entity, u"entity.xlsx"_s), XlsxReader::kInvalidMessage},
        {"column past XFD", zip(far_cells, u"far.xlsx"_s), XlsxReader::kTooLargeMessage},
        {"no workbook part", zip(no_workbook, u"noworkbook.xlsx"_s), XlsxReader::kInvalidMessage},
        {"shared string index out of range", zip(bad_string_index, u"index.xlsx"_s),
         XlsxReader::kInvalidMessage},
        {"truncated XML", zip(truncated, u"truncated.xlsx"_s), XlsxReader::kInvalidMessage},
    };
    // Each case must throw while constructing the reader, reading the active sheet, or reading the
    // padding entry. Reaching FAIL means none of them threw, and other exception types escape and
    // fail the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const XlsxReader reader(c.file, small);
            reader.read_sheet(reader.active_sheet());
            // A bomb member that is never read is harmless; reading it must still stop at the bound.
            reader.read_entry(u"xl/media/padding.bin"_s);
            FAIL() << "no error";
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Text beginning with "=" or "@" is stored as text with the "@" number format and no formula
// element, while ordinary text keeps General. The values read back unchanged.
TEST_F(XlsxTest, WriterKeepsFormulaLookingTextAsText) {
    const QString file = path(u"out.xlsx"_s);
    {
        XlsxWriter writer(file);
        writer.add_sheet(u"Data"_s);
        writer.write_text(0, 0, u"=cmd|' /C calc'!A0"_s);
        writer.write_text(0, 1, u"@SUM(1+1)"_s);
        writer.write_text(0, 2, u"biasa"_s);
        writer.write_number(0, 3, 1.5);
        writer.close();
    }
    const XlsxReader reader(file);
    const XlsxSheetData sheet = reader.read_sheet(0, true);
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0], (QVariantList{u"=cmd|' /C calc'!A0"_s, u"@SUM(1+1)"_s, u"biasa"_s, 1.5}));
    const std::vector<XlsxCellStyle> styles = reader.cell_styles();
    // style_ids[0][column] indexes cell_styles(), and at() throws if either index is out of range.
    const auto format_of = [&](int column) { return styles.at(sheet.style_ids[0].at(column)).number_format; };
    EXPECT_EQ(format_of(0), u"@"_s);
    EXPECT_EQ(format_of(1), u"@"_s);
    EXPECT_EQ(format_of(2), u"General"_s);
    // The raw sheet XML must hold no formula element, with or without attributes.
    const QByteArray xml = reader.read_entry(reader.sheet_entry(0));
    EXPECT_FALSE(xml.contains("<f>"));
    EXPECT_FALSE(xml.contains("<f "));
}

// A writer destroyed without close() leaves neither the target nor any hidden temporary file in
// the directory. A path in a missing folder makes the constructor throw OSError before any sheet
// is added.
TEST_F(XlsxTest, WriterLeavesNoFileBehindWithoutClose) {
    const QString file = path(u"abandoned.xlsx"_s);
    {
        XlsxWriter writer(file);
        writer.add_sheet(u"Data"_s);
        writer.write_text(0, 0, u"x"_s);
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_THROW(XlsxWriter(path(u"missing/folder/x.xlsx"_s)), OSError);
}

}  // namespace
}  // namespace talvor
