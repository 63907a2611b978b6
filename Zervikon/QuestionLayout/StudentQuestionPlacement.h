#pragma once
// Where the questions lie on one student's scan pages: the range the teacher linked (from saved
// boundaries or from the anchor of the linked question label) and the range proposed from machine
// results (cloud frames, recognised anchors and label lines, label markers). A value built from
// copies of project data; its operations are pure and may run on any thread.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/Model/Student.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
struct Project;

// Every question's ranges of one student, computed once.
struct StudentQuestionRanges {
    QHash<QString, ScanQuestionRange> linked;
    QHash<QString, ScanQuestionRange> proposed;

    std::optional<ScanQuestionRange> linkedRange(const QString& question) const
    {
        const auto it = linked.constFind(question);
        return it == linked.cend() ? std::nullopt : std::optional(*it);
    }
    std::optional<ScanQuestionRange> proposedRange(const QString& question) const
    {
        const auto it = proposed.constFind(question);
        return it == proposed.cend() ? std::nullopt : std::optional(*it);
    }
    friend bool operator==(const StudentQuestionRanges&, const StudentQuestionRanges&) = default;
};

class StudentQuestionPlacement {
public:
    // The student, the pages to place on (in reading order), the question labels in question
    // order, the recognition results per page and the labels suppressed per page. Finds the
    // strongly recognised label anchors of linked pages that lack a usable anchor.
    StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                             QMap<PageRef, PageAnalysis> analyses, QMap<PageRef, QSet<QString>> suppressedPages);

    // The question's range as the teacher linked it; none when its work is marked missing or it
    // has no usable link on the pages.
    std::optional<ScanQuestionRange> linkedRange(const QString& question) const;
    // A range proposed from machine results only.
    std::optional<ScanQuestionRange> proposedRange(const QString& question) const;
    // Both ranges of every question number, sharing the work between questions.
    StudentQuestionRanges ranges() const;
    // The question numbers that have a linked range (the keys of ranges().linked), without
    // building the ranges where their existence is plain.
    QSet<QString> linkedQuestions() const;

    const Student& student() const { return student_; }
    const QList<PageRef>& pages() const { return pages_; }
    const QList<QString>& questionNumbers() const { return questionNumbers_; }
    // Label anchors found with strong recognition confidence, per page that needed them.
    const QHash<PageRef, QMap<QString, QRectF>>& strongOCR() const { return strongOCR_; }

private:
    class Context;

    Student student_;
    QList<PageRef> pages_;
    QMap<PageRef, PageAnalysis> analyses_;
    QMap<PageRef, QSet<QString>> suppressedPages_;
    QHash<PageRef, QMap<QString, QRectF>> strongOCR_;
    QList<QString> questionNumbers_;
};

// The placement of one student's questions on the given pages, from the project's questions,
// recognition results and suppressed pages.
StudentQuestionPlacement studentQuestionPlacement(const Project& project, const Student& student,
                                                  const QList<PageRef>& pages);

// The ranges of studentQuestionPlacement(project, student, pages) for the project's question
// numbers. Computed on each call: a caller that asks often takes them from LinkingValues.
StudentQuestionRanges studentQuestionRanges(const Project& project, const Student& student,
                                            const QList<PageRef>& pages);

} // namespace zv
