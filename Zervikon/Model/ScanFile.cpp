/*
 * Keeps a scan's PDF bytes and their page count in step, as the constructor also goes through
 * setData.
 */
#include "Zervikon/Model/ScanFile.h"

#include "Platform/Pdf/PdfInfo.h"

namespace zv {

ScanFile::ScanFile(QUuid scanID, QString scanName, QByteArray bytes) : id(scanID), name(std::move(scanName))
{
    setData(std::move(bytes));
}

void ScanFile::setData(QByteArray bytes)
{
    data_ = std::move(bytes);
    pageCount_ = pdf::pageCount(data_);
}

} // namespace zv
