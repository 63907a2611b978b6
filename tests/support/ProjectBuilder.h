#pragma once
// Projects and records made in code, for tests and benchmarks: a builder of small projects (scans
// of blank A4 pages, students, questions), the records on their own, grading marks, whole classes
// and the project file written from a project.
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace zv::test {

// ---- Records, each with a fresh identity.

// A scan with `pageCount` pages whose bytes are not opened (a stand-in for a real scan).
ScanFile scanWithPages(qint64 pageCount, QUuid id = QUuid::createUuid());
// A scan of `pages` blank A4 pages whose identity derives from its name: equal calls give equal
// scans, sharing their bytes.
ScanFile blankScan(const QString& name, int pages);
PageRef page(const ScanFile& scan, qint64 index);
QList<PageRef> pages(const ScanFile& scan, std::initializer_list<qint64> indices);
// A scan of `spreads` A3 spread pages ("links" and "rechts" on their halves), as version-1 project
// files kept booklet scans; a fresh identity each call.
ScanFile spreadScan(int spreads, const QString& name = QStringLiteral("oud.pdf"));

Question question(const QString& label, qint64 maxPoints = 3, std::optional<QString> category = std::nullopt);
Student student(const QString& name, QList<PageRef> pages = {});
// A glyph mark at the page's centre.
ErrorMark mark(const QString& label, PageRef page = {}, std::optional<CorrectionMarkKind> kind = std::nullopt);
// A comment without a glyph and without a kind, at (0.3, 0.3).
ErrorMark note(const QString& label, const QString& comment, PageRef page = {});
// A page analysis with recognised text only.
PageAnalysis textOnlyAnalysis(const QString& text);

// ---- Grading marks: all at the centre of one scan page, the page gradingStudent holds.

// A glyph mark that adds a point; `order` is its tick creation order.
ErrorMark tick(const QString& question, std::optional<quint64> order = std::nullopt);
// A glyph mark that takes a point off (stored with the kind deduction).
ErrorMark cross(const QString& question);
// A glyph mark without a stored kind (counts as a deduction).
ErrorMark kindless(const QString& question);
// A comment ("let op") without a glyph.
ErrorMark gradingNote(const QString& question, CorrectionMarkKind kind = CorrectionMarkKind::deduction);
// A follow-through note of `source`.
ErrorMark followThrough(const ErrorMark& source);
// A student with a fresh identity holding the grading page.
Student gradingStudent(const QString& name);

// ---- Projects.

// Builds a project step by step; what it adds is found again by position.
class ProjectBuilder {
public:
    // Identities derived from names and positions, so that equal builds give equal projects, or
    // fresh ones.
    enum class Identities { stable, fresh };
    explicit ProjectBuilder(Identities identities = Identities::stable) : identities_(identities) {}

    // Adds a scan of `pages` blank A4 pages; returns its position in project.scans.
    int scan(int pages);
    PageRef page(int scan, qint64 index) const;
    QList<PageRef> pages(int scan, std::initializer_list<qint64> indices) const;
    // Adds a student holding the pages; returns its position in project.students.
    int student(const QString& name, const QList<PageRef>& pages = {});
    // Adds a question; returns its position in project.questions.
    int question(const QString& number, qint64 maxPoints);

    Project project;

private:
    QUuid identity(const QString& key) const;
    Identities identities_;
};

// A class with students and questions and nothing else: fresh identities, maximum points 2, 3, 4 …
// in question order, and export options set.
Project classProject(const QStringList& students = {QStringLiteral("Anouk de Vries"), QStringLiteral("Bram Jansen")},
                     const QStringList& questions = {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("2b")});
// A class of `students` students over `questions` questions and `pageCount` scan pages in one
// scan; pages are dealt out evenly, every answer scored, marked and given a region.
Project generatedClass(int students, int questions, int pageCount);
// The same with a real scan: "scans-a4.pdf" of blank A4 pages.
Project generatedClassWithBlankScan(int students, int questions, int pageCount);
// A project that sets every stored record and most optional fields, with real PDFs.
Project richProject();
// A version-1 project: Sem Bakker holds both spreads of one A3 booklet scan (scans[0]), with a
// mark at x 0.75 on spread 0, question 1 on that spread's right half (by its half), question 2
// on spread 1 by an anchor on its left half (x 0.1 to 0.4), and scores for both.
Project version1BookletProject();

// ---- The stored form.

// Equal projects encode to equal bytes.
QByteArray encoded(const Project& project);
// Writes a project as a project file, with its window state; returns the path.
QString writeProjectFile(const QString& path, const Project& project);

} // namespace zv::test
