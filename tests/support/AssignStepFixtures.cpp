/*
 * Builds projects for the assigning step, either from the shared truth.json and its A4 scan or
 * generated at any size. In both, manualLinkingSets holds the page sets still to be matched with
 * pupils, and the pages refer to the one scan by its ID.
 */
#include "tests/support/AssignStepFixtures.h"

#include "Zervikon/Model/ScanFile.h"
#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {

Project classForAssigning(const QString& folder, int assignedSets)
{
    Project p;
    QFile truthFile(folder + "/truth.json");
    QFile scanFile(folder + "/scans-a4.pdf");
    // Without either file the caller gets an empty project, so a test can tell that the data is
    // missing.
    if (!truthFile.open(QIODevice::ReadOnly) || !scanFile.open(QIODevice::ReadOnly))
        return p;
    const QJsonObject truth = QJsonDocument::fromJson(truthFile.readAll()).object();
    p.className = truth["class"].toString();
    p.examTitle = truth["test"]["title"].toString();
    for (const QJsonValue& q : truth["test"]["questions"].toArray())
        p.questions.append(question(q["label"].toString(), q["max_points"].toInt(), q["category"].toString()));
    // Holds positions and not pointers, as the list of students may move while it grows.
    QHash<QString, qsizetype> byID;
    for (const QJsonValue& pupil : truth["pupils"].toArray()) {
        byID.insert(pupil["id"].toString(), p.students.size());
        p.students.append(student(pupil["name"].toString()));
    }
    const ScanFile scan(QUuid::createUuid(), "scans-a4.pdf", scanFile.readAll());
    p.scans.append(scan);
    QList<QList<PageRef>> sets;
    int assigned = 0;
    for (const QJsonValue& set : truth["sets"].toArray()) {
        if (set["file"].toString() != "scans-a4.pdf")
            continue;
        QList<PageRef> pages;
        for (const QJsonValue& index : set["pages"].toArray())
            pages.append(PageRef{scan.id, index.toInteger()});
        sets.append(pages);
        // A set whose pupil is unknown does not count towards assignedSets. Assigned sets stay in
        // the list of sets as well.
        if (assigned < assignedSets && byID.contains(set["pupil_id"].toString())) {
            p.students[byID.value(set["pupil_id"].toString())].setPages(pages);
            ++assigned;
        }
    }
    p.manualLinkingSets = sets;
    return p;
}

// Filters and orders the sets as classForAssigning does, so name i belongs to set i of its
// manualLinkingSets.
QStringList pupilsOfSets(const QString& folder)
{
    QFile truthFile(folder + "/truth.json");
    if (!truthFile.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue& set : QJsonDocument::fromJson(truthFile.readAll()).object()["sets"].toArray())
        if (set["file"].toString() == "scans-a4.pdf")
            names.append(set["pupil"].toString());
    return names;
}

Project largeClassForAssigning(int students, int pages)
{
    Project p;
    const ScanFile scan = scanWithPages(pages);
    p.scans.append(scan);
    // Rounded down, but at least one page: 10 pages for 3 pupils gives 3 each and leaves the last
    // page in no set, while 3 pages for 5 pupils leaves the last two without a set.
    const int perSet = std::max(1, pages / std::max(1, students));
    QList<QList<PageRef>> sets;
    for (int s = 0; s < students; ++s) {
        p.students.append(student(QStringLiteral("Leerling %1").arg(s + 1)));
        QList<PageRef> set;
        for (int i = s * perSet; i < (s + 1) * perSet && i < pages; ++i)
            set.append(PageRef{scan.id, i});
        if (set.isEmpty())
            continue;
        sets.append(set);
        // Every other pupil, starting with the first, has their name already read from the first
        // page of their set, so suggestions can be tested both with and without a hit.
        if (s % 2 == 0) {
            PageAnalysis analysis;
            analysis.suggestedNames = QList<QString>{p.students.last().name};
            analysis.nameSearchComplete = true;
            p.ocr.insert(set.first(), analysis);
        }
    }
    p.manualLinkingSets = sets;
    return p;
}

} // namespace zv::test
