/*
 * Each mark is put at the centre of one fixed page, the same page that student() hands out, so
 * marks and students built here fit together without a real scan. The functions return plain
 * values and register nothing, so a test adds them to a project itself.
 */
#include "tests/support/GradingBuilders.h"

namespace zv::test {

namespace {
// A constant id, so marks from separate calls lie on an equal page.
const PageRef page{QUuid::fromString(QStringLiteral("{6f1c5d0e-0000-4000-8000-000000000001}")), 0};
}

ErrorMark tick(const QString& question, std::optional<quint64> order)
{
    ErrorMark m = ErrorMark::create(question, page, 0.5, 0.5);
    m.kind = CorrectionMarkKind::addition;
    m.creationOrder = order;
    return m;
}

ErrorMark cross(const QString& question)
{
    ErrorMark m = ErrorMark::create(question, page, 0.5, 0.5);
    m.kind = CorrectionMarkKind::deduction;
    return m;
}

ErrorMark kindless(const QString& question) { return ErrorMark::create(question, page, 0.5, 0.5); }

ErrorMark note(const QString& question, CorrectionMarkKind kind)
{
    ErrorMark m = ErrorMark::create(question, page, 0.5, 0.5);
    m.kind = kind;
    m.noteOnly = true;
    m.comment = QStringLiteral("let op");
    return m;
}

ErrorMark followThrough(const ErrorMark& source)
{
    // The link is the source's id, so pass the mark that the test stores, not a second one built
    // alike.
    ErrorMark m = note(source.questionID);
    m.sourceStrikeID = source.id;
    return m;
}

Student student(const QString& name)
{
    Student s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.pages = {page};
    return s;
}

Question question(const QString& number, qint64 maxPoints, std::optional<QString> category)
{
    Question q;
    q.id = QUuid::createUuid();
    q.number = number;
    q.maxPoints = maxPoints;
    q.category = std::move(category);
    return q;
}

} // namespace zv::test
