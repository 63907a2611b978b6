#pragma once
#include "Zervikon/Model/Records.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// One imported scan PDF. Its page count comes from the PDF, is computed once per buffer and is
// never stored.
class ScanFile {
public:
    QUuid id;
    QString name;
    std::optional<QList<QList<qint64>>> bookletPageGroups;
    std::optional<QList<OverprintSheet>> overprintSheets;
    std::optional<QSet<qint64>> removedPageIndices;

    ScanFile() = default;
    ScanFile(QUuid id, QString name, QByteArray data);
    // With a known page count (an import that has just written the PDF) the bytes are not opened
    // again; without one it is counted from the bytes.
    ScanFile(QUuid id, QString name, QByteArray data, std::optional<QList<QList<qint64>>> bookletPageGroups,
             std::optional<QList<OverprintSheet>> overprintSheets, std::optional<QSet<qint64>> removedPageIndices,
             std::optional<qint64> pageCount = std::nullopt);

    const QByteArray& data() const { return data_; }
    // Replaces the PDF bytes and counts their pages.
    void setData(QByteArray data);
    // Pages of the PDF in `data`, 0 when the bytes do not open as a PDF.
    qint64 pageCount() const { return pageCount_; }

    // --- Pages and sheets ---
    // The project pages of the scan: every page of the PDF that is not removed, in page order.
    QList<PageRef> pages() const;
    // One list per physical sheet: non-empty booklet groups as stored, else the sheets' pages.
    QList<QList<qint64>> physicalSheetGroups() const;
    // The sheets whose layout is certain: the overprint sheets, else booklet groups of four
    // consecutive pages inside the PDF.
    QList<QList<qint64>> confirmedExamSheetGroups() const;
    // The first page of each confirmed sheet.
    QList<qint64> confirmedExamFrontIndices() const;
    // Some page of a sheet (overprint sheets when present, else booklet groups) is a project page.
    bool hasOverprintPages() const;

    friend bool operator==(const ScanFile& a, const ScanFile& b)
    {
        return a.id == b.id && a.name == b.name && a.bookletPageGroups == b.bookletPageGroups &&
               a.overprintSheets == b.overprintSheets && a.removedPageIndices == b.removedPageIndices &&
               a.data_ == b.data_;
    }

private:
    QByteArray data_;
    qint64 pageCount_ = 0;
};

ZV_DECLARE_CODEC(ScanFile);

} // namespace zv
