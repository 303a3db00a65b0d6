/*
 * Tests the CSV helpers. parse splits text into records by RFC 4180 quoting with a choosable
 * delimiter, and throws ValueError naming the line of an unclosed quote. sniff_delimiter picks
 * semicolon or comma from the header line, and read_utf8_file decodes UTF-8 within a byte limit.
 * format and write_file produce CRLF records with a byte order mark and neutralise formula-like
 * cells. A raw round trip checks that the writer and the parser agree.
 */
#include "utils/csv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Lets a braced list of rows stand where the case table expects a vector.
std::vector<QStringList> records(std::initializer_list<QStringList> rows) {
    return rows;
}

TEST(CsvParse, FollowsRfc4180) {
    struct Case {
        const char* name;
        QString text;
        std::vector<QStringList> expected;
    };
    // An unquoted field keeps a stray quote as text, and an empty quoted field gives an empty
    // string. Blank lines, whether LF or CRLF, produce no record.
    const std::vector<Case> cases = {
        {"plain with CRLF", u"a,b\r\n1,2\r\n"_s, records({{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}})},
        {"LF and no final break", u"a,b\n1,2"_s, records({{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}})},
        {"quoted delimiter and doubled quote", u"\"x,y\",\"say \"\"hi\"\"\"\n"_s,
         records({{u"x,y"_s, u"say \"hi\""_s}})},
        {"line breaks inside quotes", u"nama,ket\n\"Gula\r\nPasir\",\"a\nb\"\n"_s,
         records({{u"nama"_s, u"ket"_s}, {u"Gula\r\nPasir"_s, u"a\nb"_s}})},
        {"empty fields kept", u",a,,\n"_s, records({{QString(), u"a"_s, QString(), QString()}})},
        {"empty quoted field", u"\"\",x\n"_s, records({{QString(), u"x"_s}})},
        {"blank lines skipped", u"a\n\n\r\nb\n"_s, records({{u"a"_s}, {u"b"_s}})},
        {"stray quote inside unquoted field kept", u"5\" pipe,x\n"_s, records({{u"5\" pipe"_s, u"x"_s}})},
        {"non-ASCII text", u"Kopi Susu ☕,Rp12.500\n"_s, records({{u"Kopi Susu ☕"_s, u"Rp12.500"_s}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csv::parse(c.text), c.expected);
    }
    EXPECT_EQ(csv::parse(u"a;\"b;c\"\n"_s, u';'), records({{u"a"_s, u"b;c"_s}}));
}

TEST(CsvParse, RefusesBrokenQuoting) {
    // Refused: a quote left open at the end of the text, and characters following a closing quote.
    for (const QString& text : {u"a,\"open\nstill open"_s, u"\"closed\"junk,b\n"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(csv::parse(text), ValueError);
    }
    try {
        csv::parse(u"a\nb\n\"x\ny"_s);
        FAIL() << "no error";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), u"Format CSV tidak valid: tanda kutip pada baris 3 tidak ditutup."_s);
    }
}

TEST(CsvParse, SniffsSemicolonHeaders) {
    // Only the header line decides. 'nama;harga' has a semicolon and no comma, so ';' wins even
    // though the data line has a comma. A tie, or no separator at all, gives a comma, and a comma
    // inside quotes is not counted.
    EXPECT_EQ(csv::sniff_delimiter(u"nama;harga\n1,5;2"_s), u';');
    EXPECT_EQ(csv::sniff_delimiter(u"nama,harga;x\n"_s), u',');
    EXPECT_EQ(csv::sniff_delimiter(u"\"a,b\";c\n"_s), u';');
    EXPECT_EQ(csv::sniff_delimiter(u"nama\n"_s), u',');
}

TEST(CsvFile, ReadsUtf8WithOrWithoutByteOrderMarkAndRefusesOtherBytes) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString with_bom = write(u"bom.csv"_s, QByteArray("\xEF\xBB\xBFnama\nKopi \xE2\x98\x95\n"));
    // The byte order mark is stripped from the decoded text.
    EXPECT_EQ(csv::read_utf8_file(with_bom, 1024), u"nama\nKopi ☕\n"_s);
    const QString latin1 = write(u"latin1.csv"_s, QByteArray("nama\nCaf\xE9\n"));
    // A byte that is not valid UTF-8 is refused instead of being read in some other encoding.
    EXPECT_THROW(csv::read_utf8_file(latin1, 1024), ValueError);
    // A limit smaller than the file refuses the read with ValueError, while a missing file raises
    // OSError instead.
    EXPECT_THROW(csv::read_utf8_file(with_bom, 8), ValueError);
    EXPECT_THROW(csv::read_utf8_file(dir.filePath(u"missing.csv"_s), 1024), OSError);
}

TEST(CsvWrite, QuotesWhatNeedsItAndNeutralisesFormulas) {
    const std::vector<QStringList> rows = {
        {u"Barcode"_s, u"Nama"_s, u"Nilai"_s},
        {u"0012"_s, u"Teh \"Manis\", dingin"_s, u"-1500"_s},
        {u"=cmd|' /C calc'!A0"_s, u"baris\ndua"_s, u"@SUM(A1)"_s},
        {u"+62 812"_s, u"-"_s, u"2,5"_s},
    };
    // Cells starting with =, @ or +, and the bare '-', get a leading apostrophe, while -1500 is
    // written as is. Cells holding a comma, quote or newline are quoted with their quotes doubled,
    // and 0012 keeps its leading zeros.
    const QByteArray bytes = csv::format(rows);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              u"Barcode,Nama,Nilai\r\n"
              u"0012,\"Teh \"\"Manis\"\", dingin\",-1500\r\n"
              u"'=cmd|' /C calc'!A0,\"baris\ndua\",'@SUM(A1)\r\n"
              u"'+62 812,'-,\"2,5\"\r\n"_s);

    // Without neutralising, what is written reads back exactly.
    csv::WriteOptions raw;
    raw.neutralize_formulas = false;
    raw.byte_order_mark = false;
    // With neither apostrophes nor a byte order mark added, parsing the output gives back exactly
    // the same rows.
    EXPECT_EQ(csv::parse(QString::fromUtf8(csv::format(rows, raw))), rows);
}

TEST(CsvWrite, WritesTheFileAtomically) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"laporan.csv"_s);
    // write_file uses the default options, so the file begins with the byte order mark.
    csv::write_file(path, {{u"a"_s, u"b"_s}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "a,b\r\n"));
    // A missing parent folder is not created; the write fails with OSError.
    EXPECT_THROW(csv::write_file(dir.filePath(u"no/such/folder/x.csv"_s), {{u"a"_s}}), OSError);
}

}  // namespace
}  // namespace talvor
