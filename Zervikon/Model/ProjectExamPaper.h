#pragma once
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/Coding.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The overprinted annotations of an exam-paper page.
enum class ExamPaperAnnotationKind { total, grade, footer };

template <> struct EnumTraits<ExamPaperAnnotationKind> {
    static constexpr std::array values{
        std::pair{ExamPaperAnnotationKind::total, std::string_view("total")},
        std::pair{ExamPaperAnnotationKind::grade, std::string_view("grade")},
        std::pair{ExamPaperAnnotationKind::footer, std::string_view("footer")},
    };
};

// Language of the page footers.
enum class ExamPaperFooterLanguage { dutch, english };

template <> struct EnumTraits<ExamPaperFooterLanguage> {
    static constexpr std::array values{
        std::pair{ExamPaperFooterLanguage::dutch, std::string_view("nl")},
        std::pair{ExamPaperFooterLanguage::english, std::string_view("en")},
    };
};

// Legacy per-project switches for the overprinted grade and total; both on unless stored off.
struct OverprintHeaderFields {
    bool showsGrade = true;
    bool showsTotal = true;
    friend bool operator==(const OverprintHeaderFields&, const OverprintHeaderFields&) = default;
};

// One page of the original (blank) exam-paper PDF.
struct ExamPaperSourcePage {
    QString id;
    qint64 pageIndex = 0;
    QRectF cropBox;
    qint64 rotation = 0;
    friend bool operator==(const ExamPaperSourcePage&, const ExamPaperSourcePage&) = default;
};

// One logical page (a page a pupil writes on) of the exam paper.
struct ExamPaperLogicalPage {
    qint64 pageIndex = 0;
    qint64 sourcePageIndex = 0;
    std::optional<qint64> half;
    QRectF sourceCropBox;
    qint64 sourceRotation = 0;
    ExamPaperHeader fields;
    double scoreGuideX = 0;
    friend bool operator==(const ExamPaperLogicalPage&, const ExamPaperLogicalPage&) = default;
};

struct ExamPaperManifest {
    qint64 version = 1;
    QUuid variantID;
    QString displayName;
    qint64 revision = 1;
    QString originalPDFSHA256;
    QString logicalPDFSHA256;
    QList<ExamPaperSourcePage> sourcePages;
    QList<ExamPaperLogicalPage> logicalPages;
    friend bool operator==(const ExamPaperManifest&, const ExamPaperManifest&) = default;
};

// An exam-paper template variant as stored in a project and in the library.
struct ProjectExamPaper {
    QByteArray originalPDF;
    QByteArray logicalPDF;
    ExamPaperManifest manifest;

    QUuid id() const { return manifest.variantID; }
    // The value itself when its manifest agrees with both PDFs (format, digests, page boxes and
    // rotations, the booklet cut, frames and score guides within the page); throws
    // ExamPaperLibrary::LibraryError (or the booklet mapping's PDFSupportError) otherwise. Opens
    // the PDFs without rendering them. Defined with the exam-paper library.
    ProjectExamPaper validated() const;
    // The logical page that applies to page `pageIndex` of a scan: the template repeats for every
    // pupil's pages (index modulo the logical page count). None for a negative index or a variant
    // without logical pages.
    std::optional<ExamPaperLogicalPage> pageDefaults(qint64 pageIndex) const;
    friend bool operator==(const ProjectExamPaper&, const ProjectExamPaper&) = default;
};

ZV_DECLARE_CODEC(OverprintHeaderFields);
ZV_DECLARE_CODEC(ExamPaperSourcePage);
ZV_DECLARE_CODEC(ExamPaperLogicalPage);
ZV_DECLARE_CODEC(ExamPaperManifest);
ZV_DECLARE_CODEC(ProjectExamPaper);

} // namespace zv
