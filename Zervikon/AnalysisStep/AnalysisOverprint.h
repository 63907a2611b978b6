#pragma once
// The overprint mode: the scan files that can be overprinted and their printable sides, the list's
// order and search, the selected and visible side, the heading and the late-report guard.
#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

struct AnalysisOverprintSource {
    QUuid id;
    QString name;
    qint64 pageCount = 0;
    QList<AnalysisOverprintPage> pages() const;
    friend bool operator==(const AnalysisOverprintSource&, const AnalysisOverprintSource&) = default;
};

struct AnalysisOverprintSection {
    QUuid id;
    QString name;
    QList<AnalysisOverprintPage> pages; // never empty
    friend bool operator==(const AnalysisOverprintSection&, const AnalysisOverprintSection&) = default;
};

// One heading line: its identity and title, and where its row lies in the sidebar.
struct AnalysisHeadingValue {
    std::optional<QString> id;
    QString title;
    std::optional<std::pair<qint64, qint64>> position; // (section, row)
    friend bool operator==(const AnalysisHeadingValue&, const AnalysisHeadingValue&) = default;
};

namespace AnalysisOverprint {

// "Pagina <n>", n counted from 1.
QString pageLabel(qint64 pageIndex);
// Sort menu titles: "Importvolgorde", "Bestandsnaam A–Z", "Bestandsnaam Z–A".
QString sortTitle(AnalysisOverprintSort sort);

// Each file with sheets, its side count: one per sheet plus one per back side.
QList<AnalysisOverprintSource> sources(const Project& project, OverprintSheetCache& cache);
// The files in the sort's order, each with the sides that pass the search; files without one left out.
QList<AnalysisOverprintSection> sections(AnalysisOverprintSort sort, const QList<AnalysisOverprintSource>& sources,
                                         const QString& search);
// The listed sides in list order.
QList<AnalysisOverprintPage> flattened(const QList<AnalysisOverprintSection>& sections);
// Every side of every source, in source order.
QList<AnalysisOverprintPage> allPages(const QList<AnalysisOverprintSource>& sources);

struct Selection {
    std::optional<AnalysisOverprintPage> selected;
    std::optional<AnalysisOverprintPage> visible;
};
Selection selection(const WindowState& state, const QList<AnalysisOverprintPage>& all);

// Choosing a side in the list or with the keys: select it, clear the visible side, renew the token.
void choose(WindowState& state, const AnalysisOverprintPage& page);
// An arrow key over the sidebar's order (the sections under the sort and search, flattened), from
// the visible side, else the selected one; from an unlisted side forward goes to the first listed
// side and back to the last. Used whenever a side is listed, also at either end (no target then).
struct Step {
    bool used = false;
    std::optional<AnalysisOverprintPage> target;
};
Step step(const WindowState& state, const QList<AnalysisOverprintSource>& sources, bool forward);

// The preview's report that it shows side `index`, captured with the token, list and selected
// side of the pane that built it; true when it changed the visible side.
bool reportVisibleSide(WindowState& state, const QUuid& capturedToken, const QList<AnalysisOverprintPage>& capturedAll,
                       const AnalysisOverprintPage& capturedSelected, qint64 index);

struct Heading {
    AnalysisHeadingValue file;
    std::optional<AnalysisHeadingValue> page;
};
Heading heading(const WindowState& state, const QList<AnalysisOverprintSource>& sources);

} // namespace AnalysisOverprint
} // namespace zv
