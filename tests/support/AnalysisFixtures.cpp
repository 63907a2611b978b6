/*
 * Builds projects for the analysis step from a folder with truth.json and scan PDFs, and makes
 * booklet scans from generated pages. analysisClass starts from the graded class, adds the scans
 * and then walks the sets in truth.json, each of which ties a file name and a pupil's name to page
 * indices. Scans get a new ID on each call, so a set finds its scan by file name through scanIDs.
 */
#include "tests/support/AnalysisFixtures.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "tests/support/ClassResults.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {

ScanFile bookletScan(const QString& name, int sheets)
{
    // Each sheet: front spread (4, 1), back spread (2, 3) of its own four pages.
    QList<PdfPage> spreads;
    for (int s = 0; s < sheets; ++s) {
        // Pages count on from sheet to sheet: the second has base 4, so its front is (8, 5) and
        // its back (6, 7). Folded, the pages read in order.
        const int base = s * 4;
        for (const auto& [left, right] : {std::pair{base + 4, base + 1}, std::pair{base + 2, base + 3}}) {
            PdfPage p = sizedPage(1190.56, 841.89);
            p.texts = {{QPointF(120, 600), QStringLiteral("Blad %1 pagina %2").arg(s + 1).arg(left)},
                       {QPointF(720, 600), QStringLiteral("Blad %1 pagina %2").arg(s + 1).arg(right)}};
            spreads.append(p);
        }
    }
    return BookletSupport::importScan(name, buildPdf(spreads));
}

Project analysisClass(const QString& dataFolder, bool withBooklet)
{
    const QString folder = dataFolder + QLatin1Char('/');
    Project project = gradedClassFromTruth(folder + "truth.json");
    QFile truthFile(folder + "truth.json");
    QFile a4(folder + "scans-a4.pdf");
    if (project.students.isEmpty() || !truthFile.open(QIODevice::ReadOnly) || !a4.open(QIODevice::ReadOnly))
        return {};
    project.className = QStringLiteral("4B");
    const ScanFile scan(QUuid::createUuid(), QStringLiteral("scans-a4.pdf"), a4.readAll());
    project.scans.append(scan);
    QHash<QString, QUuid> scanIDs{{scan.name, scan.id}};
    if (withBooklet) {
        // A booklet that cannot be opened is no failure: its name stays out of scanIDs, the lookup
        // below gives a null ID and its sets are skipped.
        QFile booklet(folder + "scans-a3-booklet.pdf");
        if (booklet.open(QIODevice::ReadOnly)) {
            project.scans.append(BookletSupport::importScan(QStringLiteral("scans-a3-booklet.pdf"), booklet.readAll()));
            scanIDs.insert(project.scans.last().name, project.scans.last().id);
        }
    }
    const QJsonObject truth = QJsonDocument::fromJson(truthFile.readAll()).object();
    const QStringList comments{QStringLiteral("Goed uitgewerkt"), QStringLiteral("Let op de eenheid"),
                               QStringLiteral("Rekenfout")};
    int n = 0;
    for (const QJsonValue& value : truth.value("sets").toArray()) {
        const QJsonObject set = value.toObject();
        const QUuid scanID = scanIDs.value(set.value("file").toString());
        if (scanID.isNull())
            continue;
        for (Student& student : project.students) {
            if (student.name != set.value("pupil").toString())
                continue;
            // New pages go behind the ones the pupil already holds, so a pupil with a set in both
            // files keeps both.
            QList<PageRef> own = student.pages;
            QList<PageRef> added;
            for (const QJsonValue& index : set.value("pages").toArray())
                added.append(PageRef{scanID, index.toInteger()});
            own.append(added);
            student.setPages(own);
            for (const PageRef& page : added) {
                // n runs on over all pupils and spreads the marks: with 5 questions, n = 7 gives
                // question index 2, height 0.3 + 0.1 * 3 = 0.6 and the second comment. The max
                // keeps the remainder from dividing by zero when there are no questions.
                ErrorMark m = mark(project.questions.value(n % std::max<qsizetype>(1, project.questions.size())).number,
                                   page, CorrectionMarkKind::deduction);
                m.x = 0.78;
                m.y = 0.3 + 0.1 * (n % 4);
                m.comment = comments[n % comments.size()];
                student.marks.append(m);
                ++n;
            }
        }
    }
    return project;
}

} // namespace zv::test
