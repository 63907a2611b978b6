#pragma once
// What an accepted workbook import adds to a project: new students and questions, the names and
// labels that already exist, the scores left out, and whether the workbook becomes the template.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"
#include "Zervikon/Workflow/ProjectImportFile.h"

#include <QList>
#include <QStringList>
#include <QUuid>

namespace zv {

// A read workbook waiting for the teacher to check its ranges.
struct SpreadsheetRangeReview {
    QUuid id = QUuid::createUuid();
    ProjectImportFile file;
    ExcelSupport::ImportWorkbook workbook;

    SpreadsheetRangeReview(ProjectImportFile file, ExcelSupport::ImportWorkbook workbook)
        : file(std::move(file)), workbook(std::move(workbook)) {}
};

// An accepted import: the file with the result of its chosen ranges.
struct SpreadsheetImportSelection {
    ProjectImportFile file;
    ExcelSupport::ImportResult result;
};

class WorkbookMerge {
public:
    // Computes the merge of `selection` into `project`, which stays as it is. Throws
    // AssessmentListEditing::EditingError (maximumOverflow) when the maxima would not fit.
    WorkbookMerge(SpreadsheetImportSelection selection, const Project& project);

    // The project with the new questions and students appended and the workbook stored; the
    // project itself when nothing is added.
    Project applying(const Project& project) const;

    bool hasAdditions() const { return !students_.isEmpty() || !questions_.isEmpty(); }
    bool hasWarnings() const { return !duplicateNames_.isEmpty() || !duplicateQuestions_.isEmpty() || skippedScoreCount_ > 0; }

    const QUuid& id() const { return id_; }
    const SpreadsheetImportSelection& selection() const { return selection_; }
    const QList<Question>& questions() const { return questions_; }
    const QList<Student>& students() const { return students_; }
    bool keepsTemplate() const { return keepsTemplate_; }
    const QStringList& duplicateNames() const { return duplicateNames_; }
    const QStringList& duplicateQuestions() const { return duplicateQuestions_; }
    qint64 skippedScoreCount() const { return skippedScoreCount_; }

private:
    static QString key(QStringView text);
    static QString questionKey(const Question& q);

    QUuid id_ = QUuid::createUuid();
    SpreadsheetImportSelection selection_;
    QList<Question> questions_;
    QList<Student> students_;
    bool keepsTemplate_ = false;
    QStringList duplicateNames_;
    QStringList duplicateQuestions_;
    qint64 skippedScoreCount_ = 0;
};

} // namespace zv
