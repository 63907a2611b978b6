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

    const QByteArray& data() const { return data_; }
    // Replaces the PDF bytes and counts their pages.
    void setData(QByteArray data);
    // Pages of the PDF in `data`, 0 when the bytes do not open as a PDF.
    qint64 pageCount() const { return pageCount_; }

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
