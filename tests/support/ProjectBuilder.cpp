/*
 * Makes model objects for tests at three levels: free functions for a single scan, question,
 * student or mark; ProjectBuilder, which appends to one project and returns indices; and
 * generators of whole classes. Students and marks refer to pages by scan id, so a scan must exist
 * before anything that points to it. Ids are either derived from a name, and so repeatable, or
 * random. The generators take a shortcut where page content doesn't matter: their scan can be a
 * bare page count, later exchanged for a real blank PDF under the same id.
 */
#include "tests/support/ProjectBuilder.h"

#include "tests/support/PdfBuilder.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"

#include <QHash>

namespace zv::test {

namespace {

// Name-based ids are computed within this namespace; changing it changes all stable ids at once.
const QUuid fixtureNamespace = QUuid::fromString(QStringLiteral("{5b0b6c2e-4f4e-4f36-9b1a-6d1f3b7b2a10}"));
// The grading helpers below all place their marks on this one page, so a student from
// gradingStudent owns the page the marks refer to.
const PageRef gradingPage{QUuid::fromString(QStringLiteral("{6f1c5d0e-0000-4000-8000-000000000001}")), 0};

// A PDF of `pages` blank A4 pages, made once per count.
QByteArray blankA4Pdf(int pages)
{
    static QHash<int, QByteArray> made;
    auto it = made.constFind(pages);
    if (it != made.constEnd())
        return *it;
    return made.insert(pages, blankPdf(pages, a4Points)).value();
}

} // namespace

// The bytes are not a PDF, so the page count has to be passed explicitly. Use blankScan when
// something will open the file.
ScanFile scanWithPages(qint64 pageCount, QUuid id)
{
    return ScanFile(id, QStringLiteral("scan.pdf"), QByteArray("not opened"), std::nullopt, std::nullopt, std::nullopt,
                    pageCount);
}

// The id depends on the name alone: two scans of the same name share an id even when their page
// counts differ.
ScanFile blankScan(const QString& name, int pages)
{
    return ScanFile(QUuid::createUuidV5(fixtureNamespace, name), name, blankA4Pdf(pages));
}

// Each call gives a random id, so page references must be built from the returned scan.
ScanFile spreadScan(int spreads, const QString& name)
{
    QList<PdfPage> pages;
    for (int i = 0; i < spreads; ++i)
        pages.append(spreadPage(QStringLiteral("links"), QStringLiteral("rechts")));
    return ScanFile(QUuid::createUuid(), name, buildPdf(pages));
}

PageRef page(const ScanFile& scan, qint64 index) { return PageRef{scan.id, index}; }

QList<PageRef> pages(const ScanFile& scan, std::initializer_list<qint64> indices)
{
    QList<PageRef> result;
    for (qint64 i : indices)
        result.append(PageRef{scan.id, i});
    return result;
}

Question question(const QString& label, qint64 maxPoints, std::optional<QString> category)
{
    Question q;
    q.id = QUuid::createUuid();
    q.number = label;
    q.maxPoints = maxPoints;
    q.category = std::move(category);
    return q;
}

Student student(const QString& name, QList<PageRef> pages)
{
    Student s = Student::create(name);
    s.pages = std::move(pages);
    return s;
}

ErrorMark mark(const QString& label, PageRef page, std::optional<CorrectionMarkKind> kind)
{
    ErrorMark m = ErrorMark::create(label, page, 0.5, 0.5);
    m.kind = kind;
    return m;
}

// Unlike mark(), this sets no kind and sits at 0.3, 0.3, away from the centre where mark() places
// its own.
ErrorMark note(const QString& label, const QString& comment, PageRef page)
{
    ErrorMark m = ErrorMark::create(label, page, 0.3, 0.3);
    m.noteOnly = true;
    m.comment = comment;
    return m;
}

PageAnalysis textOnlyAnalysis(const QString& text)
{
    PageAnalysis a;
    a.text = text;
    return a;
}

// The order is assigned even when absent, so a tick without an argument has no creation order.
ErrorMark tick(const QString& question, std::optional<quint64> order)
{
    ErrorMark m = mark(question, gradingPage, CorrectionMarkKind::addition);
    m.creationOrder = order;
    return m;
}

ErrorMark cross(const QString& question) { return mark(question, gradingPage, CorrectionMarkKind::deduction); }

ErrorMark kindless(const QString& question) { return mark(question, gradingPage); }

ErrorMark gradingNote(const QString& question, CorrectionMarkKind kind)
{
    ErrorMark m = mark(question, gradingPage, kind);
    m.noteOnly = true;
    m.comment = QStringLiteral("let op");
    return m;
}

// The note takes its question from the source and points to the source's id, so that id must not
// change afterwards.
ErrorMark followThrough(const ErrorMark& source)
{
    ErrorMark m = gradingNote(source.questionID);
    m.sourceStrikeID = source.id;
    return m;
}

Student gradingStudent(const QString& name) { return student(name, {gradingPage}); }

QUuid ProjectBuilder::identity(const QString& key) const
{
    return identities_ == Identities::stable ? QUuid::createUuidV5(fixtureNamespace, key) : QUuid::createUuid();
}

// The name comes from the count before appending: the first scan is scan-0.pdf and has index 0.
// blankScan always derives the id from that name, so fresh mode has to overwrite it.
int ProjectBuilder::scan(int pages)
{
    ScanFile scan = blankScan(QStringLiteral("scan-%1.pdf").arg(project.scans.size()), pages);
    if (identities_ == Identities::fresh)
        scan.id = QUuid::createUuid();
    project.scans.append(scan);
    return int(project.scans.size() - 1);
}

PageRef ProjectBuilder::page(int scan, qint64 index) const { return PageRef{project.scans[scan].id, index}; }

QList<PageRef> ProjectBuilder::pages(int scan, std::initializer_list<qint64> indices) const
{
    QList<PageRef> out;
    for (qint64 i : indices)
        out.append(page(scan, i));
    return out;
}

// In stable mode two students with the same name get the same id.
int ProjectBuilder::student(const QString& name, const QList<PageRef>& pages)
{
    Student s;
    s.id = identity(QStringLiteral("student:") + name);
    s.name = name;
    s.pages = pages;
    project.students.append(s);
    return int(project.students.size() - 1);
}

// The position is part of the key, so a repeated number still gets its own id: "question:1:0" and
// then "question:1:1".
int ProjectBuilder::question(const QString& number, qint64 maxPoints)
{
    Question q;
    q.id = identity(QStringLiteral("question:%1:%2").arg(number).arg(project.questions.size()));
    q.number = number;
    q.maxPoints = maxPoints;
    project.questions.append(q);
    return int(project.questions.size() - 1);
}

Project classProject(const QStringList& students, const QStringList& questions)
{
    ProjectBuilder b(ProjectBuilder::Identities::fresh);
    b.project.exportOptions = ProjectExportOptions();
    for (const QString& name : students)
        b.student(name);
    // Points rise by one per question, so three questions are worth 2, 3 and 4.
    qint64 points = 2;
    for (const QString& label : questions)
        b.question(label, points++);
    return b.project;
}

Project generatedClass(int studentCount, int questionCount, int pageCount)
{
    Project p;
    const ScanFile scan = scanWithPages(pageCount);
    p.scans.append(scan);
    // Labels run in pairs: indices 0, 1, 2 and 3 give 1a, 1b, 2a and 2b.
    for (int q = 0; q < questionCount; ++q)
        p.questions.append(question(QString::number(q / 2 + 1) + (q % 2 ? u'b' : u'a'), 4));
    // The inner maximum prevents division by zero, and the outer one gives each student at least
    // one page while they last. With 10 pages and 3 students each gets 3 and page 9 stays
    // unassigned; with 2 pages the third student gets none.
    const int perStudent = std::max(1, pageCount / std::max(1, studentCount));
    QList<QList<PageRef>> sets;
    for (int s = 0; s < studentCount; ++s) {
        QList<PageRef> own;
        for (int i = s * perStudent; i < (s + 1) * perStudent && i < pageCount; ++i)
            own.append(PageRef{scan.id, i});
        sets.append(own);
        Student st = student(QStringLiteral("Leerling %1").arg(s + 1), own);
        st.questionBoundaryOverrides.emplace();
        for (int q = 0; q < questionCount; ++q) {
            const QString label = p.questions[q].number;
            // A student without pages has nothing to frame, and so gets no scores or marks either,
            // only an empty map of overrides.
            if (own.isEmpty())
                break;
            const PageRef on = own[q % own.size()];
            // Questions rotate over the student's pages, and the top wraps after 25 questions. The
            // lowest band starts at 0.72 and ends at 0.75, so it stays on the page.
            const double top = 0.03 * (q % 25);
            QuestionBoundaryOverride o;
            o.parts = QList<ScanFragment>{ScanFragment{on, QRectF(0.05, top, 0.9, 0.03)}};
            st.questionBoundaryOverrides->insert(label, o);
            // About one in seven is not attempted, shifted per student: indices 0 and 7 for the
            // first, 6 and 13 for the second. The others score 4, 3 or 2 points in turn and get
            // one deduction mark each.
            if ((q + s) % 7 == 0) {
                st.notAttempted = st.notAttempted.value_or(QSet<QString>());
                st.notAttempted->insert(label);
            } else {
                st.scores.insert(label, 4 - (q % 3));
                st.marks.append(mark(label, on, CorrectionMarkKind::deduction));
            }
        }
        p.students.append(st);
    }
    p.manualLinkingSets = sets;
    return p;
}

// The new scan keeps the old id, because the students' pages, frames and marks all refer to it.
Project generatedClassWithBlankScan(int studentCount, int questionCount, int pageCount)
{
    Project p = generatedClass(studentCount, questionCount, pageCount);
    p.scans[0] = ScanFile(p.scans[0].id, QStringLiteral("scans-a4.pdf"), blankA4Pdf(pageCount));
    return p;
}

QByteArray encoded(const Project& project) { return encodeJson(project); }

// Returns the path it was given, so the call can be used directly as an argument.
QString writeProjectFile(const QString& path, const Project& project)
{
    MarkingDocument document;
    document.project = project;
    // The window state goes into the file through the placement, as when a window saves.
    document.windowPlacement()->setFrame(project.windowFrame);
    document.windowPlacement()->restore(project.workspaceResume, project.workspacePDFViews);
    document.writeToFile(path);
    return path;
}

Project version1BookletProject()
{
    Project p = classProject({QStringLiteral("Sem Bakker")}, {QStringLiteral("1"), QStringLiteral("2")});
    p.version = 1;
    p.scans.append(spreadScan(2));
    // The spread scan has a random id, so these references can only be made after it has been
    // appended.
    const PageRef first{p.scans[0].id, 0}, second{p.scans[0].id, 1};
    Student& s = p.students[0];
    s.pages = {first, second};
    s.marks = {ErrorMark::create(QStringLiteral("1"), first, 0.75, 0.3)};
    s.questionPages = {{QStringLiteral("1"), first}, {QStringLiteral("2"), second}};
    // Only question 1 has a half and only question 2 has an anchor, so each old member appears on
    // one question and is absent on the other.
    s.questionHalves = {{QStringLiteral("1"), 1}};
    s.questionAnchors = QMap<QString, QRectF>{{QStringLiteral("2"), QRectF(0.1, 0.2, 0.3, 0.1)}};
    s.scores = {{QStringLiteral("1"), 1}, {QStringLiteral("2"), 2}};
    return p;
}

} // namespace zv::test
