#pragma once
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringView>

namespace zv::ExcelSupport {

// Header and name texts are at most this long; a longer cell is neither.
inline constexpr qsizetype maximumHeadingLength = 256;

// The normalised form of a header text: trimmed, folded, words joined with single blanks. Of a
// text longer than the limit only the start is folded, and the heading ends in a word that no
// word list holds.
QString heading(QStringView text);
// Whether a row name denotes a statistics row (averages, deviations, p-values ...), never a student.
bool isStatisticsRowName(QStringView name);
// The same test on a text already in heading form.
bool isStatisticsHeading(const QString& heading);

// Header words, in heading form.
const QSet<QString>& nameHeaders();
const QSet<QString>& firstNameHeaders();
const QSet<QString>& surnameHeaders();
const QSet<QString>& nameParticleHeaders();
const QSet<QString>& questionHeaders();
const QSet<QString>& maximumHeaders();
const QSet<QString>& footerHeadings();

// A question label: an optional word (opgave, vraag, question, item) or q/v, digits, at most one
// letter and an optional full stop. Captures the digits and the letter.
const QRegularExpression& questionLabelPattern();

// Whether a cell text looks like a person's full name: two or more words of letters and name
// punctuation, not a header, footer or statistics word.
bool isLikelyName(QStringView text);
// A question label that starts with a word or letter ("Vraag 3", "q2a").
bool isExplicitQuestionLabel(QStringView text);

} // namespace zv::ExcelSupport
