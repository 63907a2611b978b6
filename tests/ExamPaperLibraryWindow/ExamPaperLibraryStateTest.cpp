// The library window's state over a temporary library file (editing copies, saving, renaming,
// removing, the standard, an unreadable file), the import of a picked file with its size check,
// and the template canvas's hit order and clamped drags.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryState.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditing.h"
#include "tests/support/ExamPaperFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;

namespace ExamPaperLibraryStateTest {

using Case = ExamPaperLibrary::LibraryError::Case;
namespace Editing = ExamPaperTemplateEditing;

// Gives the message text for a case. The state keeps its error as that text, so the tests compare
// whole messages without repeating the wording.
QString describe(Case c) { return ExamPaperLibrary::LibraryError(c).description(); }

// Makes distinct variants that share one PDF and one set of frames. The blank paper is imported
// once, on the first call, and each call copies it with a fresh variant ID and the given name. The
// revision stays that of the import.
ProjectExamPaper a4Variant(const QString& name)
{
    static const ProjectExamPaper base = ExamPaperLibrary::imported(QStringLiteral("Basis"), test::blankA4Paper());
    ProjectExamPaper p = base;
    p.manifest.variantID = QUuid::createUuid();
    p.manifest.displayName = name;
    return p;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// says something only when the file is known to have content.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the state's list, so comparing the result checks the positions as well as the
// names.
QStringList listedNames(const ExamPaperLibraryState& state)
{
    QStringList out;
    for (const ProjectExamPaper& p : state.papers)
        out << p.manifest.displayName;
    return out;
}

} // namespace ExamPaperLibraryStateTest

using namespace ExamPaperLibraryStateTest;

TEST(ExamPaperLibraryState, FirstReloadSelectsTheStandardAndEditingTheBuiltInAddsACopy)
{
    ExamPaperLibraryState state(false, test::temporaryLibraryLocation());
    EXPECT_EQ(state.chosen(), nullptr);
    state.reload();
    ASSERT_EQ(state.papers.size(), 1);
    EXPECT_EQ(state.selected, ExamPaperLibrary::builtInID());
    ASSERT_TRUE(state.chosen());
    EXPECT_FALSE(state.canMakeChosenStandard()) << "the bottom row's button is off on the standard";
    EXPECT_FALSE(ExamPaperLibraryState::canRename(*state.chosen()));
    EXPECT_FALSE(ExamPaperLibraryState::canRemove(*state.chosen()));

    // Taken by value, because it is compared again after the save has changed the list that
    // chosen() points into.
    const ProjectExamPaper builtIn = *state.chosen();
    state.beginEditing(builtIn);
    ASSERT_TRUE(state.draft);
    EXPECT_FALSE(state.draft->replacing);
    EXPECT_NE(state.draft->paper.id(), builtIn.id());
    EXPECT_EQ(state.draft->paper.manifest.displayName, builtIn.manifest.displayName + QString::fromUtf8(" — kopie"));
    EXPECT_EQ(state.draft->paper.manifest.revision, builtIn.manifest.revision);
    EXPECT_FALSE(state.canImport()) << "no import while the editor is open";
    // The draft has an ID of its own, apart from the variant ID of its paper. Starting the same
    // edit twice must give two different draft IDs.
    const QUuid firstDraft = state.draft->id;
    state.beginEditing(builtIn);
    EXPECT_NE(state.draft->id, firstDraft) << "every draft is a new sheet";

    // Copied out first: a successful save clears the draft, and the name and ID are still needed
    // for the checks after it.
    const ProjectExamPaper copy = state.draft->paper;
    ASSERT_TRUE(state.saveDraft(copy));
    EXPECT_FALSE(state.draft);
    EXPECT_EQ(listedNames(state), (QStringList{builtIn.manifest.displayName, copy.manifest.displayName}));
    EXPECT_EQ(state.selected, copy.id());
    EXPECT_EQ(state.papers[0], builtIn) << "the built-in variant stays";
}

TEST(ExamPaperLibraryState, EditingALibraryVariantReplacesItAndAFailedSaveKeepsTheDraft)
{
    const QString at = test::temporaryLibraryLocation();
    const ProjectExamPaper toets = a4Variant("Toetspapier");
    // The order of these two calls fixes the listing expected below: the built-in variant first,
    // then the stored ones in the order they were added.
    ExamPaperLibrary::store(toets, false, at);
    ExamPaperLibrary::store(a4Variant("Herkansing"), false, at);
    ExamPaperLibraryState state(false, at);
    state.reload();
    state.select(toets.id());

    state.beginEditing(*state.chosen());
    ASSERT_TRUE(state.draft);
    EXPECT_TRUE(state.draft->replacing);
    EXPECT_EQ(state.draft->paper.id(), toets.id());

    // A name taken by another variant: the error is reported and the teacher's work stays.
    ProjectExamPaper edited = state.draft->paper;
    // Differs from the stored "Herkansing" only in its capital, so this also checks that names are
    // compared without regard to case.
    edited.manifest.displayName = "herkansing";
    edited.manifest.logicalPages[0].scoreGuideX = 0.5;
    EXPECT_FALSE(state.saveDraft(edited));
    EXPECT_EQ(state.error, describe(Case::duplicateName));
    ASSERT_TRUE(state.draft);
    // The old error has to go first, or the check after the second save could not show that this
    // save reported none.
    state.clearError();

    edited.manifest.displayName = "Toetspapier 2026";
    ASSERT_TRUE(state.saveDraft(edited));
    EXPECT_FALSE(state.error);
    // The replaced variant keeps its place before "Herkansing"; a save that removed and appended
    // it would turn the two round.
    EXPECT_EQ(listedNames(state), (QStringList{"Generiek examenpapier", "Toetspapier 2026", "Herkansing"}));
    EXPECT_EQ(state.selected, toets.id());
    // One step up although two saves were tried: the failed one does not count.
    EXPECT_EQ(state.chosen()->manifest.revision, toets.manifest.revision + 1);
    EXPECT_EQ(state.chosen()->manifest.logicalPages[0].scoreGuideX, 0.5);
}

TEST(ExamPaperLibraryState, RenameRemoveAndStandardGoThroughTheStore)
{
    const QString at = test::temporaryLibraryLocation();
    const ProjectExamPaper a = a4Variant("Toetspapier");
    const ProjectExamPaper b = a4Variant("Herkansing");
    ExamPaperLibrary::store(a, false, at);
    ExamPaperLibrary::store(b, false, at);
    ExamPaperLibraryState state(false, at);
    state.reload();

    // The variant made standard here is not the selected row, which shows that the two values move
    // independently.
    state.makeStandard(a.id());
    EXPECT_EQ(state.standard, a.id());
    EXPECT_EQ(state.selected, ExamPaperLibrary::builtInID()) << "the selection stays where it is";
    state.select(a.id());
    EXPECT_FALSE(state.canMakeChosenStandard());

    // The rename dialog starts with the name; the store trims what was typed.
    state.beginRenaming(b);
    EXPECT_EQ(state.newName, "Herkansing");
    // Blanks on both sides but also one inside the name: only the outer ones may go, which leaves
    // "Herkansing juni".
    state.newName = "  Herkansing juni ";
    state.confirmRenaming();
    EXPECT_FALSE(state.renaming);
    EXPECT_EQ(listedNames(state), (QStringList{"Generiek examenpapier", "Toetspapier", "Herkansing juni"}));
    state.beginRenaming(b);
    // The other variant is called "Toetspapier", so a rename ignores case when it looks for a
    // taken name, as a save does.
    state.newName = "TOETSPAPIER";
    state.confirmRenaming();
    EXPECT_FALSE(state.renaming) << "the dialog is closed also after a failure";
    EXPECT_EQ(state.error, describe(Case::duplicateName));
    state.clearError();

    // Removing the selected standard: the built-in variant becomes the standard and the selection.
    state.beginRemoving(*state.chosen());
    // Variant a is both the selection and the standard at this point, so a single removal has to
    // replace both values.
    state.confirmRemoval();
    EXPECT_FALSE(state.removing);
    EXPECT_EQ(listedNames(state), (QStringList{"Generiek examenpapier", "Herkansing juni"}));
    EXPECT_EQ(state.standard, ExamPaperLibrary::builtInID());
    EXPECT_EQ(state.selected, ExamPaperLibrary::builtInID());
    // The removal is already finished, so this cancel has nothing pending and must leave the two
    // remaining variants alone.
    state.cancelRemoval();
    EXPECT_EQ(state.papers.size(), 2);
}

TEST(ExamPaperLibraryState, TheProjectsPaperIsCopiedAsANewVariantOnlyWhenThereIsOne)
{
    ExamPaperLibraryState state(false, test::temporaryLibraryLocation());
    state.reload();
    // Two separate cases are refused: no project at all, and further down a project that holds no
    // paper. In both, the copy call itself must also do nothing, because it can be called without
    // asking canCopy first.
    EXPECT_FALSE(ExamPaperLibraryState::canCopy(std::nullopt));
    state.copyCurrentProject(std::nullopt);
    EXPECT_FALSE(state.draft);
    Project project;
    EXPECT_FALSE(ExamPaperLibraryState::canCopy(project));
    state.copyCurrentProject(project);
    EXPECT_FALSE(state.draft);

    ProjectExamPaper inProject = a4Variant("Schoolpapier");
    // A revision other than 1 is needed here: the copy must start again at 1, and with an original
    // at 1 a revision carried over would go unnoticed. A copy of the built-in variant, by
    // contrast, keeps the revision of its source.
    inProject.manifest.revision = 7;
    project.examPaper = inProject;
    ASSERT_TRUE(ExamPaperLibraryState::canCopy(project));
    state.copyCurrentProject(project);
    ASSERT_TRUE(state.draft);
    EXPECT_FALSE(state.draft->replacing);
    EXPECT_NE(state.draft->paper.id(), inProject.id());
    EXPECT_EQ(state.draft->paper.manifest.revision, 1);
    EXPECT_EQ(state.draft->paper.manifest.displayName, QString::fromUtf8("Schoolpapier — projectkopie"));
    EXPECT_EQ(state.draft->paper.logicalPDF, inProject.logicalPDF);
    state.cancelDraft();
    EXPECT_EQ(state.papers.size(), 1) << "nothing is written before the editor saves";
    // The file is still absent after reload, copy and cancel, so reading a library that does not
    // exist yet does not create it either.
    EXPECT_FALSE(QFileInfo::exists(*state.location));
}

TEST(ExamPaperLibraryState, AnUnreadableLibraryIsReportedAndNeverOverwritten)
{
    const QString at = test::temporaryLibraryLocation();
    // The test writes the file itself instead of going through the store, so it first makes sure
    // that the folder exists.
    QDir().mkpath(QFileInfo(at).absolutePath());
    {
        // The inner block closes the file at its end, which flushes the bytes before they are read
        // back for the comparison.
        QFile f(at);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // JSON that breaks off inside the first variant, so the text cannot be parsed as a whole
        // even though its version field is readable.
        f.write("{\"version\":1,\"variants\":[{\"broken\"");
    }
    const QByteArray before = fileBytes(at);
    ExamPaperLibraryState state(false, at);
    state.reload();
    EXPECT_TRUE(state.papers.isEmpty()) << "not even the built-in variant";
    EXPECT_EQ(state.chosen(), nullptr);
    EXPECT_EQ(state.error, describe(Case::unreadableLibrary));
    state.clearError();

    const ProjectExamPaper builtIn = ExamPaperLibrary::builtInSnapshot();
    // The snapshot comes from the library's code and not from the empty list, so a draft can be
    // started even though nothing was read.
    state.beginEditing(builtIn);
    EXPECT_FALSE(state.saveDraft(state.draft->paper));
    EXPECT_EQ(state.error, describe(Case::unreadableLibrary));
    state.clearError();
    state.makeStandard(builtIn.id());
    EXPECT_EQ(state.error, describe(Case::unreadableLibrary));
    // Compared after both a save and a change of the standard, so neither way of writing may have
    // replaced the unreadable content.
    EXPECT_EQ(fileBytes(at), before);
}

TEST(ExamPaperLibraryState, APickedFileIsMeasuredBeforeItIsRead)
{
    QTemporaryDir folder;
    int made = 0;
    QString madeName;
    // Takes the place of the library's import. It counts its calls and notes the name it was
    // given, so the test can tell whether a file got past the size check.
    const auto make = [&](const QString& name, const QByteArray& data) {
        ++made;
        madeName = name;
        ProjectExamPaper p;
        p.originalPDF = data;
        return p;
    };
    // Sets only the length of the file and writes no content, which is enough for a check on size.
    // The expectation is not an ASSERT, because an ASSERT returns without a value and cannot be
    // used in a lambda that returns the path.
    const auto sized = [&](const QString& name, qint64 size) {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        return path;
    };
    // Runs the import for its failure alone and gives the case of the error it throws.
    const auto caseOf = [&](const QString& path) {
        return test::libraryErrorOf([&] { importBlankPaper(path, make); });
    };

    // One byte over the limit is the smallest size that must be refused; the file of exactly the
    // limit further down must pass.
    EXPECT_EQ(caseOf(sized("te groot.pdf", ExamPaperLibrary::maximumPDFBytes + 1)), Case::invalidPDF);
    EXPECT_EQ(made, 0) << "an oversized file is not read";
    EXPECT_EQ(caseOf(folder.filePath("weg.pdf")), Case::invalidPDF) << "no size to read";
    EXPECT_EQ(caseOf(folder.path()), Case::invalidPDF) << "a folder";
    EXPECT_EQ(made, 0);

    // The limit itself is allowed. The name has two dots on purpose: only the last part, "pdf", is
    // dropped, so "4.havo" stays whole.
    const QString exact = sized("Toetspapier 4.havo.pdf", ExamPaperLibrary::maximumPDFBytes);
    EXPECT_EQ(importBlankPaper(exact, make).originalPDF.size(), ExamPaperLibrary::maximumPDFBytes);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(madeName, "Toetspapier 4.havo") << "the name is the file's without its extension";

    // The library's own import: a real blank paper and a file that is no PDF.
    const QString blank = folder.filePath("Blanco A4.pdf");
    {
        QFile f(blank);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::blankA4Paper(2));
    }
    // Without the second argument the same function uses the library's import, so from here on the
    // content of the file matters too.
    const ProjectExamPaper imported = importBlankPaper(blank);
    EXPECT_EQ(imported.manifest.displayName, "Blanco A4");
    EXPECT_EQ(imported.manifest.logicalPages.size(), 2);
    const QString text = folder.filePath("notities.pdf");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Far below the size limit, so the refusal comes from the content. The case is the same as
        // for an oversized file.
        f.write("geen pdf");
    }
    EXPECT_EQ(test::libraryErrorOf([&] { importBlankPaper(text); }), Case::invalidPDF);
}

TEST(ExamPaperLibraryState, ImportFinishesInTheEditorOrWithTheError)
{
    ExamPaperLibraryState state(false, test::temporaryLibraryLocation());
    state.reload();
    ASSERT_TRUE(state.canImport());
    state.beginImport();
    // The library has been read and no draft is open, so it is the running import alone that
    // blocks a second one.
    EXPECT_FALSE(state.canImport());
    // A failure must also end the busy state; otherwise canImport would stay false and no new
    // attempt could start.
    state.failImport(describe(Case::invalidPDF));
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.error, describe(Case::invalidPDF));
    EXPECT_FALSE(state.draft);
    state.clearError();
    state.beginImport();
    const ProjectExamPaper paper = a4Variant("Blanco");
    state.finishImport(paper);
    EXPECT_FALSE(state.busy);
    ASSERT_TRUE(state.draft);
    // The imported paper goes into the draft unchanged, with its own ID and name, unlike the copy
    // made when the built-in variant is edited.
    EXPECT_FALSE(state.draft->replacing);
    EXPECT_EQ(state.draft->paper, paper);
}

TEST(ExamPaperTemplateEditing, PressesGrabHandlesFramesAndTheGuideInOrder)
{
    // A page shown 600 × 800; name and total frames overlap.
    const QSizeF size(600, 800);
    // Frames are fractions of the page, so x and width are multiplied by 600 and y and height by
    // 800: 0.1 and 0.3 give a left edge at 60 and a right edge at 240.
    ExamPaperLogicalPage page;
    page.fields.name = QRectF(0.1, 0.1, 0.3, 0.05);   // 60,80 – 240,120
    page.fields.total = QRectF(0.3, 0.12, 0.2, 0.05); // 180,96 – 300,136
    page.fields.grade = QRectF(0.7, 0.1, 0.1, 0.05);  // 420,80 – 480,120
    page.scoreGuideX = 0.9;                            // x 540
    using T = Editing::Target;
    // The points lie on both sides of each margin: 3 outside a frame still grabs it and 6 does
    // not, 7 beside the guide grabs it and 9 does not. The point (246, 126) also lies inside the
    // total frame, so the handle of the name frame wins over the body of a later frame.
    const struct {
        QPointF point;
        std::optional<T> target;
        const char* what;
    } cases[] = {
        {{246, 126}, T::frame(ExamPaperField::name, true), "6 right and 6 below the corner: the handle"},
        {{57, 100}, T::frame(ExamPaperField::name, false), "3 outside the left edge moves the frame"},
        {{54, 100}, std::nullopt, "6 outside the left edge grabs nothing"},
        {{200, 110}, T::frame(ExamPaperField::name, false), "the overlap moves the earlier frame"},
        {{238, 118}, T::frame(ExamPaperField::name, true), "the earlier frame's handle"},
        {{300, 136}, T::frame(ExamPaperField::total, true), "the later frame's own handle"},
        {{481, 121}, T::frame(ExamPaperField::grade, true), "the handle reaches past the frame"},
        {{547, 790}, T::guide(), "the guide at any height, 7 beside it"},
        {{549, 400}, std::nullopt, "9 beside the guide"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editing::hit(page, size, c.point), c.target) << c.what;
    // Without width all fractions fall on x 0, so there is no meaningful target and the answer
    // must be empty.
    EXPECT_EQ(Editing::hit(page, QSizeF(0, 800), QPointF(60, 80)), std::nullopt) << "a page without width";
    ExamPaperLogicalPage bare;
    // This page has a guide but no frames. The guide is at x 300, too far from the pressed point
    // to be grabbed.
    bare.scoreGuideX = 0.5;
    EXPECT_EQ(Editing::hit(bare, size, QPointF(100, 100)), std::nullopt);
    // The line covers only part of the height, from about 118.5 to 738 of 800, while a press at y
    // 790 still grabs the guide in the table above. Drawing and hitting therefore use different
    // ranges.
    EXPECT_EQ(Editing::guideLine(0.5, size), QLineF(300, 800 * 44.0 / 297, 300, 800 * 274.0 / 297));
    EXPECT_EQ(Editing::titleOrigin(QRectF(10, 8, 50, 20)), QPointF(10, 0)) << "never above the page";
    // The title starts 15 above its frame: 40 - 15 = 25. For the frame at y 8 that would be -7,
    // which becomes 0.
    EXPECT_EQ(Editing::titleOrigin(QRectF(10, 40, 50, 20)), QPointF(10, 25));
}

TEST(ExamPaperTemplateEditing, DragsStayOnThePageAndKeepTheirCorner)
{
    // Width and height differ, so mixing up the axes shows: a delta of (50, 100) is 0.1 of the
    // page in both directions.
    const QSizeF size(500, 1000);
    ExamPaperLogicalPage page;
    page.fields.name = QRectF(0.2, 0.1, 0.4, 0.05);
    page.scoreGuideX = 0.8;
    using T = Editing::Target;
    // Each call starts from the same unchanged page, so the cases do not add up and their order is
    // free. The dereference holds because this page has a name frame.
    const auto name = [&](const T& target, QPointF delta) {
        return *Editing::dragged(page, target, delta, size).fields.name;
    };
    // Compares each side with a small tolerance, since going from pixels to fractions leaves
    // rounding errors.
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9 &&
               std::abs(a.height() - b.height()) < 1e-9;
    };
    const T move = T::frame(ExamPaperField::name, false);
    const T resize = T::frame(ExamPaperField::name, true);
    EXPECT_TRUE(near(name(move, {50, 100}), QRectF(0.3, 0.2, 0.4, 0.05)));
    // The limit depends on the size of the frame: 1 - 0.4 = 0.6 for x and 1 - 0.05 = 0.95 for y.
    // The frame is stopped, not made smaller.
    EXPECT_TRUE(near(name(move, {1000, 2000}), QRectF(0.6, 0.95, 0.4, 0.05))) << "stops at the right and bottom edges";
    EXPECT_TRUE(near(name(move, {-1000, -2000}), QRectF(0, 0, 0.4, 0.05))) << "stops at 0";
    // The corner moves by 50 / 500 = 0.1 and 50 / 1000 = 0.05, so the size grows to 0.5 by 0.1
    // while the origin stays.
    EXPECT_TRUE(near(name(resize, {50, 50}), QRectF(0.2, 0.1, 0.5, 0.1)));
    EXPECT_TRUE(near(name(resize, {-1000, -1000}), QRectF(0.2, 0.1, 0.02, 0.015))) << "the least size";
    // The origin is fixed at (0.2, 0.1), which leaves at most 0.8 of the width and 0.9 of the
    // height.
    EXPECT_TRUE(near(name(resize, {1000, 5000}), QRectF(0.2, 0.1, 0.8, 0.9))) << "up to the page edges";

    // Only the horizontal part counts: 0.8 + 50 / 500 = 0.9, and the 300 downwards is ignored. The
    // guide is kept between 0.01 and 0.99.
    EXPECT_DOUBLE_EQ(Editing::dragged(page, T::guide(), {50, 300}, size).scoreGuideX, 0.9);
    EXPECT_DOUBLE_EQ(Editing::dragged(page, T::guide(), {500, 0}, size).scoreGuideX, 0.99);
    EXPECT_DOUBLE_EQ(Editing::dragged(page, T::guide(), {-500, 0}, size).scoreGuideX, 0.01);
    const ExamPaperLogicalPage guided = Editing::dragged(page, T::guide(), {10, 0}, size);
    EXPECT_EQ(guided.fields, page.fields) << "a guide drag changes only the guide";
    EXPECT_EQ(Editing::dragged(page, T::frame(ExamPaperField::grade, false), {10, 10}, size), page)
        << "a frame the page lacks";
    // Compared exactly and not with the tolerance: a drag of nothing must give an equal page, so
    // that it can be recognised as no change.
    EXPECT_EQ(Editing::dragged(page, move, {0, 0}, size), page);

    ProjectExamPaper paper;
    ExamPaperLogicalPage second = page;
    second.pageIndex = 1;
    paper.manifest.logicalPages = {page, second};
    ExamPaperLogicalPage changed = second;
    changed.scoreGuideX = 0.5;
    EXPECT_TRUE(Editing::replacePage(paper, 1, changed));
    EXPECT_EQ(Editing::logicalPage(paper, 1), changed);
    EXPECT_EQ(Editing::logicalPage(paper, 0), page);
    // The paper has pages 0 and 1, so index 2 is just past the end: nothing is replaced, and
    // reading that page gives no value.
    EXPECT_FALSE(Editing::replacePage(paper, 2, changed));
    EXPECT_EQ(Editing::logicalPage(paper, 2), std::nullopt);
}
