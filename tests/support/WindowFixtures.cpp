/*
 * Fills one project in dependency order: the scan comes first, because every page reference is
 * made from its id.
 */
#include "tests/support/WindowFixtures.h"

#include "tests/support/ProjectBuilder.h"

namespace zv::test {

WindowClass windowClass()
{
    WindowClass w;
    Project& p = w.project;
    p.scans.append(scanWithPages(6));
    const auto at = [&](qint64 i) { return PageRef{p.scans.first().id, i}; };
    p.manualLinkingSets = QList<QList<PageRef>>{{at(0), at(1)}, {at(2), at(3)}, {at(4), at(5)}};
    Student anna = student("Anna de Vries", {at(1), at(0)});
    QuestionBoundaryOverride linked;
    linked.parts = QList<ScanFragment>{ScanFragment{at(1), QRectF(0.05, 0.1, 0.9, 0.2)}};
    // The key is the number of the first question below, and the part lies on a page Anna holds.
    anna.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{"1", linked}};
    p.students = {anna, student("Bram Jansen", {at(2), at(3)}), student("Cas Aalders"), student("Dirk Bakker"),
                  student("Eva Smit")};
    // The enum values index the list just assigned, so both must keep the same order.
    p.students[WindowClass::cas].assignmentStatus = StudentAssignmentStatus::missing;
    p.students[WindowClass::dirk].assignmentStatus = StudentAssignmentStatus::exempt;
    p.questions = {question("1", 4), question("2a", 4), question("2b", 4)};
    return w;
}

} // namespace zv::test
