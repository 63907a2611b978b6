#pragma once
// Taking an imported input out of a project again, leaving nothing that refers to it.
#include "Zervikon/Model/InputKind.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <string>

namespace zv {
struct Project;

class ImportedFileRemoval {
public:
    enum class Case { scan, workbook, exercise, solution, studentWork };

    static ImportedFileRemoval scan(QUuid scanID) { return {Case::scan, scanID}; }
    static ImportedFileRemoval workbook() { return {Case::workbook, {}}; }
    static ImportedFileRemoval exercise() { return {Case::exercise, {}}; }
    static ImportedFileRemoval solution() { return {Case::solution, {}}; }
    // All scan files at once.
    static ImportedFileRemoval studentWork() { return {Case::studentWork, {}}; }

    Case removalCase() const { return case_; }
    const QUuid& scanID() const { return scanID_; }
    // The kind of input that goes.
    InputKind inputKind() const;

    // Removes the input and everything that refers to it; never fails.
    void apply(Project& project) const;

    // Removes page `page` of the exercise or solution PDF and renumbers the questions' frames on
    // it. Throws PDFSupportError (invalidPDF, pageUnavailable) or FileWriteError; after an error
    // the project is unchanged.
    static void removeReferencePage(qint64 page, InputKind kind, Project& project);

    friend bool operator==(const ImportedFileRemoval& a, const ImportedFileRemoval& b)
    {
        return a.case_ == b.case_ && (a.case_ != Case::scan || a.scanID_ == b.scanID_);
    }

private:
    ImportedFileRemoval(Case c, QUuid id) : case_(c), scanID_(id) {}
    Case case_;
    QUuid scanID_;
};

// An edited file could not be written out.
class FileWriteError : public std::exception {
public:
    enum class Case { fileWriteUnknown };
    Case errorCase() const { return Case::fileWriteUnknown; }
    QString description() const { return QStringLiteral("Het bestand kon niet worden bewaard."); }
    const char* what() const noexcept override { return "Het bestand kon niet worden bewaard."; }
};

} // namespace zv
