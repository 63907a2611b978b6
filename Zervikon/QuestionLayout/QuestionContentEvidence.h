#pragma once
// Content that ties a student's text to one question: formulas and quantities with units that
// occur in the reference texts of exactly one question, weighted by how telling they are. A built
// value is immutable and may be read from any thread.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace zv {

class QuestionContentEvidence {
public:
    struct Signature {
        QString question;
        int weight = 0; // 1, 2 or 4
        friend bool operator==(const Signature&, const Signature&) = default;
    };

    // From the reference texts of each question, keyed by question label.
    explicit QuestionContentEvidence(const QMap<QString, QList<QString>>& referenceTexts);

    // The question the texts clearly support: its distinct signatures outweigh every other
    // question's by at least 3 and weigh at least 4; none otherwise.
    std::optional<QString> supportedQuestion(const QList<QString>& texts) const;

    // The signatures of one text and their weights: formulas and quantities, lower case, without
    // white space, decimal commas as points ("2x+4=10", "12.5kg").
    static QHash<QString, int> signatures(const QString& text);

    const QHash<QString, Signature>& unique() const { return unique_; }

private:
    QHash<QString, Signature> unique_;
};

} // namespace zv
