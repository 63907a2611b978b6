/*
 * Reads the expected answers of a class from a JSON truth file, looks up where a project puts each
 * question start, and counts how the two agree. truthAnswers gives the list that scoreStarts
 * walks, and scoreStarts asks placedStart for each entry. Pupils are matched by name between truth
 * and project, so the names must be the same in both. Apart from that, scribbledLabels draws a
 * small project whose answer positions are known from the drawing itself.
 */
#include "tests/support/QuestionStarts.h"

#include "tests/support/PdfBuilder.h"
#include "tests/support/ReferencePdfs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>

namespace zv::test {

namespace {

// Reads x, y, width and height, not two corners: [0.1, 0.2, 0.8, 0.1] spans y 0.2 to 0.3. An array
// of another length gives a null rectangle.
QRectF rectOf(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
}

// A start counts inside the band with a little room for the label's own box.
constexpr double bandRoom = 0.01;

} // namespace

// Works in two passes: first an entry for each set of the scan and each question of the test, then
// the page and band for those entries that have an answer on a page. An entry the second pass
// doesn't reach keeps pageIndex -1.
QList<TruthAnswer> truthAnswers(const QString& truthPath, const QString& scanFile)
{
    QFile file(truthPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    QMap<QString, QString> names;
    QMap<QString, QJsonObject> attempted;
    for (const QJsonValue& p : truth["pupils"].toArray()) {
        names.insert(p["id"].toString(), p["name"].toString());
        attempted.insert(p["id"].toString(), p["attempted"].toObject());
    }
    QList<TruthAnswer> answers;
    // Position in `answers` by pupil name and label, so that the second pass can fill in entries
    // without changing the file's order.
    QMap<std::pair<QString, QString>, qsizetype> at;
    for (const QJsonValue& set : truth["sets"].toArray()) {
        if (set["file"].toString() != scanFile)
            continue;
        const QString id = set["pupil_id"].toString();
        for (const QJsonValue& q : truth["test"]["questions"].toArray()) {
            TruthAnswer a;
            a.pupil = names.value(id);
            a.label = q["label"].toString();
            a.attempted = set["attempted"].toObject()[a.label].toBool();
            at.insert({a.pupil, a.label}, answers.size());
            answers.append(a);
        }
    }
    for (const QJsonValue& page : truth["scans"][scanFile]["pages"].toArray())
        for (const QJsonValue& answer : page["answers"].toArray()) {
            // An answer over two pages is listed on both. Skipping the continuation keeps
            // pageIndex and band at the page where the answer begins.
            if (answer["continues_from_previous_page"].toBool())
                continue;
            const auto i = at.find({names.value(page["pupil_id"].toString()), answer["label"].toString()});
            if (i == at.end())
                continue;
            answers[*i].pageIndex = page["page_index"].toInteger();
            answers[*i].band = rectOf(answer["band"]);
            answers[*i].runsOn = answer["continues_on_next_page"].toBool();
        }
    return answers;
}

// A link counts only when the student has both an anchor and a page for the label; with one of
// them missing the search falls through to the proposals. Among proposals the first page in the
// student's own page order wins.
std::optional<PlacedStart> placedStart(const Project& project, const Student& student, const QString& label)
{
    if (student.questionAnchors && student.questionAnchors->contains(label) && student.questionPages.contains(label))
        return PlacedStart{student.questionPages.value(label), student.questionAnchors->value(label), true};
    for (const PageRef& page : student.pages) {
        const auto analysis = project.ocr.constFind(page);
        if (analysis != project.ocr.cend() && analysis->proposedQuestionAnchors &&
            analysis->proposedQuestionAnchors->contains(label))
            return PlacedStart{page, analysis->proposedQuestionAnchors->value(label), false};
    }
    return std::nullopt;
}

// Each attempted answer ends up in exactly one of right, wrong and unplaced, so these add up to
// `attempted`. Linked and proposed count the starts of unattempted questions too. Pupils in the
// truth without a student in the project are passed over and change no count.
StartScore scoreStarts(const Project& project, const QList<TruthAnswer>& truth, const QUuid& scanID,
                       const QList<QString>& pupils)
{
    StartScore score;
    for (const TruthAnswer& a : truth) {
        if (!pupils.isEmpty() && !pupils.contains(a.pupil))
            continue;
        const auto student = std::find_if(project.students.cbegin(), project.students.cend(),
                                          [&](const Student& s) { return s.name == a.pupil; });
        if (student == project.students.cend())
            continue;
        const std::optional<PlacedStart> placed = placedStart(project, *student, a.label);
        if (placed)
            ++(placed->linked ? score.linked : score.proposed);
        const QString who = a.pupil + u' ' + a.label;
        // An unattempted question without a start is the expected outcome and counts nowhere.
        if (!a.attempted) {
            // A question the pupil left empty under a label of its own: a start at that label is
            // where the teacher grades it (zero), not a wrong placement.
            if (placed && a.pageIndex >= 0 && placed->page == PageRef{scanID, a.pageIndex} &&
                a.band.adjusted(-bandRoom, -bandRoom, bandRoom, bandRoom).contains(placed->anchor.center())) {
                ++score.labelOnlyPlaced;
            } else if (placed) {
                ++score.unattemptedPlaced;
                score.misses.append(who + QStringLiteral(": placed but not attempted"));
            }
            continue;
        }
        ++score.attempted;
        if (!placed) {
            ++score.unplaced;
            score.misses.append(who + QStringLiteral(": not placed"));
            continue;
        }
        const QRectF band = a.band.adjusted(-bandRoom, -bandRoom, bandRoom, bandRoom);
        // The anchor's centre decides, not its whole box: a band from y 0.20 to 0.30 takes centres
        // from about 0.19 to 0.31. An attempted answer without a page in the truth has index -1
        // and so counts as wrong wherever it was placed.
        if (placed->page == PageRef{scanID, a.pageIndex} && band.contains(placed->anchor.center())) {
            ++score.right;
        } else {
            ++score.wrong;
            score.wrongLinked += placed->linked;
            // The %7 stands first in the text but is filled by the last arg. Page numbers are
            // printed from 1, so index 0 reads as page 1.
            score.misses.append(QStringLiteral("%1: %7 on page %2 at y %3, truth page %4 y %5 to %6")
                                    .arg(who)
                                    .arg(placed->page.pageIndex + 1)
                                    .arg(placed->anchor.center().y(), 0, 'f', 3)
                                    .arg(a.pageIndex + 1)
                                    .arg(a.band.top(), 0, 'f', 3)
                                    .arg(a.band.bottom(), 0, 'f', 3)
                                    .arg(placed->linked ? QStringLiteral("linked") : QStringLiteral("proposed")));
        }
    }
    return score;
}

ScribbledLabels scribbledLabels()
{
    // A4 proportions (1 to 1.414). The pixel positions below are divided by these sizes to get
    // unit page coordinates.
    constexpr int width = 1414, height = 2000;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(141, 200, 141, 1900);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    p.setFont(font);
    p.setPen(QColor(30, 40, 120));
    // The y given to drawText is the baseline, so the ink of the label stands above 610.
    p.drawText(QPointF(60, 610), QStringLiteral("1"));
    p.drawText(QPointF(180, 610), QStringLiteral("Eerst 4 + 5 = 9"));
    // A loop of ink where the label of question 2 stands.
    p.setPen(QPen(QColor(30, 40, 120), 4));
    p.drawPolyline(QPolygonF({QPointF(52, 1012), QPointF(64, 984), QPointF(76, 1010), QPointF(88, 986), QPointF(100, 1008)}));
    p.setPen(QColor(30, 40, 120));
    p.drawText(QPointF(180, 1010), QStringLiteral("Dan 3 + 7 = 10"));
    p.drawText(QPointF(180, 1410), QStringLiteral("Het antwoord wordt 42"));
    p.end();

    ScribbledLabels c;
    // Points in the ink, not on the baseline: y 598 is 12 pixels above baseline 610, giving about
    // (0.048, 0.299). The scribble's point is the middle of its loop, x 52 to 100 and y 984 to
    // 1012. Moving a drawn text means moving its point here too.
    c.printedLabel = QPointF(68.0 / width, 598.0 / height);
    c.scribble = QPointF(76.0 / width, 998.0 / height);
    c.unlabelled = QPointF(180.0 / width, 1398.0 / height);
    const ScanFile scan(QUuid::createUuid(), QStringLiteral("scans.pdf"), scannedPages({image, image}));
    c.project.scans << scan;
    c.project.questions = numberedQuestions({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    for (const QString& name : {QStringLiteral("Sanne de Vries"), QStringLiteral("Daan Smit")}) {
        Student s = Student::create(name);
        // The size is read before the student is appended, so the first gets page 0 and the second
        // page 1.
        s.setPages({PageRef{scan.id, c.project.students.size()}});
        c.project.students << s;
    }
    c.project.exercise = referencePdf({{{"Opgave 1", 0.1, 0.1},
                                        {"Tel 4 en 5 bij elkaar op.", 0.1, 0.14},
                                        {"Opgave 2", 0.1, 0.3},
                                        {"Tel 3 en 7 bij elkaar op.", 0.1, 0.34},
                                        {"Opgave 3", 0.1, 0.5},
                                        {"Bereken de oppervlakte van een driehoek met basis 12 en hoogte 7.", 0.1, 0.54}}});
    c.project.solution = c.project.exercise;
    return c;
}

} // namespace zv::test
