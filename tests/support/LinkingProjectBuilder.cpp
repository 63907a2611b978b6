/*
 * Builds projects piece by piece, with ids derived by hashing names under one fixed namespace, so
 * the same calls give the same ids in every run. Scans and students are handed back as positions
 * in the project's lists, and page references are made from such a position.
 */
#include "tests/support/LinkingProjectBuilder.h"

#include "tests/support/BookletPdfBuilder.h"

#include <QHash>

namespace zv::fixtures {

namespace {
const QUuid fixtureNamespace = QUuid::fromString(QStringLiteral("{5b0b6c2e-4f4e-4f36-9b1a-6d1f3b7b2a10}"));
}

QByteArray a4Pdf(int pages)
{
    // Kept for the whole process, so a page count asked for again costs no second PDF.
    static QHash<int, QByteArray> made;
    auto it = made.constFind(pages);
    if (it != made.constEnd())
        return *it;
    QList<BookletPage> list;
    for (int i = 0; i < pages; ++i)
        list.append(a4Page());
    return made.insert(pages, bookletPdf(list)).value();
}

ScanFile a4Scan(const QString& name, int pages)
{
    return ScanFile(QUuid::createUuidV5(fixtureNamespace, name), name, a4Pdf(pages));
}

int LinkingProjectBuilder::scan(int pages)
{
    // The name is made before the append, so the first scan is "scan-0.pdf" and the number equals
    // the returned position.
    project.scans.append(a4Scan(QStringLiteral("scan-%1.pdf").arg(project.scans.size()), pages));
    return int(project.scans.size() - 1);
}

// The scan must be a position that exists; the page index is taken as given, without a check
// against the page count.
PageRef LinkingProjectBuilder::page(int scan, qint64 index) const { return PageRef{project.scans[scan].id, index}; }

QList<PageRef> LinkingProjectBuilder::pages(int scan, std::initializer_list<qint64> indices) const
{
    QList<PageRef> out;
    for (qint64 i : indices)
        out.append(page(scan, i));
    return out;
}

int LinkingProjectBuilder::student(const QString& name, const QList<PageRef>& pages)
{
    Student s;
    // The prefix keeps a student's id apart from that of a scan or question with the same text.
    s.id = QUuid::createUuidV5(fixtureNamespace, QStringLiteral("student:") + name);
    s.name = name;
    s.pages = pages;
    project.students.append(s);
    return int(project.students.size() - 1);
}

void LinkingProjectBuilder::question(const QString& number, qint64 maxPoints)
{
    Question q;
    // The position is part of the hashed text, so two questions with the same number differ: "3"
    // added first hashes "question:3:0".
    q.id = QUuid::createUuidV5(fixtureNamespace, QStringLiteral("question:%1:%2").arg(number).arg(project.questions.size()));
    q.number = number;
    q.maxPoints = maxPoints;
    project.questions.append(q);
}

} // namespace zv::fixtures
