#pragma once
// The personal-data screen of cloud preparation: could a text on a crop identify a pupil? Fixed
// patterns (labelled identity, phone and address fields, e-mail addresses) and the project's own
// identifying words (its pupils' names and name parts, its scan files, class and workbook names),
// compared in the one text fold. Built once per preparation.
#include "Zervikon/Model/PDFTextBox.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zv {
struct Project;
}

namespace zv::CloudAssessmentPayload {

class PersonalDataScreen {
public:
    explicit PersonalDataScreen(const Project& project);

    // Whether the text may hold personal data.
    bool isSensitive(const QString& text) const;
    // Whether any box's text is sensitive (tried in order; the first hit ends the search).
    bool containsPersonalData(const QList<PDFTextBox>& boxes) const;
    // Whether the text holds one of the pupils' full names as whole words.
    bool hasFullName(const QString& text) const;

    const QSet<QString>& fullNames() const { return fullNames_; }
    const QSet<QString>& nameParts() const { return nameParts_; }
    const QSet<QString>& identifyingPhrases() const { return identifyingPhrases_; }

private:
    bool paddedHasFullName(const QString& padded) const;

    QSet<QString> fullNames_;
    QSet<QString> nameParts_;
    QSet<QString> identifyingPhrases_;
};

} // namespace zv::CloudAssessmentPayload
