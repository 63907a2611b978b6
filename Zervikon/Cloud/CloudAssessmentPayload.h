#pragma once
// One request to the cloud assessment service: the wire request, what preparation is asked to
// send, and the local bookkeeping of a privacy-screened request (never sent). The wire form is the
// canonical JSON of CanonicalJsonWriter; the teacher's approval is bound to its digest.
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/Model/CloudFrameProposal.h"
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/Records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace zv::CloudAssessmentPayload {

enum class Kind { linkQuestions, gradeQuestion, reviewQuestion };
enum class Role { work, exam, solution };

QString rawValue(Kind kind);
QString rawValue(Role role);
std::optional<Kind> kindFromRaw(const QString& raw);
std::optional<Role> roleFromRaw(const QString& raw);

// One question the reply may speak of: the trimmed, lowercased label and its maximum points.
struct ExpectedQuestion {
    QString number;
    qint64 maxPoints = 0;
    friend bool operator==(const ExpectedQuestion&, const ExpectedQuestion&) = default;
};

// One picture sent: a PNG file with its pixel size.
struct Image {
    QUuid id;
    Role role = Role::work;
    QString mimeType = QStringLiteral("image/png");
    QByteArray data;
    qint64 width = 0;
    qint64 height = 0;
    // The same on student-work images that belong together.
    std::optional<QUuid> groupID;
    friend bool operator==(const Image&, const Image&) = default;
};

// The marker of a request whose privacy review the teacher confirmed.
struct PrivacyReview {
    qint64 version = 1;
    friend bool operator==(const PrivacyReview&, const PrivacyReview&) = default;
};

// The teacher's own result of the answer a review request is about.
struct PriorCorrection {
    std::optional<qint64> score;
    bool notAttempted = false;
    friend bool operator==(const PriorCorrection&, const PriorCorrection&) = default;
};

// The JSON body of the POST to "assessment".
struct Request {
    qint64 schemaVersion = 1;
    QUuid requestID;
    Kind kind = Kind::linkQuestions;
    QList<ExpectedQuestion> questions;
    QList<Image> pages;
    std::optional<PrivacyReview> privacyReview;
    std::optional<PriorCorrection> priorCorrection;
    std::optional<bool> additive;
    friend bool operator==(const Request&, const Request&) = default;

    // The canonical wire form; fails with json::EncodeError.
    QByteArray canonicalJSON() const;
    // Reads the wire form (unknown keys ignored, optional keys absent or null); fails with
    // json::DecodeError.
    static Request decode(const QByteArray& json);
};

using Source = LocalImageLocation::Source;

// One answer to grade or review.
struct GradeTarget {
    QUuid studentID;
    QString questionNumber;
    GradingMethod defaultGradingMethod = GradingMethod::deductive;
    // A method chosen for this run; when set it decides `additive`.
    std::optional<GradingMethod> chosenMethod;
    friend bool operator==(const GradeTarget&, const GradeTarget&) = default;
};

// What preparation is asked to send (never sent itself).
namespace ScopeCase {
struct Linking {
    // None: every scan page of the project.
    std::optional<QSet<PageRef>> selectedPages;
    friend bool operator==(const Linking&, const Linking&) = default;
};
struct RecognitionSources {
    QSet<Source> sources;
    friend bool operator==(const RecognitionSources&, const RecognitionSources&) = default;
};
struct Grading {
    GradeTarget target;
    friend bool operator==(const Grading&, const Grading&) = default;
};
struct Reviewing {
    GradeTarget target;
    friend bool operator==(const Reviewing&, const Reviewing&) = default;
};
} // namespace ScopeCase
using Scope = std::variant<ScopeCase::Linking, ScopeCase::RecognitionSources, ScopeCase::Grading, ScopeCase::Reviewing>;

// The canonical bytes of a request and their approval digest, written once for a payload that
// does not change afterwards.
class CanonicalPayload {
public:
    struct Form {
        Request payload;
        QByteArray bytes;
        QString digest;
    };
    // Writes the payload's canonical form; fails with json::EncodeError.
    static CanonicalPayload of(const Request& payload);
    // The written form while `payload` is still the request it was written for, else none.
    const Form* formFor(const Request& payload) const;

private:
    std::shared_ptr<const Form> form_;
};

// A privacy-screened request with its local bookkeeping (never sent, never stored).
struct Prepared {
    // The request exactly as the teacher approves it; never with `privacyReview`.
    Request payload;
    QHash<QUuid, LocalImageLocation> locations;
    // Sent question number to the project's label.
    QMap<QString, QString> questionLabels;
    // The text lines recognised on each student-work image.
    QHash<QUuid, QList<PDFTextBox>> textBoxes;
    bool isSyntheticFixture = false;
    // The payload's canonical bytes and digest, written by seal(); a payload changed afterwards is
    // written anew on each read.
    CanonicalPayload canonical;

    const QList<Image>& previewPages() const { return payload.pages; }
    bool isAdditive() const { return payload.additive.value_or(false); }
    // Writes the canonical bytes and the digest of the payload once; fails with json::EncodeError.
    void seal() { canonical = CanonicalPayload::of(payload); }
    // The lower-case hex SHA-256 of the canonical payload; empty when the payload cannot be written.
    QString approvalDigest() const;
    // The canonical bytes of the payload, as the digest covers them; fails with json::EncodeError.
    QByteArray canonicalPayload() const;
    // The request to send; fails with PreparationError::reviewRequired unless confirmed. A review
    // request gets the privacy-review marker.
    Request request(bool privacyReviewConfirmed) const;

    std::optional<LocalImageLocation> localLocation(const QUuid& imageID) const;
    std::optional<QString> localQuestionNumber(const QString& sentNumber) const;
    QList<PDFTextBox> localTextBoxes(const QUuid& imageID) const;
};

// Every request carries at most this many images and PNG bytes.
inline constexpr qsizetype maximumImages = 24;
inline constexpr qint64 maximumImageBytes = 2'097'152;
inline constexpr qint64 maximumTotalImageBytes = 11'534'336;

// Merges prepared text-recognition requests into one under a new request id; fails with
// PreparationError emptyScope (nothing, or a request of another kind) or limitExceeded, and with
// CloudAssessmentError invalidResponse for requests whose question labels differ.
Prepared combineRecognition(const QList<Prepared>& requests);

} // namespace zv::CloudAssessmentPayload
