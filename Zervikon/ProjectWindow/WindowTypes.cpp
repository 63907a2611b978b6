/*
 * Builds the Dutch texts for removal questions and the progress track, and avoids repeated PDF
 * work through two caches. Both caches test validity with sameBytes, which is cheap while a
 * document's bytes stay shared between copies. The page-count cache searches by content, whereas
 * the sheet cache looks up a scan's id and then checks that the stored inputs still match.
 * progressTrack combines the toolbar step's counts, label and completion moment into one value.
 */
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include "Platform/Pdf/PdfInfo.h"

namespace zv {

QString inputKindDocumentSymbol(InputKind kind)
{
    return kind == InputKind::workbook ? QStringLiteral("tablecells") : QStringLiteral("doc.text");
}

QString BookletToRemove::title() const
{
    // The set number appears for exactly one set; an empty list takes the plural text with 0.
    if (sets.size() == 1)
        return QStringLiteral("Set %1 verwijderen?").arg(number);
    return QStringLiteral("%1 sets verwijderen?").arg(sets.size());
}

QString FileToRemove::question() const
{
    if (file.removalCase() == ImportedFileRemoval::Case::studentWork)
        return QStringLiteral("Al het leerlingwerk verwijderen?");
    return QStringLiteral("Verwijder %1?").arg(title);
}

QString PageToRemove::title() const
{
    // A scan's number is already 1-based, while a reference row's index counts from 0, so index 0
    // reads as page 1.
    const qint64 number = std::holds_alternative<Scan>(page) ? std::get<Scan>(page).number
                                                              : std::get<ReferencePageRow>(page).index + 1;
    return QStringLiteral("Pagina %1 verwijderen?").arg(number);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    return a.constData() == b.constData() || a == b;
}

bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Two absent values are equal, but absent and present-but-empty differ.
    return !a || sameBytes(*a, *b);
}

bool operator==(const ReferenceRequest& a, const ReferenceRequest& b)
{
    return a.questions == b.questions && sameBytes(a.data, b.data);
}

qint64 ReferencePageCounts::pageCount(const std::optional<QByteArray>& data)
{
    if (!data)
        return 0;
    // A hit leaves the order alone, so eviction goes by insertion: after A, B and a hit on A,
    // adding C drops A.
    for (const auto& [bytes, pages] : entries_)
        if (sameBytes(bytes, *data))
            return pages;
    ++opened_;
    // A negative count becomes 0, and that 0 is stored too, so an unreadable document is not
    // reopened while its entry lasts.
    const qint64 pages = std::max(0, pdf::pageCount(*data));
    if (entries_.size() >= 2)
        entries_.removeFirst();
    entries_.append({*data, pages});
    return pages;
}

bool OverprintSheetCache::Entry::fits(const ScanFile& scan) const
{
    return sameBytes(data, scan.data()) && groups == scan.bookletPageGroups && imposition == scan.overprintSheets &&
           removed == scan.removedPageIndices;
}

QList<OverprintSheet> OverprintSheetCache::sheets(const ScanFile& scan,
                                                  const std::function<QList<OverprintSheet>(const ScanFile&)>& compute)
{
    const auto it = entries_.constFind(scan.id);
    if (it != entries_.cend() && it->fits(scan))
        return it->sheets;
    // The inputs are kept beside the result so that fits can detect a later change; inserting
    // under the same id replaces a stale entry.
    Entry entry{scan.data(), scan.bookletPageGroups, scan.overprintSheets, scan.removedPageIndices, compute(scan)};
    // Taken before the move below, which leaves the entry's contents unspecified.
    const QList<OverprintSheet> result = entry.sheets;
    entries_.insert(scan.id, std::move(entry));
    return result;
}

void OverprintSheetCache::retainScans(const QSet<QUuid>& scanIDs)
{
    // An empty set clears the whole cache.
    entries_.removeIf([&](const auto& it) { return !scanIDs.contains(it.key()); });
}

QString progressTrackLabel(WorkStep step, bool separateAnalysisProgress)
{
    switch (step) {
    case WorkStep::assignment: return QStringLiteral("Totale toewijzingsvoortgang");
    case WorkStep::linking: return QStringLiteral("Totale koppelvoortgang");
    case WorkStep::marking: return QStringLiteral("Totale zervikvoortgang");
    case WorkStep::analysis:
        return separateAnalysisProgress ? QStringLiteral("Totale opmerkingenvoortgang")
                                        : QStringLiteral("Totale zervikvoortgang");
    case WorkStep::discussion: return QStringLiteral("Totale bespreekvoortgang");
    }
    return {};
}

ProgressTrackShown progressTrack(WorkStep toolbarStep, WorkStep contentStep, ProgressCounts contentCounts,
                                 bool separateAnalysisProgress, const std::optional<WorkspaceCompletionEvent>& completion,
                                 const std::function<ProgressCounts(WorkStep)>& pendingCounts)
{
    ProgressTrackShown shown;
    shown.step = toolbarStep;
    // pendingCounts runs only while the steps differ, and must then hold a callable.
    shown.counts = toolbarStep == contentStep ? contentCounts : pendingCounts(toolbarStep);
    shown.label = progressTrackLabel(toolbarStep, separateAnalysisProgress);
    // A completion of another step is left out, so the track shows no moment for it.
    if (completion && completion->step == toolbarStep)
        shown.completion = completion->started;
    return shown;
}

} // namespace zv
