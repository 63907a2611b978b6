/*
 * Orders names by a key word, the first or last word of the name, and falls back on the whole name
 * when key words are equal. Both comparisons go through one collator per thread. precedes()
 * applies this rule to two names and ordered() to a whole list, each with its own code, so a
 * change to the rule has to be made in both.
 */
#include "Zervikon/Model/StudentSort.h"

#include "Zervikon/Model/Student.h"

#include <QCollator>
#include <QLocale>
#include <QStringView>
#include <algorithm>

namespace zv::StudentSorting {

namespace {

const QCollator& nameCollator()
{
    // Building a collator is costly; one per thread is reused.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Dutch, QLocale::Netherlands));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode compares runs of digits as numbers, which puts "Leerling 2" before
        // "Leerling 10".
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// The views point into name and are valid only while that string lives unchanged; keyWord() copies
// the chosen word before returning it.
QList<QStringView> words(const QString& name)
{
    QList<QStringView> out;
    qsizetype start = -1;
    // Runs one step past the last character, so that a word at the very end is closed as well: in
    // "Jan de Vries" (12 characters) the step i = 12 adds "Vries". Repeated spaces add no empty
    // words.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool space = i == name.size() || name.at(i).isSpace();
        if (space && start >= 0) {
            out.append(QStringView(name).mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

} // namespace

int compareNames(const QString& a, const QString& b)
{
    const int c = nameCollator().compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The surname key is the last word alone, so "Jan de Vries" is filed under "Vries". A name of one
// word has the same key in both orders.
QString keyWord(const QString& name, StudentSort sort)
{
    const QList<QStringView> w = words(name);
    if (w.isEmpty())
        return {};
    return (sort == StudentSort::givenName ? w.first() : w.last()).toString();
}

// There is no workbook case here: that value takes the last word, as surname does.
bool precedes(StudentSort sort, const QString& a, const QString& b)
{
    const int byKey = compareNames(keyWord(a, sort), keyWord(b, sort));
    if (byKey != 0)
        return byKey < 0;
    return compareNames(a, b) < 0;
}

QList<std::pair<QString, StudentSort>> options(const QString& originalTitle)
{
    return {{originalTitle, StudentSort::workbook},
            {QStringLiteral("Voornaam"), StudentSort::givenName},
            {QStringLiteral("Achternaam"), StudentSort::surname}};
}

QList<Student> ordered(const QList<Student>& students, StudentSort sort)
{
    if (sort == StudentSort::workbook)
        return students;
    // Key words are taken once per student, not once per comparison.
    struct Keyed {
        QString key;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(students.size());
    for (qsizetype i = 0; i < students.size(); ++i)
        keyed.append({keyWord(students[i].name, sort), i});
    // Sorts small key and index pairs instead of whole records. Students with equal names keep
    // their project order because the sort is stable.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
        const int byKey = compareNames(x.key, y.key);
        if (byKey != 0)
            return byKey < 0;
        return compareNames(students[x.index].name, students[y.index].name) < 0;
    });
    QList<Student> out;
    out.reserve(students.size());
    for (const Keyed& k : keyed)
        out.append(students[k.index]);
    return out;
}

} // namespace zv::StudentSorting
