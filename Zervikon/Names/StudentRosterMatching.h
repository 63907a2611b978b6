#pragma once
// Matching handwritten name readings against the class roster: readings from recognised text
// lines, the ranking of roster entries against the readings of one scan set, and the decision of
// which student owns each set, set by set and, with a roster of unique entries, across all sets.
// Pure functions on values.
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace zv::StudentRosterMatching {

struct Entry {
    QUuid id;
    QString name; // as stored, not folded
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Where a reading was found; the order is a rank (header lowest).
enum class Source { header, alternative, field };
enum class Model { apple, qwen };

struct Reading {
    QString text;
    float confidence = 0;
    Source source = Source::header;
    std::optional<Model> model;
    friend bool operator==(const Reading&, const Reading&) = default;
};

// A roster entry supported by the readings of one set; higher scores are better.
struct Candidate {
    Entry entry;
    int score = 0;
    bool complete = false; // every name part matched
    bool exact = false;    // a reading equals the whole name, or two readers agree on it
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Readings of text lines: per line (boxes grouped by their vertical centres) each box's cleaned
// text, then the line's texts joined.
QList<Reading> readings(const QList<PDFTextBox>& boxes, Source source);
// Readings of a page's header around its name field: the field's lines, the lines beside or under
// a printed name label, and every header line; `expectedField` is where the name line is printed.
QList<Reading> fieldReadings(const PDFPageOCR& page, const std::optional<QRectF>& expectedField);
// The roster entries the readings support, best first, at most one per entry.
QList<Candidate> rank(const QList<Reading>& readings, const QList<Entry>& roster);

// --- The owner decision ---

struct Sheet {
    QList<PageRef> pages;
    QSet<QUuid> owners;           // students owning any of the pages
    QList<Candidate> candidates;  // ranked, best first; empty when not read
};

struct Decision {
    std::optional<QUuid> owner;
    QStringList proposals;
    friend bool operator==(const Decision&, const Decision&) = default;
};

// The owner the candidates prove on their own: a complete first candidate of at least 925 (exact)
// or 830 with a lead of 70 over the runner-up.
std::optional<QUuid> reliableOwner(const QList<Candidate>& candidates);
// One decision per sheet. With `uniqueRoster` (each of its entries owns at most one of these
// sheets) the open sheets are matched to the free entries by maximum weight, a pair standing only
// with a margin of 70.
QList<Decision> decide(const QList<Sheet>& sheets, const QSet<QUuid>& uniqueRoster);

// --- Steps of the above, for tests ---

// The cleaned text of a reading: after a name label, before another header field, trimmed.
QString cleaned(const QString& text);
// Optimal string alignment distance over user-perceived characters.
int distance(const QString& a, const QString& b);
// The summed word distances of two word lists of equal length, within per-word and total limits.
std::optional<int> completeDistance(const QStringList& nameWords, const QStringList& readWords);
struct Matching {
    QList<int> columns; // per row its column, or -1
    qint64 weight = 0;
};
// A maximum-weight matching of rows to columns (weights >= 0).
Matching optimum(const QList<QList<qint64>>& weights);
const QSet<QString>& particles();

} // namespace zv::StudentRosterMatching
