/*
 * Turns the class's truth.json and PDFs into a project, together with a lookup of where each
 * listed answer stands on the scan. The scan gets its id first, because the page references of the
 * pupils, the recognition results and the answers all carry it. Pupils' pages are gathered from
 * the sets before the pupils are made, and the page entries then supply the text boxes and the
 * answer rectangles.
 */
#include "tests/support/LinkStepClass.h"

#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/Student.h"
#include "tests/support/ClassProject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv::test {
namespace {


// Reads four numbers in the order that QRectF takes them: x, y, width, height. An array of another
// length, or a value that is no array, gives a null rectangle.
QRectF rect(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
}

} // namespace

// The pointer goes into project.students, so it holds until that list changes. The first pupil of
// that name is returned, or null when there is none.
const Student* LinkStepClass::pupil(const QString& name) const
{
    for (const Student& s : project.students)
        if (s.name == name)
            return &s;
    return nullptr;
}

LinkStepClass linkStepClass()
{
    LinkStepClass result;
    const QJsonObject truth = QJsonDocument::fromJson(classFile("truth.json")).object();
    const QByteArray scans = classFile("scans-a4.pdf");
    // Without the truth or the scans the result stays wholly empty, so a caller can tell by its
    // lack of pupils; the exercise and solution are not checked.
    if (truth.isEmpty() || scans.isEmpty())
        return result;
    Project& project = result.project;
    const ScanFile scan(QUuid::createUuid(), QStringLiteral("scans-a4.pdf"), scans);
    project.scans = {scan};
    project.exercise = classFile("toets.pdf");
    project.solution = classFile("uitwerkingen.pdf");
    project.className = truth.value("class").toString();
    for (const QJsonValue& q : truth.value("test").toObject().value("questions").toArray()) {
        Question question;
        question.id = QUuid::createUuid();
        question.number = q.toObject().value("label").toString();
        question.maxPoints = q.toObject().value("max_points").toInt();
        project.questions.append(question);
    }
    // Keyed by pupil name. A pupil who occurs in several sets gets the pages of all of them, in
    // the order of the sets.
    QMap<QString, QList<PageRef>> pagesOf;
    for (const QJsonValue& set : truth.value("sets").toArray()) {
        const QJsonObject s = set.toObject();
        // Sets made from other files are passed over: their page numbers would point at wrong
        // pages of this scan.
        if (s.value("file").toString() != QLatin1String("scans-a4.pdf"))
            continue;
        for (const QJsonValue& index : s.value("pages").toArray())
            pagesOf[s.value("pupil").toString()].append(PageRef{scan.id, index.toInteger()});
    }
    for (const QJsonValue& p : truth.value("pupils").toArray()) {
        Student student = Student::create(p.toObject().value("name").toString());
        // A pupil without a set gets an empty page list here.
        student.setPages(pagesOf.value(student.name));
        project.students.append(student);
    }
    for (const QJsonValue& value : truth.value("scans").toObject().value("scans-a4.pdf").toObject().value("pages").toArray()) {
        const QJsonObject page = value.toObject();
        const PageRef ref{scan.id, page.value("page_index").toInteger()};
        QList<PDFTextBox> boxes;
        // The label rectangles of this page, kept so that the answers below can be joined to them
        // by question label.
        QMap<QString, QRectF> labels;
        for (const QJsonValue& label : page.value("labels").toArray()) {
            const QJsonObject l = label.toObject();
            boxes.append(PDFTextBox{l.value("text").toString(), 0.9f, rect(l.value("rect"))});
            labels.insert(l.value("label").toString(), rect(l.value("rect")));
        }
        for (const QJsonValue& answer : page.value("answers").toArray()) {
            const QJsonObject a = answer.toObject();
            const QJsonArray lines = a.value("lines").toArray();
            for (const QJsonValue& line : lines)
                boxes.append(PDFTextBox{line.toObject().value("text").toString(), 0.8f, rect(line.toObject().value("rect"))});
            // A label missing on this page, or an answer without lines, leaves a null rectangle. A
            // second answer of the same pupil to the same label replaces the earlier one.
            result.answers[page.value("pupil").toString()].insert(
                a.value("label").toString(),
                LinkStepClass::Answer{ref, rect(a.value("rect")), labels.value(a.value("label").toString()),
                                     lines.isEmpty() ? QRectF() : rect(lines.first().toObject().value("rect"))});
        }
        PageAnalysis analysis;
        analysis.boxes = boxes;
        project.ocr.insert(ref, analysis);
    }
    return result;
}

} // namespace zv::test
