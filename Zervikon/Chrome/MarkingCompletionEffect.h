#pragma once
// The completion lines of the work steps, which the loading screen of a step transition shows.
#include <QString>
#include <QtGlobal>

namespace zv::MarkingCompletionEffect {

enum class Kind { grading, linking, assignment, analysis, discussion };

// One line of the kind's list: the seed's bits read as an unsigned number, modulo the list length.
QString subtitle(Kind kind, qint64 seed);

} // namespace zv::MarkingCompletionEffect
