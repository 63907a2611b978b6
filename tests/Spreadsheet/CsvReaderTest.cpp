/*
 * Checks how readCSV turns raw bytes into a sheet and which input it refuses with a WorkbookError.
 * Table rows cover encoding, separator line, quoting and blank lines; csvDelimiter is tested on
 * its own, since its choice decides where fields split. Two helpers turn the exception into a
 * value, so a refusal can be compared in one line. The last test reads a real class list from the
 * shared data.
 */
#include "Zervikon/Spreadsheet/CsvReader.h"

#include <QFile>

#include <gtest/gtest.h>

namespace csv_reader_test {

using namespace zv::ExcelSupport;
using C = WorkbookError::Case;

// No value means the data was read; an exception of another type escapes and fails the test.
std::optional<C> failureOf(const QByteArray& data)
{
    try {
        readCSV(data, QStringLiteral("t"));
    } catch (const WorkbookError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// An empty result means that nothing was refused.
QString errorText(const QByteArray& data)
{
    try {
        readCSV(data, QStringLiteral("t"));
    } catch (const WorkbookError& e) {
        return e.description();
    }
    return {};
}

TEST(CsvReader, Dialects)
{
    // Only an exact separator line is consumed, in either case: "sep=; " with a trailing space
    // becomes row 1. The UTF-16 row needs QByteArrayLiteral to keep its zero bytes, and its
    // literal is split because "a" would otherwise extend the hex escape.
    struct Case {
        QByteArray bytes;
        // Row, column and text, counted from 1; blank lines count, so "d" after two of them is in
        // row 4.
        QList<std::tuple<int, int, QString>> cells;
    } cases[] = {
        {"\xEF\xBB\xBFsep=;\r\na,b;c\r\n", {{1, 1, "a,b"}, {1, 2, "c"}}},
        {"SEP=,\nx;y,z", {{1, 1, "x;y"}, {1, 2, "z"}}},
        {"sep=; \na;b", {{1, 1, "sep="}, {1, 2, " "}, {2, 1, "a"}, {2, 2, "b"}}},
        {"Zo\xEB;1\n", {{1, 1, QStringLiteral("Zoë")}, {1, 2, "1"}}},
        {QByteArrayLiteral("\xFF\xFE" "a\0;\0b\0"), {{1, 1, "a"}, {1, 2, "b"}}},
        {"\"a;1\";\"say \"\"hi\"\"\"\n\"two\nlines\";x", {{1, 1, "a;1"}, {1, 2, "say \"hi\""}, {2, 1, "two\nlines"}, {2, 2, "x"}}},
        {"a;;c\n\n\nd", {{1, 1, "a"}, {1, 3, "c"}, {4, 1, "d"}}},
        {"a\tb\tc\n1\t2\t3\n", {{1, 1, "a"}, {1, 2, "b"}, {1, 3, "c"}, {2, 1, "1"}, {2, 2, "2"}, {2, 3, "3"}}},
        {" a ;b\n\n\n", {{1, 1, " a "}, {1, 2, "b"}}},
    };
    for (const auto& c : cases) {
        const auto sheet = readCSV(c.bytes, QStringLiteral("toets"));
        EXPECT_EQ(sheet.id, QStringLiteral("csv"));
        int count = 0;
        // The total catches stray cells that the lookups below would not notice.
        for (const auto& row : sheet.cells)
            count += int(row.size());
        EXPECT_EQ(count, c.cells.size()) << c.bytes.constData();
        for (const auto& [r, col, text] : c.cells)
            EXPECT_EQ(sheet.value(r, col), text) << c.bytes.constData();
    }
    // Trailing blank lines do not add to rowCount.
    EXPECT_EQ(readCSV(" a ;b\n\n\n", {}).rowCount, 1);
}

TEST(CsvReader, DelimiterScores)
{
    EXPECT_EQ(csvDelimiter("a;b;c\nd;e;f\ng;h,i\n"), ';');  // 23 against 11
    EXPECT_EQ(csvDelimiter("a,b;c"), ';');                 // a tie goes to the semicolon
    EXPECT_EQ(csvDelimiter("a,b\nc,d\ne;f"), ',');
    EXPECT_EQ(csvDelimiter("a\tb,c\nd\te,f"), ',');         // tab only when strictly higher
    EXPECT_EQ(csvDelimiter("a\tb\tc\nd\te\tf,g"), '\t');
    EXPECT_EQ(csvDelimiter("\"a;b;c\",d\n\"e;f\",g"), ',');  // quoted delimiters do not count
}

TEST(CsvReader, RefusesBrokenFiles)
{
    const QString quote = QStringLiteral("Het CSV-bestand bevat een ongeldig veld met aanhalingstekens.");
    EXPECT_EQ(errorText("a; \"b\""), quote);
    EXPECT_EQ(errorText("\"a\"b;c"), quote);
    EXPECT_EQ(errorText("\"never closed;c"), quote);
    EXPECT_EQ(errorText(";;\n;;\r\n"), QStringLiteral("Het CSV-bestand is leeg."));
    EXPECT_EQ(errorText(""), QStringLiteral("Het CSV-bestand is leeg."));
    // The explicit length keeps the zero byte, where a plain literal would end.
    EXPECT_EQ(errorText(QByteArray("a\0b", 3)), QStringLiteral("De tekencodering van het CSV-bestand is niet leesbaar."));
    EXPECT_EQ(failureOf(QByteArray(131069, 'x')), C::tooLarge);
    EXPECT_FALSE(failureOf(QByteArray(131068, 'x')));
    // The line ends put "x" in row 100002; below, the semicolons put it in column 16385.
    EXPECT_EQ(failureOf(QByteArray(100001, '\n') + "x"), C::tooLarge);
    EXPECT_EQ(failureOf(QByteArray(16384, ';') + "x"), C::tooLarge);
}

TEST(CsvReader, ReadsTheClassList)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto sheet = readCSV(file.readAll(), QStringLiteral("leerlingen"));
    EXPECT_EQ(sheet.value(5, 1), QStringLiteral("Sem Bakker"));
    EXPECT_EQ(sheet.value(6, 1), QStringLiteral("Zoë van den Berg"));
    // Numbers stay text as written, decimal comma included.
    EXPECT_EQ(sheet.value(2, 13), QStringLiteral("1,0"));
    EXPECT_EQ(sheet.value(4, 14), QStringLiteral("Opmerkingen"));
    EXPECT_EQ(sheet.rowCount, 30);
}

} // namespace csv_reader_test
