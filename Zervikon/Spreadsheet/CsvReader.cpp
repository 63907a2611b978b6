/*
 * Turns the bytes of a CSV file into one sheet. readCSV decodes them to text, takes the delimiter
 * from a leading "sep=" line or else has csvDelimiter guess it, and lets csvCells split the text
 * into cells. Both helpers work on UTF-8 bytes, where the ASCII delimiters, quotes and line breaks
 * cannot occur inside a longer character. Unreadable encoding, misplaced quotes, an empty result
 * and exceeded limits end in a thrown WorkbookError.
 */
#include "Zervikon/Spreadsheet/CsvReader.h"

#include "Zervikon/Spreadsheet/CellText.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>

#include <array>

namespace zv::ExcelSupport {

namespace {

constexpr qsizetype delimiterWindow = 262144;
constexpr int delimiterSamples = 12;
constexpr qsizetype longestField = 131068;
constexpr int mostFields = 250000;
constexpr int mostRows = 100000;

WorkbookError quoteError()
{
    return WorkbookError::invalid(QStringLiteral("Het CSV-bestand bevat een ongeldig veld met aanhalingstekens."));
}

WorkbookError encodingError()
{
    return WorkbookError::invalid(QStringLiteral("De tekencodering van het CSV-bestand is niet leesbaar."));
}

// Windows-1252 with its five undefined bytes refused.
std::optional<QString> decodeWindows1252(const QByteArray& data)
{
    // Indexed by byte minus 0x80, with 0 for an undefined byte: 0x80 gives U+20AC, 0x81 is
    // refused. Bytes outside 0x80 to 0x9F equal their code point.
    static constexpr std::array<char16_t, 32> high{
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QString out;
    out.reserve(data.size());
    for (const char byte : data) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b < 0xA0) {
            if (!high[b - 0x80])
                return std::nullopt;
            out.append(QChar(high[b - 0x80]));
        } else {
            out.append(QChar(char16_t(b)));
        }
    }
    return out;
}

std::optional<QString> decode(const QByteArray& data)
{
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(data.at(i)); };
    if (data.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        QStringDecoder decoder(b(0) == 0xFF ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        QString text = decoder(data.mid(2));
        if (decoder.hasError() || (data.size() % 2) != 0)
            return std::nullopt;
        return text;
    }
    // UTF-8 goes before Windows-1252 because it is strict: accented Windows-1252 text seldom
    // passes as UTF-8, while nearly any bytes pass as Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(data);
}

bool isLineBreakCharacter(QChar c) { return isLineBreak(c.unicode()); }

} // namespace

char csvDelimiter(QByteArrayView utf8)
{
    const QByteArrayView window = utf8.first(std::min(utf8.size(), delimiterWindow));
    QList<std::array<int, 3>> samples; // tab, comma, semicolon
    std::array<int, 3> line{0, 0, 0};
    qsizetype lineBytes = 0;
    bool quoted = false;
    for (const char c : window) {
        if (samples.size() >= delimiterSamples)
            break;
        if (c == '"') {
            // A doubled quote flips this twice and so changes nothing. Delimiters and line breaks
            // inside quotes are not counted.
            quoted = !quoted;
            ++lineBytes;
            continue;
        }
        if (!quoted && (c == '\n' || c == '\r')) {
            // Blank lines and the second half of CR LF have no bytes and give no sample.
            if (lineBytes > 0)
                samples.append(line);
            line = {0, 0, 0};
            lineBytes = 0;
            continue;
        }
        ++lineBytes;
        if (!quoted) {
            if (c == '\t')
                ++line[0];
            else if (c == ',')
                ++line[1];
            else if (c == ';')
                ++line[2];
        }
    }
    if (lineBytes > 0 && samples.size() < delimiterSamples)
        samples.append(line);
    const auto score = [&](int candidate) {
        QHash<int, int> groups;
        int occurs = 0;
        for (const auto& s : samples) {
            if (s[candidate] == 0)
                continue;
            ++groups[s[candidate]];
            ++occurs;
        }
        int largest = 0;
        for (const int n : std::as_const(groups))
            largest = std::max(largest, n);
        // Lines that agree on a count weigh most. Three lines with two semicolons each, one of
        // them also with a comma, score 33 for semicolon and 11 for comma.
        return 10 * largest + occurs;
    };
    const int tab = score(0), comma = score(1), semicolon = score(2);
    // Semicolon wins a tie with comma, and also text with no delimiter at all; tab must beat the
    // winner outright.
    char choice = comma > semicolon ? ',' : ';';
    if (tab > std::max(comma, semicolon) || (choice == ',' ? tab > comma : tab > semicolon))
        choice = '\t';
    return choice;
}

QMap<int, QMap<int, QString>> csvCells(QByteArrayView utf8, char delimiter)
{
    enum class State { fieldStart, unquoted, quoted, afterQuote };
    QMap<int, QMap<int, QString>> cells;
    int row = 1, column = 1, finished = 0;
    State state = State::fieldStart;
    QByteArray buffer;
    bool rowJustEnded = false;
    const auto finishField = [&] {
        ++finished;
        if (finished >= mostFields + 1 || row > mostRows || column > 16384)
            throw WorkbookError::tooLarge();
        // Empty fields count towards the limit but are not stored. The column still advances, so
        // "a;;b" fills columns 1 and 3.
        if (!buffer.isEmpty())
            cells[row].insert(column, QString::fromUtf8(buffer));
        buffer.clear();
    };
    const auto finishRow = [&] {
        ++row;
        column = 1;
        state = State::fieldStart;
        rowJustEnded = true;
    };
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = utf8[i];
        rowJustEnded = false;
        // Tested first, so delimiters and line breaks inside quotes stay text.
        if (state == State::quoted) {
            if (c == '"')
                state = State::afterQuote;
            else
                buffer.append(c);
        } else if (c == delimiter) {
            finishField();
            ++column;
            state = State::fieldStart;
        } else if (c == '\n') {
            finishField();
            finishRow();
        } else if (c == '\r') {
            if (i + 1 < n && utf8[i + 1] == '\n')
                ++i;
            finishField();
            finishRow();
        } else if (c == '"') {
            if (state == State::fieldStart) {
                state = State::quoted;
            } else if (state == State::afterQuote) {
                // The quote before this one did not close the field after all: "a""b" reads as
                // a"b.
                buffer.append('"');
                state = State::quoted;
            } else {
                throw quoteError();
            }
        } else {
            if (state == State::afterQuote)
                throw quoteError();
            buffer.append(c);
            state = State::unquoted;
        }
        if (buffer.size() > longestField)
            throw WorkbookError::tooLarge();
    }
    if (n == 0)
        return cells;
    if (state == State::quoted)
        throw quoteError();
    // Without a final line break the last field is still pending; after one, the row is complete
    // and no extra field is counted.
    if (!rowJustEnded)
        finishField();
    return cells;
}

ImportSheet readCSV(const QByteArray& data, const QString& title)
{
    std::optional<QString> decoded = decode(data);
    // UTF-16 without a byte order mark can pass as UTF-8 with a NUL beside each ASCII letter,
    // which the NUL test catches.
    if (!decoded || decoded->contains(QChar(u'\0')))
        throw encodingError();
    QString text = std::move(*decoded);
    // A mark left in front would end up in the first cell and hide a "sep=" line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::optional<char> delimiter;
    qsizetype body = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreakCharacter(text.at(i)))
            continue;
        // Only the first line is looked at, and only when a line break ends it. For "sep=;" and CR
        // LF, i is 5 and body becomes 7, so the data starts on the next line.
        const QByteArray first = text.left(i).toLower().toUtf8();
        if (first.size() == 5 && first.startsWith("sep=") && (first[4] == '\t' || first[4] == ',' || first[4] == ';')) {
            delimiter = first[4];
            body = i + ((text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1);
        }
        break;
    }
    const QByteArray utf8 = text.mid(body).toUtf8();
    // The guess is made only without a "sep=" line, when body is 0 and both texts are the same.
    const char d = delimiter ? *delimiter : csvDelimiter(text.toUtf8());
    auto cells = csvCells(utf8, d);
    // Also true of a file with nothing but delimiters and line breaks, since empty fields are not
    // stored.
    if (cells.isEmpty())
        throw WorkbookError::invalid(QStringLiteral("Het CSV-bestand is leeg."));
    return ImportSheet::make(QStringLiteral("csv"), title, std::move(cells), {});
}

} // namespace zv::ExcelSupport
