#pragma once
// Small builders for students, questions and correction marks in grading tests.
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QString>
#include <optional>

namespace zv::test {

// A glyph mark that adds a point; `order` is its tick creation order.
ErrorMark tick(const QString& question, std::optional<quint64> order = std::nullopt);
// A glyph mark that takes a point off (stored with the kind deduction).
ErrorMark cross(const QString& question);
// A glyph mark without a stored kind (counts as a deduction).
ErrorMark kindless(const QString& question);
// A comment without a glyph.
ErrorMark note(const QString& question, CorrectionMarkKind kind = CorrectionMarkKind::deduction);
// A follow-through note of `source`.
ErrorMark followThrough(const ErrorMark& source);

// A student with a fresh id and one scan page.
Student student(const QString& name);
Question question(const QString& number, qint64 maxPoints, std::optional<QString> category = std::nullopt);

} // namespace zv::test
