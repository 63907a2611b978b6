/*
 * Defines the stored form of the exam-paper records and finds the template page that applies to a
 * scan page. Each record has one table of keys and members, which the codec definitions at the end
 * bind to its type. The records nest: a paper holds a manifest, and the manifest holds the source
 * and logical pages.
 */
#include "Zervikon/Model/ProjectExamPaper.h"

namespace zv {

namespace {

const auto headerFieldsFields = std::tuple{
    req("showsGrade", &OverprintHeaderFields::showsGrade),
    req("showsTotal", &OverprintHeaderFields::showsTotal),
};

const auto sourcePageFields = std::tuple{
    req("id", &ExamPaperSourcePage::id),
    req("pageIndex", &ExamPaperSourcePage::pageIndex),
    req("cropBox", &ExamPaperSourcePage::cropBox),
    req("rotation", &ExamPaperSourcePage::rotation),
};

// `half` is the one optional member here, hence the one `opt` row.
const auto logicalPageFields = std::tuple{
    req("pageIndex", &ExamPaperLogicalPage::pageIndex),
    req("sourcePageIndex", &ExamPaperLogicalPage::sourcePageIndex),
    opt("half", &ExamPaperLogicalPage::half),
    req("sourceCropBox", &ExamPaperLogicalPage::sourceCropBox),
    req("sourceRotation", &ExamPaperLogicalPage::sourceRotation),
    req("fields", &ExamPaperLogicalPage::fields),
    req("scoreGuideX", &ExamPaperLogicalPage::scoreGuideX),
};

const auto manifestFields = std::tuple{
    req("version", &ExamPaperManifest::version),
    req("variantID", &ExamPaperManifest::variantID),
    req("displayName", &ExamPaperManifest::displayName),
    req("revision", &ExamPaperManifest::revision),
    req("originalPDFSHA256", &ExamPaperManifest::originalPDFSHA256),
    req("logicalPDFSHA256", &ExamPaperManifest::logicalPDFSHA256),
    req("sourcePages", &ExamPaperManifest::sourcePages),
    req("logicalPages", &ExamPaperManifest::logicalPages),
};

const auto examPaperFields = std::tuple{
    req("originalPDF", &ProjectExamPaper::originalPDF),
    req("logicalPDF", &ProjectExamPaper::logicalPDF),
    req("manifest", &ProjectExamPaper::manifest),
};

} // namespace

std::optional<ExamPaperLogicalPage> ProjectExamPaper::pageDefaults(qint64 pageIndex) const
{
    const qint64 count = manifest.logicalPages.size();
    // Both checks must precede the modulo: a count of zero would divide by zero, and a negative
    // index leaves a negative remainder (-1 % 4 is -1), which is outside the list.
    if (count == 0 || pageIndex < 0)
        return std::nullopt;
    // With four logical pages, scan page 9 gets entry 9 % 4 = 1, as pages 1 and 5 do. The entry is
    // chosen by its position in the list, not by its own `pageIndex`.
    return manifest.logicalPages[pageIndex % count];
}

ZV_DEFINE_RECORD_CODEC(OverprintHeaderFields, headerFieldsFields)
ZV_DEFINE_RECORD_CODEC(ExamPaperSourcePage, sourcePageFields)
ZV_DEFINE_RECORD_CODEC(ExamPaperLogicalPage, logicalPageFields)
ZV_DEFINE_RECORD_CODEC(ExamPaperManifest, manifestFields)
ZV_DEFINE_RECORD_CODEC(ProjectExamPaper, examPaperFields)

} // namespace zv
