/*
 * Supplies the Dutch titles of the header boxes, access to a box by its enumerator, and the JSON
 * codec of the header, in which a box that was not located is simply left out.
 */
#include "Zervikon/Model/ExamPaperField.h"

#include <QCoreApplication>

namespace zv {

QString examPaperFieldTitle(ExamPaperField field)
{
    switch (field) {
    case ExamPaperField::name: return QStringLiteral("Naam");
    case ExamPaperField::total: return QStringLiteral("Totaalscore");
    case ExamPaperField::grade: return QStringLiteral("Cijfer");
    }
    return {};
}

std::optional<QRectF>& ExamPaperHeader::operator[](ExamPaperField f)
{
    switch (f) {
    case ExamPaperField::name: return name;
    case ExamPaperField::total: return total;
    case ExamPaperField::grade: break;
    }
    // Grade leaves the switch to return here, so every path yields a reference.
    return grade;
}

const std::optional<QRectF>& ExamPaperHeader::operator[](ExamPaperField f) const
{
    // Reuses the lookup above; the cast only allows the call, and the result is const again.
    return const_cast<ExamPaperHeader&>(*this)[f];
}

namespace {
const auto headerFields = std::tuple{
    opt("name", &ExamPaperHeader::name),
    opt("grade", &ExamPaperHeader::grade),
    opt("total", &ExamPaperHeader::total),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(ExamPaperHeader, headerFields)

} // namespace zv
