#pragma once
// Exercise and solution PDFs for the reference searches: lines of Helvetica text placed at exact
// page positions (a real text layer), and a text PDF turned into a scan without one.
#include "Zervikon/Model/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zv::test {

// One line of text: its left edge and baseline in unit page coordinates (origin top-left).
struct ReferenceLine {
    QString text; // Latin-1
    double x = 0.1;
    double baseline = 0.1;
    double size = 11;
};

// A4 pages, each with its lines.
QByteArray referencePdf(const QList<QList<ReferenceLine>>& pages);

// Every page of `pdf` rendered at `dpi` as a grey JPEG page, no text layer; all pages take the size
// of its last page (the reference PDFs here have pages of one size).
QByteArray rasterisedPdf(const QByteArray& pdf, int dpi = 200);

// One question per number, each with a new id.
QList<Question> numberedQuestions(const QStringList& numbers);

} // namespace zv::test
