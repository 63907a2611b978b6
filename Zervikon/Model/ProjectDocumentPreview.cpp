#include "Zervikon/Model/ProjectDocumentPreview.h"

#include "Zervikon/Model/Project.h"

namespace zv {

namespace {

// Room for the whole file up front, so the big blobs are written without regrowing the buffer.
qsizetype estimatedEncodedSize(const Project& p)
{
    auto b64 = [](qsizetype n) { return (n + 2) / 3 * 4 + 2; };
    qsizetype total = 1 << 16;
    for (const auto& scan : p.scans)
        total += b64(scan.data().size()) + 512;
    for (const auto* blob : {&p.exercise, &p.solution, &p.workbook})
        if (*blob)
            total += b64((*blob)->size());
    if (p.examPaper)
        total += b64(p.examPaper->originalPDF.size()) + b64(p.examPaper->logicalPDF.size()) + 4096;
    total += p.students.size() * 4096 + p.ocr.size() * 2048;
    return total;
}

} // namespace

QByteArray ProjectDocumentPreview::encode(const Project& project)
{
    // The preview PDF and the first-sheet image are added by the export step; until then the file is
    // the plain project JSON (the trailer allows both members to be absent).
    return encodeJson(project, estimatedEncodedSize(project));
}

} // namespace zv
