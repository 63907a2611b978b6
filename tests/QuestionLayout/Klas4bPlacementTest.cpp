// The class in ../shared/data/klas-4b: two pupils' answer sheets recognised with the project's own
// text recognition, their questions linked where each label was written, and the linked ranges of
// questions 1 to 3 checked against the answer regions of truth.json. Pupil p02's question 3
// starts at the foot of the first sheet and runs on at the top of the second.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zv;

namespace {

const QString dataFolder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/");

QRectF rectOf(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

struct TruthPage {
    qint64 index = 0;
    QString pupil;
    QMap<QString, QRectF> labels;           // label -> ink of the written label
    QList<std::pair<QString, QRectF>> answers; // label -> ink of the answer on this page
};

QList<TruthPage> truthPages(const QStringList& pupils)
{
    QFile file(dataFolder + QStringLiteral("truth.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray pages = QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("scans")]
                                 .toObject()[QStringLiteral("scans-a4.pdf")]
                                 .toObject()[QStringLiteral("pages")]
                                 .toArray();
    QList<TruthPage> result;
    for (const QJsonValue& v : pages) {
        const QJsonObject page = v.toObject();
        if (!pupils.contains(page[QStringLiteral("pupil_id")].toString()))
            continue;
        TruthPage t;
        t.index = page[QStringLiteral("page_index")].toInteger();
        t.pupil = page[QStringLiteral("pupil_id")].toString();
        for (const QJsonValue& l : page[QStringLiteral("labels")].toArray())
            t.labels.insert(l[QStringLiteral("label")].toString(), rectOf(l[QStringLiteral("rect")]));
        for (const QJsonValue& a : page[QStringLiteral("answers")].toArray())
            t.answers.append({a[QStringLiteral("label")].toString(), rectOf(a[QStringLiteral("rect")])});
        result.append(t);
    }
    return result;
}

// The pages' analyses from the project's text recognition, read once per test run.
const QMap<qint64, PageAnalysis>& recognised(const QByteArray& pdf, const QList<qint64>& indices)
{
    static const QMap<qint64, PageAnalysis> analyses = [&] {
        QMap<qint64, PageAnalysis> out;
        const pdf::Document document = pdf::Document::open(pdf);
        for (qint64 i : indices) {
            const auto page = document.page(int(i));
            if (!page)
                continue;
            const PDFPageOCR ocr = PDFSupport::recognize(*page, i);
            PageAnalysis a;
            a.text = ocr.text;
            a.boxes = ocr.boxes;
            a.examHeader = ocr.examHeader;
            a.scoreMarginLineX = ocr.scoreMarginLineX;
            out.insert(i, a);
        }
        return out;
    }();
    return analyses;
}

// The recognised line that holds a written label: the one overlapping the label's ink most.
std::optional<qsizetype> labelLine(const PageAnalysis& a, const QRectF& label)
{
    std::optional<qsizetype> best;
    double bestArea = 0;
    for (qsizetype i = 0; i < a.boxes->size(); ++i) {
        const QRectF overlap = a.boxes->at(i).bounds.intersected(label);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

} // namespace

TEST(Klas4bPlacement, LinkedRangesOfQuestionsOneToThreeCoverTheAnswers)
{
    QFile scans(dataFolder + QStringLiteral("scans-a4.pdf"));
    ASSERT_TRUE(scans.open(QIODevice::ReadOnly));
    const QByteArray pdf = scans.readAll();
    const QStringList pupils{QStringLiteral("p01"), QStringLiteral("p02")};
    const QList<TruthPage> truth = truthPages(pupils);
    ASSERT_EQ(truth.size(), 4);
    QList<qint64> indices;
    for (const TruthPage& t : truth)
        indices.append(t.index);
    const QMap<qint64, PageAnalysis>& analyses = recognised(pdf, indices);
    ASSERT_EQ(analyses.size(), 4);

    Project project;
    project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scans-a4.pdf"), pdf));
    const QUuid scanID = project.scans[0].id;
    for (const char* label : {"1", "2a", "2b", "3", "4a", "4b", "5", "6"}) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = QString::fromLatin1(label);
        project.questions.append(q);
    }
    QList<QString> numbers;
    for (const Question& q : project.questions)
        numbers.append(q.number);
    for (const QString& pupil : pupils) {
        Student s = Student::create(pupil);
        for (const TruthPage& t : truth) {
            if (t.pupil != pupil)
                continue;
            const PageRef page{scanID, t.index};
            s.pages.append(page);
            // Each question is linked where its label was written, with the anchor of the
            // recognised line that holds the label, as a recognition run confirms it.
            PageAnalysis a = analyses.value(t.index);
            for (auto l = t.labels.cbegin(); l != t.labels.cend(); ++l) {
                const auto line = labelLine(a, l.value());
                ASSERT_TRUE(line) << pupil.toStdString() << " " << l.key().toStdString();
                const auto anchor = StudentQuestionLocations::labelAnchor(a.boxes->at(*line), l.key());
                ASSERT_TRUE(anchor);
                s.questionPages.insert(l.key(), page);
                if (!a.recognizedQuestionAnchors)
                    a.recognizedQuestionAnchors.emplace();
                a.recognizedQuestionAnchors->insert(l.key(), *anchor);
            }
            project.ocr.insert(page, a);
        }
        project.students.append(s);
    }

    for (const Student& s : project.students) {
        const StudentQuestionRanges ranges = studentQuestionPlacement(project, s, s.pages).ranges();
        for (const TruthPage& t : truth) {
            if (t.pupil != s.name)
                continue;
            const PageRef page{scanID, t.index};
            for (qsizetype k = 0; k < t.answers.size(); ++k) {
                const auto& [label, ink] = t.answers[k];
                if (!QList<QString>{"1", "2a", "2b", "3"}.contains(label))
                    continue;
                SCOPED_TRACE(QStringLiteral("%1 question %2 on page %3").arg(s.name, label).arg(t.index).toStdString());
                const auto range = ranges.linkedRange(label);
                ASSERT_TRUE(range);
                ASSERT_TRUE(range->regions.contains(page));
                const QRectF region = range->regions.value(page);
                EXPECT_LE(region.top(), ink.top());
                EXPECT_GE(region.bottom(), ink.bottom());
                EXPECT_LE(region.left(), ink.left());
                EXPECT_GE(region.right(), ink.right());
                // It stops before the next answer on the page starts (within a line's leading).
                if (k + 1 < t.answers.size()) {
                    EXPECT_LE(region.bottom(), t.answers[k + 1].second.top() + 0.012);
                }
            }
        }
    }
    // The continued question spans both sheets of p02, in page order.
    const Student& p02 = project.students[1];
    const auto continued = studentQuestionPlacement(project, p02, p02.pages).linkedRange(QStringLiteral("3"));
    ASSERT_TRUE(continued);
    EXPECT_EQ(continued->fragmentPages, p02.pages);
}
