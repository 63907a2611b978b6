/*
 * Works out which pages belong to one sheet by letting candidate groups claim pages in a fixed
 * order: manual sets, pages set apart, then for each scan its booklet groups, its overprint sheets
 * and runs of continuation pages. The first claim on a page wins, so manual choices beat what a
 * scan suggests. The claims only number the pages; the sheets are then gathered by walking the
 * project's pages in order, which fixes the order of the sheets and of the pages within them.
 */
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/RecognitionNormalized.h"

#include <QHash>
#include <array>

namespace zv::BookletSupport {

namespace {

// Compared with the start of a normalised line, so a new heading must be in the form
// Recognition::normalized returns. The closing space keeps out longer words: "vervolg vraagstuk"
// does not match.
const std::array<QString, 6> continuationHeadings{
    QStringLiteral("vervolg vraag "),          QStringLiteral("vervolg opgave "),
    QStringLiteral("continued question "),     QStringLiteral("continued exercise "),
    QStringLiteral("continuation of question "), QStringLiteral("continuation of exercise "),
};

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Whether one of the first four non-empty lines of the text starts with a continuation heading.
bool hasContinuationHeading(const QString& text)
{
    int lines = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // The loop runs to i == n so that the end of the text closes the last line. Empty lines are
    // not counted, so CR LF, which is two breaks here, costs none of the four.
    for (qsizetype i = 0; i <= n && lines < 4; ++i) {
        if (i < n && !isLineBreak(text[i]))
            continue;
        if (i > start) {
            ++lines;
            const QString folded = Recognition::normalized(QStringView(text).mid(start, i - start));
            for (const QString& heading : continuationHeadings)
                if (folded.startsWith(heading))
                    return true;
        }
        start = i + 1;
    }
    return false;
}

QList<QList<PageRef>> computeSheets(const Project& project)
{
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> valid(all.cbegin(), all.cend());
    QHash<PageRef, int> sheetOf;
    sheetOf.reserve(all.size());
    int counter = 0;
    // Gives the candidate's unclaimed project pages the current number. The number goes up even
    // when nothing was claimed; the gaps do no harm, as the numbers serve only to tell sheets
    // apart.
    auto add = [&](const QList<PageRef>& candidate) {
        for (const PageRef& page : candidate)
            if (valid.contains(page) && !sheetOf.contains(page))
                sheetOf.insert(page, counter);
        ++counter;
    };

    if (project.manualLinkingSets)
        for (const QList<PageRef>& set : *project.manualLinkingSets)
            add(set);
    // A page set apart claims a number alone, before the scans can draw it into a group.
    if (project.ungroupedLinkingPages)
        for (const PageRef& page : *project.ungroupedLinkingPages)
            add({page});

    for (const ScanFile& scan : project.scans) {
        auto pagesOf = [&](const QList<qint64>& indices) {
            QList<PageRef> pages;
            for (qint64 i : indices)
                pages.append(PageRef{scan.id, i});
            return pages;
        };
        if (scan.bookletPageGroups)
            for (const QList<qint64>& group : *scan.bookletPageGroups)
                add(pagesOf(group));
        if (scan.overprintSheets)
            for (const OverprintSheet& s : *scan.overprintSheets) {
                QList<qint64> indices{s.front.rightPageIndex};
                if (s.back)
                    indices += {s.back->leftPageIndex, s.back->rightPageIndex};
                indices.append(s.front.leftPageIndex);
                add(pagesOf(indices));
            }

        // Runs of continuation pages.
        QList<PageRef> run;
        for (const PageRef& page : scan.pages()) {
            if (sheetOf.contains(page)) {
                add(run);
                run.clear();
                continue;
            }
            if (run.isEmpty()) {
                run.append(page);
                continue;
            }
            // Only the page right after the run's last one can continue it, and not when its exam
            // header holds a name. Pages 0, 1 and 2 with a continuation heading on page 1 alone
            // give the sheets {0, 1} and {2}.
            bool continues = false;
            if (page.pageIndex == run.last().pageIndex + 1) {
                const auto analysis = project.ocr.constFind(page);
                continues = analysis != project.ocr.constEnd() &&
                            !(analysis->examHeader && analysis->examHeader->name) &&
                            hasContinuationHeading(analysis->text);
            }
            if (continues) {
                run.append(page);
            } else {
                add(run);
                run = {page};
            }
        }
        add(run);
    }

    QList<QList<PageRef>> sheets;
    QHash<int, qsizetype> position;
    for (const PageRef& page : all) {
        const int number = sheetOf.value(page, -1);
        auto it = position.constFind(number);
        if (it == position.constEnd()) {
            position.insert(number, sheets.size());
            sheets.append({page});
        } else {
            sheets[*it].append(page);
        }
    }
    return sheets;
}

} // namespace

QList<QList<PageRef>> linkingSheets(const Project& project) { return computeSheets(project); }

QSet<PageRef> linkingSheet(const PageRef& page, const Project& project)
{
    return linkingSheet(page, linkingSheets(project));
}

QSet<PageRef> linkingSheet(const PageRef& page, const QList<QList<PageRef>>& sheets)
{
    for (const QList<PageRef>& sheet : sheets)
        if (sheet.contains(page))
            return QSet<PageRef>(sheet.cbegin(), sheet.cend());
    return {};
}

} // namespace zv::BookletSupport
