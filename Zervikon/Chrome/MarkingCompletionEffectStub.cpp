// Stand-in until the completion effect is built: a short list per kind.
#include "Zervikon/Chrome/MarkingCompletionEffect.h"

#include <QStringList>

namespace zv::MarkingCompletionEffect {

namespace {
// Builds the list afresh on each call. Every kind must yield at least one entry, since subtitle()
// divides by the size.
QStringList lines(Kind kind)
{
    switch (kind) {
    case Kind::grading:
        return {QStringLiteral("Lekker bezig! Tijd voor een traktatie. Je hebt het verdiend."),
                QStringLiteral("De laatste streep staat. Tijd om zelf een punt te zetten.")};
    case Kind::linking:
        return {QStringLiteral("Volgende halte? Zervikon."), QStringLiteral("De stapel heeft nu een plattegrond.")};
    case Kind::assignment:
        return {QStringLiteral("De stapel heeft nu een klassenlijst."),
                QStringLiteral("Niemand heet hier nog ‘Niet gekoppeld’.")};
    case Kind::analysis:
        return {QStringLiteral("De opmerkingen zijn rond. Jij mag nu een rondje lopen."),
                QStringLiteral("De laatste komma mag met pensioen.")};
    case Kind::discussion:
        return {QStringLiteral("Alle vragen langs geweest, nu mogen de antwoorden even rusten"),
                QStringLiteral("De tussenstappen hebben hun moment gehad")};
    }
    // Reached only by a value outside the enumerators. One empty entry keeps the size at 1, so the
    // modulo and at() in subtitle() still work.
    return {QString()};
}
} // namespace

QString subtitle(Kind kind, qint64 seed)
{
    const QStringList list = lines(kind);
    // With two lines, seed 7 gives index 1. Seed -1 becomes 18446744073709551615, also index 1,
    // where a signed remainder would give -1 and fail in at().
    return list.at(qsizetype(quint64(seed) % quint64(list.size())));
}

} // namespace zv::MarkingCompletionEffect
