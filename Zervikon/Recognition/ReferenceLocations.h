#pragma once
// Where each question sits in an exercise or solution PDF: its heading ("Opgave 3", "3.", "2p
// Opgave 4a", or a bare part letter under a question heading), read from the page's text layer or
// recognised on pages without one, with a region that runs down to the next heading or the page
// footer, tightened to the ink printed there.
//
// Synchronous and free of shared state: run it on a worker thread, never on the UI thread.
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include "Platform/Json/FunctionRef.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <stop_token>

namespace zv::Recognition {

// The place of every question that can be placed, keyed by `Question.number` as stored; empty for
// data that does not open as a PDF and when `cancelled` answers true (asked before each page).
QMap<QString, ReferenceLocation> referenceLocations(const QByteArray& data, const QList<Question>& questions,
                                                    FunctionRef<bool()> cancelled);
QMap<QString, ReferenceLocation> referenceLocations(const QByteArray& data, const QList<Question>& questions,
                                                    std::stop_token stop = {});

} // namespace zv::Recognition
