#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zv::test {

// One worksheet of a generated .xlsx package. Cells are kept by reference; texts become shared
// strings unless asked otherwise.
class XlsxSheet {
public:
    explicit XlsxSheet(QString name = QStringLiteral("Blad1")) : name_(std::move(name)) {}
    // A number when the text is a plain decimal, else a shared string.
    XlsxSheet& set(const QString& ref, const QString& value, int style = 0);
    XlsxSheet& inlineText(const QString& ref, const QString& text);
    XlsxSheet& formula(const QString& ref, const QString& formula, const QString& cached = {});
    // A row of values from a first cell on ("B4" -> B4, C4, ...); empty texts are skipped.
    XlsxSheet& row(const QString& firstRef, const QStringList& values);
    // Raw XML inserted after sheetData (mergeCells, autoFilter ...).
    XlsxSheet& after(const QString& xml);
    XlsxSheet& dimension(const QString& ref);

    const QString& name() const { return name_; }
    QByteArray xml(QStringList& sharedStrings) const;

private:
    struct Entry {
        QString kind; // n, s, inline, f
        QString value;
        QString cached;
        int style = 0;
    };
    QString name_;
    QMap<int, QMap<int, Entry>> cells_;
    QString after_;
    QString dimension_;
};

class XlsxBuilder {
public:
    XlsxBuilder& add(const XlsxSheet& sheet);
    // A defined name for `reference`, by default the first sheet's A1.
    XlsxBuilder& definedName(const QString& name, const QString& reference = {});
    XlsxBuilder& withoutSharedStrings();
    // Replaces or adds a member as given.
    XlsxBuilder& member(const QString& path, const QByteArray& bytes);
    QByteArray build() const;

private:
    QList<XlsxSheet> sheets_;
    QList<std::pair<QString, QString>> definedNames_;
    bool sharedStrings_ = true;
    QMap<QString, QByteArray> overrides_;
};

// A class list whose `cells` cells (a block of 12 columns beneath a header row of names and
// points) all show one shared string of `length` characters: a small file with a great deal of
// text to read.
QByteArray sharedStringFlood(int cells, int length);

// A ZIP archive of the given members.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& members);
// The archive with every member flagged as traditionally encrypted.
QByteArray withEncryptionFlags(QByteArray archive);

} // namespace zv::test
