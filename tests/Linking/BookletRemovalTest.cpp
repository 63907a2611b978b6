/*
 * Checks how pages leave a project: which sets a context action covers, the removal itself, and
 * the errors for pages that cannot go. A removed page keeps its place in the scan; its index goes
 * into removedPageIndices and its content leaves the PDF, so the other pages keep their indices. A
 * call that throws must leave the project unchanged, which is checked against a copy taken
 * beforehand. Most projects come from ProjectBuilder, but markedScan supplies a PDF with
 * searchable markers where the bytes matter.
 */
#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// The call must work on the same project that is passed as p, because p is compared with its
// earlier copy after the throw.
template <class F> void expectInvalidSelection(Project& p, F&& call)
{
    const Project before = p;
    EXPECT_THROW(call(), BookletRemoval::InvalidSelection);
    EXPECT_EQ(p.scans, before.scans);
    EXPECT_EQ(p.students, before.students);
    EXPECT_EQ(p.manualLinkingSets, before.manualLinkingSets);
}

// A scan whose pages carry text and image markers, all resources on the page tree.
ScanFile markedScan(int pages)
{
    QList<PdfPage> list;
    for (int i = 0; i < pages; ++i) {
        PdfPage p = a4Page(QStringLiteral("LEERLING-%1").arg(i));
        p.images.append(markerImage(QStringLiteral("BEELD-%1").arg(i)));
        list.append(p);
    }
    PdfOptions options;
    // With resources shared on the page tree, emptying a page's own content would still leave its
    // image in the file, so this layout is the harder one for removal.
    options.sharedResources = true;
    options.title = QStringLiteral("Toets 4B");
    return ScanFile(QUuid::createUuid(), QStringLiteral("leerlingen.pdf"), buildPdf(list, options));
}

} // namespace

TEST(BookletRemovalTest, TargetsOfAContextAction)
{
    ProjectBuilder b;
    const int s = b.scan(4);
    b.project.manualLinkingSets = QList<QList<PageRef>>{b.pages(s, {0, 1})};
    const QList<PageRef> third = b.pages(s, {3});
    // Page 3 lies outside the selection, so only its own set is a target. Page 2 lies inside, so
    // the whole selection counts, and selected page 1 widens to its manual set {0, 1}.
    const QSet<PageRef> selected{b.page(s, 1), b.page(s, 2)};
    EXPECT_EQ(BookletRemoval::targets(third, selected, b.project), QList<QList<PageRef>>{third});
    EXPECT_EQ(BookletRemoval::targets(b.pages(s, {2}), selected, b.project),
              (QList<QList<PageRef>>{b.pages(s, {0, 1}), b.pages(s, {2})}));
}

TEST(BookletRemovalTest, OnlyWholeDistinctCurrentSetsAreRemoved)
{
    ProjectBuilder b;
    const int s = b.scan(5);
    Project& p = b.project;
    p.manualLinkingSets = QList<QList<PageRef>>{b.pages(s, {0, 1})};
    using Targets = QList<QList<PageRef>>;
    expectInvalidSelection(p, [&] { BookletRemoval::remove(Targets{}, p); });
    expectInvalidSelection(p, [&] { BookletRemoval::remove(Targets{{}}, p); });
    expectInvalidSelection(p, [&] { BookletRemoval::remove(Targets{b.pages(s, {0})}, p); });          // a page fewer
    expectInvalidSelection(p, [&] { BookletRemoval::remove(Targets{b.pages(s, {0, 1, 1})}, p); });    // a page twice
    expectInvalidSelection(p, [&] { BookletRemoval::remove(Targets{b.pages(s, {2}), b.pages(s, {2})}, p); });
    EXPECT_EQ(BookletRemoval::InvalidSelection().description(), QStringLiteral("De geselecteerde sets kunnen niet worden verwijderd."));

    BookletRemoval::remove(Targets{b.pages(s, {0, 1}), b.pages(s, {3})}, p);
    EXPECT_EQ(p.scans[s].removedPageIndices, (QSet<qint64>{0, 1, 3}));
    EXPECT_EQ(p.scans[s].pageCount(), 5);
    // The only manual set has been removed, and the optional itself is then empty instead of
    // holding an empty list.
    EXPECT_FALSE(p.manualLinkingSets);
    EXPECT_EQ(ManualLinkingSets::groups(p), (QList<QList<PageRef>>{b.pages(s, {2}), b.pages(s, {4})}));
}

TEST(BookletRemovalTest, RemovedPagesBecomeBlankAndLeaveNothingInThePdf)
{
    Project p;
    p.scans.append(markedScan(4));
    const QUuid id = p.scans[0].id;
    BookletRemoval::removePage(PageRef{id, 1}, p);
    BookletRemoval::removePage(PageRef{id, 2}, p);

    const ScanFile& scan = p.scans[0];
    EXPECT_EQ(scan.pageCount(), 4);
    EXPECT_EQ(scan.removedPageIndices, (QSet<qint64>{1, 2}));
    EXPECT_EQ(BookletSupport::linkingSheets(p), (QList<QList<PageRef>>{{PageRef{id, 0}}, {PageRef{id, 3}}}));
    const auto editor = pdf::PdfPageEditor::open(scan.data());
    ASSERT_TRUE(editor);
    for (int blank : {1, 2})
        EXPECT_EQ(editor->frame(blank)->cropBox, QRectF(0, 0, 595.28, 841.89));

    // The markers are looked for in decoded data, since text inside a compressed stream would not
    // show up in the raw bytes.
    const QByteArray decoded = decodedPdf(scan.data());
    for (const char* kept : {"LEERLING-0", "LEERLING-3", "BEELD-0", "BEELD-3"})
        EXPECT_TRUE(decoded.contains(kept)) << kept;
    for (const char* gone : {"LEERLING-1", "LEERLING-2", "BEELD-1", "BEELD-2"})
        EXPECT_FALSE(decoded.contains(gone)) << gone;
    EXPECT_EQ(pdfTitle(scan.data()), QStringLiteral("Toets 4B"));

    // The last pages it shows: the scan goes, PDF and all.
    BookletRemoval::remove({{PageRef{id, 0}}, {PageRef{id, 3}}}, p);
    EXPECT_TRUE(p.scans.isEmpty());
}

TEST(BookletRemovalTest, PageErrorsLeaveTheProjectUnchanged)
{
    ProjectBuilder b;
    const int s = b.scan(3);
    b.project.scans[s].removedPageIndices = QSet<qint64>{1};
    b.student(QStringLiteral("Anna"), b.pages(s, {0, 2}));
    // Returns the error thrown by removePage. If nothing is thrown, ADD_FAILURE records that and
    // the invalidPDF at the end is returned, which matches none of the expected errors either.
    auto pageError = [&](const PageRef& page) {
        const Project before = b.project;
        try {
            BookletRemoval::removePage(page, b.project);
            ADD_FAILURE();
        } catch (const PDFSupportError& e) {
            EXPECT_EQ(b.project.scans, before.scans);
            EXPECT_EQ(b.project.students, before.students);
            return e;
        }
        return PDFSupportError::invalidPDF();
    };
    EXPECT_EQ(pageError(b.page(s, 1)), PDFSupportError::pageUnavailable(1)); // already removed
    EXPECT_EQ(pageError(b.page(s, 7)), PDFSupportError::pageUnavailable(7));
    // An unknown scan gives the same error as a missing page, carrying the page index that was
    // asked for.
    EXPECT_EQ(pageError(PageRef{QUuid::createUuid(), 0}), PDFSupportError::pageUnavailable(0));
    // The error holds a zero-based index while the message counts from one, so index 1 reads as
    // page 2.
    EXPECT_EQ(PDFSupportError::pageUnavailable(1).description(), QStringLiteral("Pagina 2 bestaat niet."));
}
