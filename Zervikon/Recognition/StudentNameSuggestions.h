#pragma once
// Roster names the system model proposes for one scan set, from the name evidence in the set's
// recognised text and the cut-outs of its name field. Nothing is stored here.
#include "Zervikon/PDF/PDFSupport.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <stop_token>

namespace zv::Recognition {

// At most three entries of `names`, spelled as given, most likely first; empty when the evidence
// allows no suggestion or the system model is not available. Throws only CancellationError.
QStringList suggestStudentNames(const QList<PDFPageOCR>& pages, const QStringList& names,
                                const QList<QImage>& headers, std::stop_token stop = {});

// Steps of the above, for tests.
struct NameEvidence {
    QString text;      // folded words of letters
    bool isNameField = false;
    friend bool operator==(const NameEvidence&, const NameEvidence&) = default;
};
QList<NameEvidence> nameEvidence(const QList<PDFPageOCR>& pages, std::stop_token stop = {});
int nameEvidenceRank(const QString& foldedName, const NameEvidence& evidence);
QString nameSuggestionInstructions();
// The roster entries a reply names ("NAMES=2,1"), from the numbered prompt roster; empty on any
// other reply.
QStringList parsedNameSuggestion(const QString& reply, const QStringList& promptRoster, bool* wellFormed = nullptr);

} // namespace zv::Recognition
