#pragma once
// The ranges of every question of one student over a list of scan pages.
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {

class StudentQuestionPlacement {
public:
    StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                             QMap<PageRef, PageAnalysis> analyses, QMap<PageRef, QSet<QString>> suppressedPages);

    // The question's range from the student's saved boundary override, else from its linked
    // anchor; absent when nothing is linked or its work is marked missing.
    std::optional<ScanQuestionRange> linkedRange(const QString& question) const;
    // The range proposed from recognised question markers; absent when nothing is proposed.
    std::optional<ScanQuestionRange> proposedRange(const QString& question) const;

private:
    Student student_;
    QList<PageRef> pages_;
    QList<QString> questionNumbers_;
    QMap<PageRef, PageAnalysis> analyses_;
    QMap<PageRef, QSet<QString>> suppressedPages_;
};

} // namespace zv
