#pragma once
// The pages on which a question's text in an exercise or solution PDF runs on: from each question's
// first place, the region at the top of the following page that continues it (by a repeated
// heading or by running text), page after page, from the text layer and the page's ink.
//
// Synchronous and free of shared state: run it on a worker thread, never on the UI thread.
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include "Platform/Json/FunctionRef.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <stop_token>

namespace zv::ReferenceContinuations {

// For each question found, keyed by `Question.number` as written: its first place (the given
// primary location, or the region under its first heading) followed by one place per page on
// which it continues. Without primary locations they are found first (Recognition::
// referenceLocations). Empty without questions, for data that does not open as a PDF, and when
// `cancelled` answers true while the primary locations are found.
QMap<QString, QList<ReferenceLocation>> locations(const QByteArray& data, const QList<Question>& questions,
                                                  const std::optional<QMap<QString, ReferenceLocation>>& primary,
                                                  FunctionRef<bool()> cancelled);
QMap<QString, QList<ReferenceLocation>> locations(const QByteArray& data, const QList<Question>& questions,
                                                  const std::optional<QMap<QString, ReferenceLocation>>& primary = {},
                                                  std::stop_token stop = {});

} // namespace zv::ReferenceContinuations
