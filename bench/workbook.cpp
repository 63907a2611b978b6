// Times importing workbooks: a 35 x 40 class and a 5 MB sheet, through inspection (package
// reading, inference, trial import) and parsing, beside libzip extracting the same members;
// measures the import's peak memory in a fresh process; and times patching a class into a 5 MB
// sheet beside libzip rewriting the same two members unchanged.
#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/MappingInference.h"
#include "Zervikon/Spreadsheet/WorkbookExport.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"
#include "bench/Timing.h"
#include "tests/support/XlsxBuilder.h"

#include <QFile>
#include <QTemporaryFile>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace zv;

namespace {

// The layout is row 1 with question numbers, row 2 with maximum points and pupils from row 3,
// names in column A and scores from column B. Question q goes in column 2 + q, so 40 questions
// fill B to AO.
QByteArray classWorkbook(int students, int questions)
{
    test::XlsxSheet s(QStringLiteral("Toets"));
    s.set(QStringLiteral("A1"), QStringLiteral("Naam"));
    s.set(QStringLiteral("A2"), QStringLiteral("Max"));
    for (int q = 0; q < questions; ++q) {
        const QString column = ExcelSupport::columnName(2 + q);
        s.set(column + u'1', QString::number(q + 1));
        // The maxima cycle through 1 to 5 by question.
        s.set(column + u'2', QString::number(1 + q % 5));
    }
    for (int i = 0; i < students; ++i) {
        const QString row = QString::number(3 + i);
        // The letter repeats after 26 pupils, so the number of full rounds is added as a run of
        // "a" to keep names distinct: pupil 27 is "Leerling B van Dijka". At 5,900 pupils the last
        // run is 226 letters long.
        s.set(u'A' + row, QStringLiteral("Leerling %1 van Dijk").arg(QChar(u'A' + i % 26)) + QString(i / 26, u'a'));
        // The modulus is the question's own maximum, so a score stays below it: pupil 3 on
        // question 4 (maximum 5) gets 7 % 5 = 2, and a question with maximum 1 gets only zeros.
        for (int q = 0; q < questions; ++q)
            s.set(ExcelSupport::columnName(2 + q) + row, QString::number((i + q) % (1 + q % 5)));
    }
    return test::XlsxBuilder().add(s).build();
}

// 60 pupils and 40 questions at the top of a sheet of about 5 MB: the rest are rows of other
// data below the class.
QByteArray patchWorkbook()
{
    test::XlsxSheet s(QStringLiteral("Toets"));
    s.set(QStringLiteral("A1"), QStringLiteral("Naam"));
    s.set(QStringLiteral("A2"), QStringLiteral("Max"));
    for (int q = 0; q < 40; ++q) {
        s.set(ExcelSupport::columnName(2 + q) + u'1', QString::number(q + 1));
        s.set(ExcelSupport::columnName(2 + q) + u'2', QStringLiteral("5"));
    }
    // Only names are written for rows 3 to 62. The score cells B3:AO62 are absent from the sheet;
    // the scores exist only in the project that patchProject builds.
    for (int i = 0; i < 60; ++i)
        s.set(QStringLiteral("A%1").arg(3 + i), QStringLiteral("Leerling %1 van Dijk").arg(QChar(u'A' + i % 26)) + QString(i / 26, u'a'));
    // Rows 63 to 69 stay empty, which separates the class from the 5,830 rows of filler numbers,
    // each 0 to 96.
    for (int r = 70; r < 5900; ++r)
        for (int c = 1; c <= 40; ++c)
            s.set(ExcelSupport::columnName(c) + QString::number(r), QString::number((r * c) % 97));
    return test::XlsxBuilder().add(s).build();
}

// Mirrors patchWorkbook by hand: the question numbers, maximum of 5, names and cell ranges must
// agree with that sheet, so a change in one function needs the same change in the other.
Project patchProject(const QByteArray& workbook)
{
    Project p;
    for (int q = 0; q < 40; ++q) {
        Question question;
        question.number = QString::number(q + 1);
        question.maxPoints = 5;
        question.category = QString::fromLatin1(q % 4 == 0 ? "R" : q % 4 == 1 ? "T1" : q % 4 == 2 ? "T2" : "I");
        p.questions.append(question);
    }
    for (int i = 0; i < 60; ++i) {
        Student st = Student::create(QStringLiteral("Leerling %1 van Dijk").arg(QChar(u'A' + i % 26)) + QString(i / 26, u'a'));
        // Scores run from 0 to the maximum of 5: pupil 3 on question 4 gets 7 % 6 = 1. The key is
        // the same text as the question's number.
        for (int q = 0; q < 40; ++q)
            st.scores.insert(QString::number(q + 1), (i + q) % 6);
        st.pages = {PageRef{}};
        p.students.append(st);
    }
    p.workbook = workbook;
    // 60 name rows from row 3 end at row 62, and 40 columns from B end at AO; these ranges follow
    // the loop bounds above.
    p.workbookImportMapping = ExcelSupport::ImportMapping{QStringLiteral("rId1"), QStringLiteral("A3:A62"),
                                                          QStringLiteral("B1:AO1"), QStringLiteral("B2:AO2"), QString()};
    return p;
}

// A high-water mark for the whole life of the process, in kilobytes on Linux; it does not fall
// when memory is freed, so two imports in one process could not be told apart.
long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The second field of statm is the resident size in pages, scaled by the page size: with
// 4,096-byte pages, 25,000 pages give 100,000 KB. Returns 0 when the file cannot be opened or
// parsed.
long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The import of one workbook file in a fresh process of this program, so that no memory of
// building the workbook counts: how far the peak rose above the resident size before the import.
int importOnly(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    // Taken after the file is read, so the package's own bytes belong to the starting size and not
    // to the growth.
    const long before = residentKilobytes();
    const auto w = ExcelSupport::inspectImport(data, QStringLiteral("klas.xlsx"));
    const auto result = w.parse(w.suggestion->mapping);
    // importPeak parses this line: the growth in kilobytes, then the pupil count. Anything printed
    // before it would break that reading.
    std::printf("%ld %lld\n", peakKilobytes() - before, qlonglong(result.students.size()));
    return 0;
}

// The defaults stand for a measurement that did not come out.
struct ImportPeak {
    long grownKilobytes = -1;
    long students = 0;
};

ImportPeak importPeak(const QByteArray& workbook)
{
    QTemporaryFile file;
    // A non-empty WORKBOOK_BENCH_KEEP leaves the workbook on disk after the run.
    file.setAutoRemove(qEnvironmentVariableIsEmpty("WORKBOOK_BENCH_KEEP"));
    // The child opens the file by name, so the bytes must have left this process's buffer before
    // it starts.
    if (!file.open() || file.write(workbook) != workbook.size() || !file.flush())
        return {};
    // The path names this process by its number because popen runs a shell, in which
    // /proc/self/exe would be the shell itself.
    const QString command = QStringLiteral("/proc/%1/exe --import-only %2").arg(getpid()).arg(file.fileName());
    FILE* child = popen(command.toLocal8Bit().constData(), "r");
    if (!child)
        return {};
    ImportPeak peak;
    // A partial match may already have filled the first field, so both are reset together.
    if (std::fscanf(child, "%ld %ld", &peak.grownKilobytes, &peak.students) != 2)
        peak = {};
    // Waits for the child to end, before the temporary file goes out of scope.
    pclose(child);
    return peak;
}

// Each run opens the package anew and discards what it extracts, so the time is that of unpacking
// alone, without any XML parsing.
double extractBaseline(const QByteArray& data, int runs)
{
    return bench::median(runs, [&](int) {
        zip::ZipReader zip(data);
        for (const char* m : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
            zip.read(QString::fromLatin1(m), ExcelSupport::maximumPartBytes);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // The child started by importPeak enters here, before any workbook is built in its memory.
    if (argc == 3 && std::strcmp(argv[1], "--import-only") == 0)
        return importOnly(argv[2]);
    const QByteArray small = classWorkbook(35, 40);
    // About 5 MB of sheet XML, just under the cell limit.
    const QByteArray large = classWorkbook(5900, 40);
    // The uncompressed size of the sheet, the denominator of the memory ratio for this workbook.
    const qint64 largeSheetBytes = zip::ZipReader(large).read(QStringLiteral("xl/worksheets/sheet1.xml"), ExcelSupport::maximumPartBytes).size();

    const double smallImport = bench::median(21, [&](int) {
        const auto w = ExcelSupport::inspectImport(small, QStringLiteral("klas.xlsx"));
        w.parse(w.suggestion->mapping);
    });
    const double smallBaseline = extractBaseline(small, 21);

    const double largeImport = bench::median(3, [&](int) {
        const auto w = ExcelSupport::inspectImport(large, QStringLiteral("klas.xlsx"));
        w.parse(w.suggestion->mapping);
    });
    const double largeBaseline = extractBaseline(large, 3);
    // Read once outside the timed part, so that the next figure covers inference alone.
    const auto sheets = ExcelSupport::readWorksheets(large).sheets;
    const double inference = bench::median(3, [&](int) { ExcelSupport::inferMapping(sheets.first()); });

    const QByteArray patched = patchWorkbook();
    // Memory, each import in a fresh process: the class at the top of a 5 MB sheet, and a sheet
    // whose 5,900 rows are all pupils (its 236,000 scores are the imported project data).
    const ImportPeak classPeak = importPeak(patched);
    const ImportPeak allPupilsPeak = importPeak(large);
    const Project patchedProject = patchProject(patched);
    const qint64 patchedSheetBytes =
        zip::ZipReader(patched).read(QStringLiteral("xl/worksheets/sheet1.xml"), ExcelSupport::maximumPartBytes).size();
    const double patching = bench::median(5, [&](int) { ExcelSupport::exportWorkbook(patchedProject); });
    // Reads both members and puts the same bytes back, which leaves the unpacking and packing
    // without the work of changing cells.
    const double rewriteBaseline = bench::median(5, [&](int) {
        const zip::ZipReader zip(patched);
        zip::replaceMembers(patched, {{QStringLiteral("xl/worksheets/sheet1.xml"),
                                       zip.read(QStringLiteral("xl/worksheets/sheet1.xml"), ExcelSupport::maximumPartBytes)},
                                      {QStringLiteral("xl/workbook.xml"),
                                       zip.read(QStringLiteral("xl/workbook.xml"), ExcelSupport::maximumPartBytes)}});
    });

    std::printf("%-44s %12s %12s\n", "case", "ms", "libzip ms");
    std::printf("%-44s %12.1f %12.1f\n", "import 35 x 40 class (inspect + parse)", smallImport, smallBaseline);
    std::printf("%-44s %12.1f %12.1f\n", "import 5 MB sheet (inspect + parse)", largeImport, largeBaseline);
    std::printf("%-44s %12.1f %12s\n", "inference of the 5 MB sheet", inference, "-");
    std::printf("sheet XML %.1f MB, package %.2f MB\n", largeSheetBytes / 1e6, large.size() / 1e6);
    // Kilobytes are turned into bytes to match the sheet size: 10,000 KB over a sheet of 5,000,000
    // bytes is 2.05. The peaks below are printed in units of 1,024 x 1,024 bytes but the sheet
    // sizes in millions, so the ratio does not follow exactly from the printed figures.
    const double classRatio = classPeak.grownKilobytes * 1024.0 / double(patchedSheetBytes);
    std::printf("import peak, class of %ld on a 5 MB sheet: %.1f MB (%.2f x the sheet XML)\n", classPeak.students,
                classPeak.grownKilobytes / 1024.0, classRatio);
    std::printf("import peak, %ld pupils x 40 scores: %.1f MB (%.2f x the sheet XML)\n", allPupilsPeak.students,
                allPupilsPeak.grownKilobytes / 1024.0, allPupilsPeak.grownKilobytes * 1024.0 / double(largeSheetBytes));
    std::printf("%-44s %12.1f %12.1f\n", "patch 40 x 60 into a 5 MB sheet", patching, rewriteBaseline);
    std::printf("patched sheet XML %.1f MB\n", patchedSheetBytes / 1e6);
    // The limits are printed beside the results and not enforced here: the exit code is 0 whatever
    // the figures are.
    std::printf("target import_class_ms: %.1f <= 2000 ms\n", smallImport);
    std::printf("target import_5mb_sheet_ms: %.1f <= 2000 ms\n", largeImport);
    std::printf("target inference_5mb_sheet_ms: %.1f <= 200 ms\n", inference);
    std::printf("target import_5mb_memory_ratio: %.2f <= 3 x\n", classRatio);
    std::printf("target patch_5mb_sheet_ms: %.1f <= 1000 ms\n", patching);
    return 0;
}
