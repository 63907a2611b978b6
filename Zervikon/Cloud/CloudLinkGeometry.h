#pragma once
// Grows a question rectangle that the cloud service proposed on a scan image to the whole
// question block below its heading, from the text lines recognised on that image. Every doubtful
// case gives the proposed rectangle back unchanged. All rectangles are in fractions of the image,
// origin top left, y downward.
#include "Zervikon/Model/PDFTextBox.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace zv::CloudLinkGeometry {

// `label` is the question as the service named it.
QRectF completeBounds(const QRectF& bounds, const QString& label, const QList<PDFTextBox>& boxes);

} // namespace zv::CloudLinkGeometry
