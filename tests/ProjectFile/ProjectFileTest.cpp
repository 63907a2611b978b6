/*
 * Checks how projects are turned into the JSON of a project file and back: which bytes are
 * written, which input is accepted, and which error refuses the rest. Many tests put JSON together
 * from the small fragments below, pass it to read() and then look at the project or at the bytes
 * of a second save; others use real files in a temporary folder. Window state goes through the
 * document's placement object, from which a save copies it. The last test is about error classes
 * from several parts of the program and the lifetime of their texts.
 */
#include "Platform/Json/JsonReader.h"
#include "Platform/Document/Document.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/Linking/FramePlacementError.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "Zervikon/Recognition/QwenModelDownload.h"
#include "Zervikon/Recognition/QwenQuestionReader.h"
#include "Zervikon/Results/ResultsSummary.h"
#include "Zervikon/Workflow/ProjectImportFile.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/DamagedInputs.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <algorithm>
#include <memory>
#include <vector>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace project_file_test {

namespace {

// The smallest document that opens. Tests cut bytes from its end or insert a member just before
// the last character, so it must keep ending in the one brace that closes the document.
const QByteArray minimal = R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[]})";

// Reads with empty preferences, because a file without export options takes them from there; this
// way no setting of the machine reaches the result.
MarkingDocument read(const QByteArray& json)
{
    Preferences none;
    return MarkingDocument::fromData(json, none);
}

// Puts the given fields into the one student of an otherwise empty document. The text before them
// already ends in a comma, so they must not be empty or begin with one.
QByteArray withStudent(const QByteArray& studentFields)
{
    return R"({"version":2,"questions":[],"scans":[],"ocr":[],"students":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Anna",)" +
           studentFields + "}]}";
}

// A set of fields with which a student record reads; without "marks" or "questionHalves" it is
// refused. It has no comma at the end, so whatever is appended must start with one.
const QByteArray studentCore = R"("scores":{},"pages":[],"questionPages":{},"questionHalves":{},"marks":[])";
// Refers to a scan that the documents built here do not contain. Reading accepts that, so these
// tests need no scan.
const QByteArray page = R"({"scanID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","pageIndex":0})";

// The fields follow "y" directly, so they must be empty or start with a comma. The closing
// characters here end the mark and its list; withStudent() closes the student and the document.
QByteArray withMark(const QByteArray& markFields)
{
    return withStudent(R"("scores":{},"pages":[],"questionPages":{},"questionHalves":{},"marks":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","questionID":"1","page":)" +
                       page + R"(,"x":0.5,"y":0.5)" + markFields + "}]");
}

} // namespace

// Compares the model as well as the bytes. A field that is never written would be missing from
// both saves, and equal bytes alone would not reveal it.
TEST(ProjectFile, RichProjectRoundTripsToIdenticalBytes)
{
    MarkingDocument doc;
    doc.project = test::richProject();
    const QByteArray first = doc.fileContents();
    ASSERT_TRUE(first.endsWith('}'));
    ASSERT_FALSE(first.contains('\n'));

    const MarkingDocument reread = read(first);
    EXPECT_EQ(reread.project.students, doc.project.students);
    EXPECT_EQ(reread.project.questions, doc.project.questions);
    EXPECT_EQ(reread.project.scans, doc.project.scans);
    EXPECT_EQ(reread.project.ocr, doc.project.ocr);
    EXPECT_EQ(reread.project.scans[0].pageCount(), 4);
    // The largest 64-bit number, 18446744073709551615, is far above 2^53, up to which a double
    // holds every whole number. It survives only if it is never read or written by way of a
    // double.
    EXPECT_EQ(reread.project.students[0].marks[1].creationOrder, std::numeric_limits<quint64>::max());
    EXPECT_EQ(reread.project.students[0].curlOrderStates->value(QStringLiteral("2a")).nextOrdinal, std::numeric_limits<quint64>::max());
    EXPECT_EQ(reread.fileContents(), first);
}

// Keys of 4,096 characters and more (tables keyed by a long question label) survive a save and a
// read whole: two that differ only in their last character stay two.
TEST(ProjectFile, LongKeysSurviveASaveAndARead)
{
    // One character short of 4,096, so the digit added below completes that length. If keys were
    // cut off after 4,095 characters, first and second would become the same key and one of the
    // two scores would be lost.
    const QString stem(4095, u'v');
    const QString first = stem + u'1', second = stem + u'2', longer = QString(9000, u'w');
    MarkingDocument doc;
    Student s = Student::create(QStringLiteral("Anna"));
    s.scores = {{first, 3}, {second, 4}, {longer, 5}};
    s.curlOrderStates = QMap<QString, CurlOrderState>{{first, {7, false}}, {second, {9, true}}};
    doc.project.students = {s};
    const QByteArray saved = doc.fileContents();

    const MarkingDocument reread = read(saved);
    ASSERT_EQ(reread.project.students.size(), 1);
    EXPECT_EQ(reread.project.students[0].scores, s.scores);
    EXPECT_EQ(reread.project.students[0].curlOrderStates, s.curlOrderStates);
    EXPECT_EQ(reread.fileContents(), saved);
}

// A scan stored with a page tree that qpdf and Poppler read differently (kept before imports
// repaired such trees) is held to the import's rule when the project is read: it comes back with
// the pages Poppler showed under a tree both read alike, or the read is refused with the scan's
// name. A sound project reads back with its scans' bytes, and writes the bytes it was read from.
TEST(ProjectFile, StoredScansReadWithOnePageCount)
{
    using test::PageTreeDamage;
    // Each page carries a text of its own, so a comparison shows lost, repeated and reordered
    // pages, which a page count alone would not.
    const QStringList markers = {QStringLiteral("een"), QStringLiteral("twee"), QStringLiteral("drie")};
    // Gives the first line of text of each page, in page order. A page that cannot be loaded or
    // has no text gives an empty string, so it still takes its place in the list and the
    // comparison fails there.
    auto shownTexts = [](const QByteArray& pdf) {
        QStringList texts;
        const pdf::Document doc = pdf::Document::open(pdf);
        for (int i = 0; i < doc.pageCount(); ++i) {
            const auto page = doc.page(i);
            const QList<pdf::TextLine> lines = page ? page->textLines() : QList<pdf::TextLine>();
            texts.append(lines.isEmpty() ? QString() : lines.first().text());
        }
        return texts;
    };
    const struct {
        const char* name;
        PageTreeDamage damage;
        bool reads;
    } cases[] = {
        {"sound", PageTreeDamage::none, true},
        {"dangling first kid", PageTreeDamage::danglingFirstKid, true},
        {"repeated kids", PageTreeDamage::repeatedKids, true},
        {"a loop only Poppler reads", PageTreeDamage::selfListed, true},
        {"pages only qpdf reads", PageTreeDamage::noCount, false},
        {"pages Poppler counts but cannot load", PageTreeDamage::countTooHigh, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PDF goes straight into the project without passing through an import, which is how a
        // damaged page tree ends up in the saved file.
        const QByteArray pdf = test::buildPdf(test::markedPages(markers), {.pageTree = c.damage});
        MarkingDocument doc;
        doc.project.scans = {ScanFile(QUuid::createUuid(), QStringLiteral("klas 4b.pdf"), pdf)};
        const QByteArray saved = doc.fileContents();
        std::optional<MarkingDocument> reread;
        // Stays empty when the read succeeds, so a file that should be refused but opens fails the
        // comparison below. An exception of another type is not caught and fails the test as well.
        std::optional<PDFSupportError> error;
        try {
            reread = read(saved);
        } catch (const PDFSupportError& e) {
            error = e;
        }
        if (!c.reads) {
            EXPECT_EQ(error, PDFSupportError::invalidScan(QStringLiteral("klas 4b.pdf")));
            continue;
        }
        ASSERT_TRUE(reread);
        const ScanFile& scan = reread->project.scans[0];
        EXPECT_EQ(scan.pageCount(), 3);
        // Opens the scan's bytes anew, so the count the scan reports is checked against what its
        // data really holds.
        EXPECT_EQ(pdf::Document::open(scan.data()).pageCount(), 3);
        EXPECT_EQ(shownTexts(scan.data()), markers);
        if (c.damage == PageTreeDamage::none) {
            EXPECT_EQ(scan.data(), pdf);
            EXPECT_EQ(reread->fileContents(), saved);
        } else {
            // A damaged tree that was accepted must have been rewritten; identical bytes would
            // mean the damage is still in the project.
            EXPECT_NE(scan.data(), pdf);
        }
    }
}

TEST(ProjectFile, ARecoveryCopyReadsBackAsTheFileWithoutItsPreview)
{
    Preferences prefs;
    Preferences::setStandardForTesting(&prefs);
    QTemporaryDir dir;
    MarkingDocument doc;
    doc.project = test::richProject();
    // Set on the placement and not on the project, because a save takes the window state from
    // there. The frame must come back from the copy further down.
    doc.windowPlacement()->setFrame(QRectF(10, 20, 1000, 700));
    const QString file = dir.filePath("klas.zervik"), copy = dir.filePath("kopie.zervik");
    doc.writeToFile(file);
    doc.writeRecoveryCopy(copy);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray copied = f.readAll();
    // The names of both preview members, for the PDF and for the JPEG, begin with this text, so
    // one search covers the two.
    EXPECT_FALSE(copied.contains("quickLookPreview"));

    // Read with progress: rising, ending at 1, the same document as read without.
    QList<double> told;
    const MarkingDocument fromCopy = MarkingDocument::fromFile(copy, [&](double f) { told.append(f); });
    const MarkingDocument fromFile = MarkingDocument::fromFile(file);
    // Both documents are saved again before they are compared, so the preview that the copy lacks
    // makes no difference and only the project itself counts.
    EXPECT_EQ(fromCopy.fileContents(), fromFile.fileContents());
    EXPECT_EQ(fromCopy.project.windowFrame, QRectF(10, 20, 1000, 700));
    // A list of one value is sorted too, so a minimum number of reports is needed to give the next
    // check a meaning.
    ASSERT_GE(told.size(), 3);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.last(), 1.0);
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double f) { return f > 0.4 && f < 1; })); // the decode
    Preferences::setStandardForTesting(nullptr);
}

// The list of recognised text is written even when it is empty, since a file without that member
// is refused. The optional workspace views are left out when there are none.
TEST(ProjectFile, NewDocumentWritesDefaultsAndEmptyTables)
{
    MarkingDocument doc;
    const QByteArray bytes = doc.fileContents();
    EXPECT_TRUE(bytes.contains(R"("ocr":[])")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("exportOptions":{"correctionColor":"E40477","footerLanguage":"nl"})")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("version":2)"));
    EXPECT_FALSE(bytes.contains("workspacePDFViews"));
}

// A file without export options takes them from the preferences. The colour is kept as stored, "#"
// included, and gives the ink (0, 255, 0). The language "de" becomes Dutch here, although the same
// value inside a file makes that file damaged.
TEST(ProjectFile, OptionalKeysMissingOpensAndTakesLegacyExportOptions)
{
    Preferences prefs;
    prefs.setValue(QStringLiteral("ExportCorrectionColor"), QStringLiteral("#00FF00"));
    prefs.setValue(QStringLiteral("ExamPaperFooterLanguage"), QStringLiteral("de"));
    const MarkingDocument doc = MarkingDocument::fromData(minimal, prefs);
    ASSERT_TRUE(doc.project.exportOptions);
    EXPECT_EQ(doc.project.exportOptions->correctionColor, QStringLiteral("#00FF00"));
    EXPECT_EQ(doc.project.exportOptions->footerLanguage, ExamPaperFooterLanguage::dutch);
    EXPECT_EQ(doc.project.exportOptions->correctionInk(), QColor(0, 255, 0));
    // After the first save the colour is in the file itself, so it no longer depends on the
    // preferences of whoever opens it.
    EXPECT_TRUE(doc.fileContents().contains(R"("correctionColor":"#00FF00")"));
}

TEST(ProjectFile, StoredRecordRules)
{
    // Null reads as absent; an empty optional set stays present; unknown keys are dropped.
    auto doc = read(withStudent(QByteArray(studentCore) + R"(,"notAttempted":[],"missingWorkQuestions":null,"futureKey":{"a":[1,2]})"));
    const Student& s = doc.project.students[0];
    ASSERT_TRUE(s.notAttempted);
    // An empty set and an absent one are different states and must both survive: the first is
    // written back as [], the second gives no member at all.
    EXPECT_TRUE(s.notAttempted->isEmpty());
    EXPECT_FALSE(s.missingWorkQuestions);
    const QByteArray written = doc.fileContents();
    EXPECT_TRUE(written.contains(R"("notAttempted":[])"));
    EXPECT_FALSE(written.contains("missingWorkQuestions"));
    EXPECT_FALSE(written.contains("futureKey"));

    // A lower-case UUID reads and is written back in upper case.
    auto lower = read(R"({"version":2,"students":[],"questions":[{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","number":"1","maxPoints":3}],"scans":[],"ocr":[]})");
    EXPECT_TRUE(lower.fileContents().contains("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

    // Integer-keyed tables: decimal member names.
    auto regions = read(R"({"version":2,"students":[],"scans":[],"ocr":[],"questions":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","number":"1","maxPoints":3,"solutionRegions":{"2":[[0,0.1],[1,0.4]]}}]})");
    const auto& r = *regions.project.questions[0].solutionRegions;
    ASSERT_EQ(r.size(), 1);
    // A rectangle is stored as [[x, y], [width, height]], so [[0,0.1],[1,0.4]] is 0.4 high and
    // ends at 0.5, not at 0.4.
    EXPECT_EQ(r.value(2), QRectF(0, 0.1, 1, 0.4));

    // A flat table with a repeated key keeps the later value; an empty side bound has no edges.
    auto flat = read(withStudent(QByteArray(studentCore) + R"(,"questionBoundaryOverrides":{"1":{"sides":[)" + page +
                                 R"(,{},)" + page + R"(,{"left":0.25}],"fragments":[)" + page + R"(,[[0,0],[1,1]],)" + page +
                                 R"(,[[0,0.5],[1,0.5]]]}})"));
    const auto& o = flat.project.students[0].questionBoundaryOverrides->value(QStringLiteral("1"));
    // Keys and values alternate in one array: page, rectangle, page, rectangle. Both keys are the
    // same page, so of the two pairs one entry remains, with the second rectangle. In "sides" the
    // empty object gives way to the left edge of 0.25 in the same manner.
    EXPECT_EQ(o.fragments->size(), 1);
    EXPECT_EQ(o.fragments->first(), QRectF(0, 0.5, 1, 0.5));
    EXPECT_EQ(o.sides->first().left, 0.25);

    // A mark without kind has none and counts as a deduction; the trailer members are ignored.
    auto trailer = read(withMark(R"(,"creationOrder":18446744073709551615)") .chopped(1) +
                        R"(,"quickLookPreviewPDF":"JVBERi0=","quickLookPreviewJPEG":"/9j/"})");
    // The last brace was taken off the document above so that the two preview members could follow
    // at the top level. The mark before them must still be read in full.
    const ErrorMark& m = trailer.project.students[0].marks[0];
    EXPECT_FALSE(m.kind);
    EXPECT_EQ(m.kindOnPaper(), CorrectionMarkKind::deduction);
    EXPECT_EQ(m.creationOrder, std::numeric_limits<quint64>::max());

    // A scan whose data is not a PDF has no pages; a stored page count is neither read nor written.
    auto scan = read(R"({"version":2,"students":[],"questions":[],"ocr":[],"scans":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"x.pdf","data":"aGVsbG8=","pageCount":7}]})");
    EXPECT_EQ(scan.project.scans[0].pageCount(), 0);
    EXPECT_FALSE(scan.fileContents().contains("pageCount"));

    // A "/" escaped as "\/" by another JSON writer still decodes.
    auto escaped = read(R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"exercise":"P\/8="})");
    // The field holds raw bytes as Base64, whose alphabet contains "/". The escape must therefore
    // be undone before the Base64 is decoded.
    EXPECT_EQ(*escaped.project.exercise, QByteArray("?\xff", 2));
}

// The name also becomes the last part of the test's name, so GoogleTest requires it to be unique
// and to consist of letters, digits and underscores.
struct BadFile {
    const char* name;
    QByteArray json;
    ProjectFileError::Case expected;
};

class RefusedFiles : public ::testing::TestWithParam<BadFile> {};

// Runs once for each row of the table below. Only a ProjectFileError is caught, so an exception of
// another type fails the row too. The description must not be empty, since an error without a text
// would tell the user nothing.
TEST_P(RefusedFiles, GiveTheirErrorAndNoDocument)
{
    const BadFile& bad = GetParam();
    try {
        read(bad.json);
        FAIL() << "read succeeded";
    } catch (const ProjectFileError& e) {
        EXPECT_EQ(e.errorCase(), bad.expected) << e.what();
        EXPECT_FALSE(e.description().isEmpty());
    }
}

using C = ProjectFileError::Case;
// Whole numbers outside the known versions, 0 and 3, give unsupportedScheme. A version that is no
// readable integer, such as 2.5, "2" or one of twenty digits, makes the file damaged, as do the
// other rows. Several rows sit just past a limit: 18446744073709551616 is one more than a 64-bit
// number can hold, and 1e400 lies beyond the range of a double. A new rule for reading belongs
// here with the smallest document that breaks it.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFiles,
    ::testing::Values(
        BadFile{"empty", "", C::damaged},
        BadFile{"notJson", "hello", C::damaged},
        BadFile{"array", "[]", C::damaged},
        BadFile{"truncated", minimal.left(minimal.size() - 5), C::damaged},
        BadFile{"truncatedInString", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"className":"4)", C::damaged},
        BadFile{"trailingGarbage", minimal + "x", C::damaged},
        BadFile{"secondValue", minimal + "{}", C::damaged},
        BadFile{"version0", R"({"version":0,"students":[],"questions":[],"scans":[],"ocr":[]})", C::unsupportedScheme},
        BadFile{"version3", R"({"version":3,"students":[],"questions":[],"scans":[],"ocr":[]})", C::unsupportedScheme},
        BadFile{"versionFraction", R"({"version":2.5,"students":[],"questions":[],"scans":[],"ocr":[]})", C::damaged},
        BadFile{"versionHuge", R"({"version":99999999999999999999,"students":[],"questions":[],"scans":[],"ocr":[]})", C::damaged},
        BadFile{"versionString", R"({"version":"2","students":[],"questions":[],"scans":[],"ocr":[]})", C::damaged},
        BadFile{"noOcr", R"({"version":2,"students":[],"questions":[],"scans":[]})", C::damaged},
        BadFile{"nullRequired", R"({"version":2,"students":null,"questions":[],"scans":[],"ocr":[]})", C::damaged},
        BadFile{"ocrAsObject", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":{}})", C::damaged},
        BadFile{"ocrOdd", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[)" + page + "]}", C::damaged},
        BadFile{"normHuge", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"provisionalNorm":1e400})", C::damaged},
        BadFile{"optionalWrongShape", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"className":4})", C::damaged},
        BadFile{"badLiteral", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"extra":tru})", C::damaged},
        BadFile{"studentMissingMarks", withStudent(R"("scores":{},"pages":[],"questionPages":{},"questionHalves":{})"), C::damaged},
        BadFile{"studentMissingHalves", withStudent(R"("scores":{},"pages":[],"questionPages":{},"marks":[])"), C::damaged},
        BadFile{"unknownStatus", withStudent(QByteArray(studentCore) + R"(,"assignmentStatus":"Missing")"), C::damaged},
        BadFile{"unknownKind", withMark(R"(,"kind":"tick")"), C::damaged},
        BadFile{"unknownEngine", withStudent(QByteArray(studentCore) + R"(,"generalCommentModels":["gpt"])"), C::damaged},
        BadFile{"negativeCreationOrder", withMark(R"(,"creationOrder":-1)"), C::damaged},
        BadFile{"creationOrderTooBig", withMark(R"(,"creationOrder":18446744073709551616)"), C::damaged},
        BadFile{"scoreFraction", withStudent(R"("scores":{"1":1.5},"pages":[],"questionPages":{},"questionHalves":{},"marks":[])"), C::damaged},
        BadFile{"badUUID", withStudent(QByteArray(studentCore)).replace("6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF8B86D011B42D00C04FC964FF"), C::damaged},
        BadFile{"badBase64", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"exercise":"abc"})", C::damaged},
        BadFile{"shortPoint", withMark(R"(,"commentOrigin":[0.5])"), C::damaged},
        BadFile{"shortRect", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"windowFrame":[[0,0],[10]]})", C::damaged},
        BadFile{"boundaryWithoutY", withStudent(QByteArray(studentCore) + R"(,"questionBoundaryOverrides":{"1":{"start":{"page":)" + page + "}}}"), C::damaged},
        BadFile{"oddFlatTable", withStudent(QByteArray(studentCore) + R"(,"questionBoundaryOverrides":{"1":{"fragments":[)" + page + R"(,[[0,0],[1,1]],)" + page + "]}}"), C::damaged},
        BadFile{"intKeyNotDecimal", R"({"version":2,"students":[],"scans":[],"ocr":[],"questions":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","number":"1","maxPoints":3,"exerciseRegions":{"two":[[0,0],[1,1]]}}]})", C::damaged},
        BadFile{"zoomTwoKeys", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"workspacePDFViews":{"a":{"zoom":{"width":{},"page":{}}}}})", C::damaged},
        BadFile{"footerLanguage", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"exportOptions":{"correctionColor":"E40477","footerLanguage":"de"}})", C::damaged},
        BadFile{"frameSourceTwoCases", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"cloudLinkingProposals":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","source":{"exam":{"_0":1},"solution":{"_0":1}},"bounds":[[0,0],[1,1]],"needsReview":false,"sourceHash":""}]})", C::damaged},
        BadFile{"mappingMissingRange", R"({"version":2,"students":[],"questions":[],"scans":[],"ocr":[],"workbookImportMapping":{"sheetID":"1","namesRange":"","questionsRange":"","maximumsRange":""}})", C::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectFile, DeeplyNestedUnknownValueIsADamagedFileLeftAsItIs)
{
    using test::Nesting;
    // Inserts the value as a last member, just before the closing brace. It works on a copy,
    // because insert() changes the array it is called on and minimal is shared by other tests.
    auto withUnknown = [](const QByteArray& value) {
        return QByteArray(minimal).insert(minimal.size() - 1, ",\"later\":" + value);
    };
    // Under the limit an unknown value is skipped as always.
    const int below = int(json::maximumNestingDepth) - 1;
    // The document's own object already takes up one level, so the value may be at most one level
    // less deep than the limit.
    EXPECT_EQ(read(withUnknown(test::nestedJson(below, Nesting::alternating))).project.version, 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("diep.zervik"));
    // Arrays and objects are tried apart, since both can nest and the limit has to hold for
    // either. Without a limit, a reader that calls itself for each level could run out of stack at
    // 30,000 levels.
    for (Nesting nesting : {Nesting::arrays, Nesting::objects}) {
        const QByteArray bytes = withUnknown(test::nestedJson(30000, nesting));
        {
            // The braces around this step close the file, so the bytes are on disk before the
            // document is read. Truncating matters in the second round, when the file from the
            // first is still there.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        try {
            MarkingDocument::fromFile(path);
            ADD_FAILURE() << "read succeeded";
        } catch (const ProjectFileError& e) {
            EXPECT_EQ(e.errorCase(), ProjectFileError::Case::damaged) << e.what();
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A refused file must be left byte for byte as it was, so the user still has it to recover
        // from.
        EXPECT_EQ(f.readAll(), bytes);
    }
}

// JSON has no notation for NaN or infinity. The save throws, because a file with such a number
// could not be read back.
TEST(ProjectFile, NonFiniteNumbersCannotBeSaved)
{
    MarkingDocument doc;
    doc.project.provisionalNorm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(doc.fileContents(), ProjectFileError);
    // Puts a valid number back, so the second exception can only come from the infinite zoom
    // factor, which reaches the file by way of the window placement.
    doc.project.provisionalNorm = 1.0;
    doc.windowPlacement()->remember(PDFWorkspaceView{PDFWorkspaceZoom::magnified(INFINITY), std::nullopt}, QStringLiteral("scan"));
    EXPECT_THROW(doc.fileContents(), ProjectFileError);
}

// The migration happens while reading: the project in memory already has version 2 before anything
// is saved.
TEST(ProjectFile, VersionOneIsMigratedAndWrittenAsTwo)
{
    auto doc = read(R"({"version":1,"students":[],"questions":[],"scans":[],"ocr":[]})");
    EXPECT_EQ(doc.project.version, 2);
    EXPECT_TRUE(doc.fileContents().startsWith(R"({"version":2,)"));
}

TEST(ProjectFile, WindowStateTravelsThroughThePlacement)
{
    MarkingDocument doc;
    doc.project = test::richProject();
    // Filling in the project's own fields is not enough, because a save overwrites them with the
    // state of the placement. So the placement gets the same values first.
    doc.windowPlacement()->setFrame(doc.project.windowFrame);
    doc.windowPlacement()->restore(doc.project.workspaceResume, doc.project.workspacePDFViews);
    const auto reread = read(doc.fileContents());
    EXPECT_EQ(reread.windowPlacement()->frame(), QRectF(10, 20, 1200, 800));
    EXPECT_EQ(reread.windowPlacement()->resume(), doc.project.workspaceResume);
    // The placement returns a plain map, while the project's field is optional and has to be
    // dereferenced for the comparison.
    EXPECT_EQ(reread.windowPlacement()->workspacePDFViews(), *doc.project.workspacePDFViews);

    // Saving copies the placement's state in; an empty view map writes no key.
    reread.windowPlacement()->setFrame(QRectF(1, 2, 3, 4));
    // Remembering a default view leaves no entry under this key, so the map is empty at the save
    // and its member is left out of the file.
    reread.windowPlacement()->remember(PDFWorkspaceView(), QStringLiteral("analysis.document"));
    const QByteArray saved = reread.fileContents();
    EXPECT_TRUE(saved.contains(R"("windowFrame":[[1,2],[3,4]])"));
    EXPECT_FALSE(saved.contains("workspacePDFViews"));
}

// In a project with a workbook, students named after a statistics row are dropped on reading,
// provided their record is empty. Spaces around the name do not matter, as " P-waarde " shows.
// When the project exports a generated workbook they all stay.
TEST(ProjectFile, StatisticsRowsFromTheWorkbookOnlyGoWhenEmpty)
{
    // The extra fields go to the second student alone and must start with a comma. "Gemiddelde"
    // stays empty and serves as the row that is dropped, "Anna de Vries" as the one that is kept.
    auto project = [](const QByteArray& extra, bool generated) {
        return QByteArray(R"({"version":2,"questions":[],"scans":[],"ocr":[],"workbook":"UEs=",)") +
               (generated ? R"("useGeneratedWorkbookForExport":true,)" : "") + R"("students":[)" +
               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964F1","name":"Gemiddelde",)" + studentCore + "}," +
               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964F2","name":" P-waarde ",)" + studentCore + extra + "}," +
               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964F3","name":"Anna de Vries",)" + studentCore + "}]}";
    };
    // Each case with extra fields adds a single trace of real work, so a failure shows which of
    // them is no longer taken into account.
    struct Case {
        const char* extra;
        bool generated;
        QStringList kept;
    } cases[] = {
        {"", false, {QStringLiteral("Anna de Vries")}},
        {R"(,"notAttempted":["1"])", false, {QStringLiteral(" P-waarde "), QStringLiteral("Anna de Vries")}},
        {R"(,"assignmentStatus":"exempt")", false, {QStringLiteral(" P-waarde "), QStringLiteral("Anna de Vries")}},
        {R"(,"generalComment":"Ziek")", false, {QStringLiteral(" P-waarde "), QStringLiteral("Anna de Vries")}},
        {"", true, {QStringLiteral("Gemiddelde"), QStringLiteral(" P-waarde "), QStringLiteral("Anna de Vries")}},
    };
    for (const auto& c : cases) {
        auto doc = read(project(c.extra, c.generated));
        QStringList names;
        for (const auto& s : doc.project.students)
            names << s.name;
        EXPECT_EQ(names, c.kept) << c.extra;
    }
    // Scores alone keep a student too.
    auto scored = read(project("", false).replace(R"("name":" P-waarde ","scores":{})", R"("name":" P-waarde ","scores":{"1":2})"));
    // The score saves " P-waarde " next to Anna, which makes two. "Gemiddelde" has no score and is
    // still dropped.
    EXPECT_EQ(scored.project.students.size(), 2);
}

// Follows one project through a save and a read on disk, then tries paths that cannot be opened as
// a project: a cut-off file, a folder, a name that does not exist and a pipe.
TEST(ProjectFile, SavesAtomicallyAndNeverOverwritesAnUnreadableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("klas.zervik"));
    MarkingDocument doc;
    doc.project = test::richProject();
    doc.writeToFile(path);
    const auto reread = MarkingDocument::fromFile(path);
    EXPECT_EQ(reread.project.students, doc.project.students);

    const QString broken = dir.filePath(QStringLiteral("kapot.zervik"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first 20 bytes stop in the middle of the object. The file is closed at the end of
        // this block, before the read.
        f.write(minimal.left(20));
    }
    EXPECT_THROW(MarkingDocument::fromFile(broken), ProjectFileError);
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), minimal.left(20));

    // A folder, nothing at all and a pipe: each refused with its own case, the first two by name.
    const QString pipe = dir.filePath(QStringLiteral("pijp.zervik"));
    // Opening a pipe for reading normally waits until someone writes to it, and here nobody does.
    // A read that did not turn the pipe away first would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString path;
        ProjectFileError::Case why;
        QString description;
    } refused[] = {
        {dir.path(), ProjectFileError::Case::folder,
         QStringLiteral("“%1” is een map, geen projectbestand.").arg(QFileInfo(dir.path()).fileName())},
        {dir.filePath(QStringLiteral("weg.zervik")), ProjectFileError::Case::missingFile,
         QStringLiteral("Het bestand “weg.zervik” bestaat niet (meer). Misschien is het verplaatst, hernoemd of verwijderd.")},
        {pipe, ProjectFileError::Case::corruptFile,
         QStringLiteral("Het bestand kan niet worden geopend omdat het geen geldig projectbestand is.")},
    };
    for (const auto& r : refused) {
        try {
            MarkingDocument::fromFile(r.path);
            // Records the failure without leaving the test, so the remaining paths are still
            // tried.
            ADD_FAILURE() << r.path.toStdString();
        } catch (const ProjectFileError& e) {
            EXPECT_EQ(e.errorCase(), r.why) << r.path.toStdString();
            EXPECT_EQ(e.description(), r.description);
        }
    }
}

// An error's text stays where what() put it for as long as the error lives: a second call neither
// frees nor moves it (the first pointer may still be in use, as in a log line).
TEST(ErrorTexts, WhatKeepsItsTextAsLongAsTheError)
{
    using Errors = std::vector<std::pair<const char*, std::shared_ptr<const std::exception>>>;
    // Holding the errors by their common base class lets one loop call what() on them all. The
    // shared pointers keep every error alive until the end of the test, which the comparison of
    // addresses depends on. A new error class that builds its text itself can be added here as a
    // pair of its name and an instance.
    const Errors errors{
        {"ProjectFileError", std::make_shared<ProjectFileError>(ProjectFileError::Case::damaged, QStringLiteral("students[0]"))},
        {"DocumentError", std::make_shared<DocumentError>(QStringLiteral("Het bestand kan niet worden gelezen."))},
        {"PDFSupportError", std::make_shared<PDFSupportError>(PDFSupportError::invalidScan(QStringLiteral("scan.pdf")))},
        {"CalculationError", std::make_shared<ResultsSummary::CalculationError>(ResultsSummary::CalculationError::invalidScore("2a"))},
        {"FramePlacementError", std::make_shared<FramePlacementError>(FramePlacementError::Case::projectChanged)},
        {"LibraryError", std::make_shared<ExamPaperLibrary::LibraryError>(ExamPaperLibrary::LibraryError::Case::invalidPDF)},
        {"OnlineMaintenanceNotice",
         std::make_shared<OnlineMaintenanceNotice>(OnlineMaintenanceScope::cloud, QDateTime::currentDateTimeUtc())},
        {"SomtodayTransferError", std::make_shared<SomtodayTransferError>(SomtodayTransferError::Case::notFinalized)},
        {"ProjectImportError", std::make_shared<ProjectImportError>(ProjectImportError::Case::notPDF)},
        {"ImportFileError", std::make_shared<ImportFileError>(ImportFileError::Case::unreadable, QStringLiteral("Permission denied"))},
        {"PreparationError",
         std::make_shared<CloudAssessmentPayload::PreparationError>(CloudAssessmentPayload::PreparationError::Case::emptyScope)},
        {"CloudAssessmentError", std::make_shared<CloudAssessmentError>(CloudAssessmentError::Case::insufficientQuota)},
        {"QwenModelDownload::Failure", std::make_shared<QwenModelDownload::Failure>(QwenModelDownload::Failure::Case::diskFull)},
        {"QwenQuestionReader::ReaderError",
         std::make_shared<QwenQuestionReader::ReaderError>(QwenQuestionReader::ReaderError::Case::helperMissing)},
    };
    for (const auto& [name, error] : errors) {
        SCOPED_TRACE(name);
        const char* first = error->what();
        // A copy made before the second call. If that call freed the text, the first pointer could
        // no longer be read for comparison.
        const std::string text = first;
        // In the GNU C++ library a string of up to 15 characters is kept inside the string object.
        // Such a text could be built again at the same address and hide the mistake, so only
        // longer texts prove something.
        ASSERT_GT(text.size(), 15u) << "a text longer than a string kept inside its object";
        const char* second = error->what();
        // Compared as plain addresses, so that a failure prints the two pointers and does not
        // follow them as text.
        EXPECT_EQ(static_cast<const void*>(first), static_cast<const void*>(second));
        // The same address is not enough, since the text there could have been overwritten; the
        // contents must match the copy as well.
        EXPECT_EQ(std::string(second), text);
    }
}

} // namespace project_file_test
