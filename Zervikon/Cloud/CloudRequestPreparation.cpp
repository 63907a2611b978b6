#include "Zervikon/Cloud/CloudRequestPreparation.h"

#include <QImage>

namespace zv::CloudAssessmentPayload {

Prepared prepare(const Project& project, const Scope& scope, std::stop_token stop)
{
    return prepare(project, scope, [stop](const QImage& bitmap) { return recognizeText(bitmap, stop); }, stop);
}

Prepared prepare(const Project&, const Scope&, const TextReader&, std::stop_token)
{
    throw PreparationError(PreparationError::Case::unavailableImage);
}

QList<PDFTextBox> recognizeText(const QImage&, std::stop_token)
{
    throw PreparationError(PreparationError::Case::unavailableImage);
}

QString sourceKey(const Source& source)
{
    switch (source.kind) {
    case Source::Kind::exam: return QString::asprintf("exam/%08lld", qlonglong(source.pageIndex));
    case Source::Kind::solution: return QString::asprintf("solution/%08lld", qlonglong(source.pageIndex));
    case Source::Kind::student: break;
    }
    return QStringLiteral("work/") + source.page.scanID.toString(QUuid::WithoutBraces).toUpper()
           + QString::asprintf("/%08lld", qlonglong(source.page.pageIndex));
}

} // namespace zv::CloudAssessmentPayload
