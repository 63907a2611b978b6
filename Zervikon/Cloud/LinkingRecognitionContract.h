#pragma once
// The strict schema of a linking-batch result and the one function that accepts it: every key
// set, reference, rectangle and status is checked against the manifest of what was sent, and the
// result holds exactly one outcome per image sent. Pure values; nothing here touches a project.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace zv::LinkingRecognitionContract {

enum class Role { studentWork, examQuestions, markScheme };
enum class Status { completed, needsReview, excluded, failed, cancelled };

// "student_work", "exam_questions", "mark_scheme"; also the "documentRole" of the request body.
QString rawValue(Role role);
std::optional<Role> roleFromRaw(const QString& raw);
// "completed", "needs_review", "excluded", "failed", "cancelled".
QString rawValue(Status status);
std::optional<Status> statusFromRaw(const QString& raw);

// A rectangle in fractions of the sent image, origin top left, y downward.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    // Finite, x and y >= 0, width and height > 0, right and bottom edges <= 1.
    bool valid() const;
    QRectF bounds() const { return {x, y, width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Frame {
    Rect rect;
    std::optional<QString> exerciseRef;
    std::optional<QString> suggestedExerciseLabel;
    bool needsReview = false;
    std::optional<QString> reviewReason;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct Outcome {
    QString sourceRef;
    Role documentRole = Role::studentWork;
    QString logicalPageRef;
    Status status = Status::failed;
    QList<Frame> frames;
    std::optional<QString> errorCode;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct Response {
    qint64 schemaVersion = 1;
    QString jobRef;
    QList<Outcome> outcomes;
    friend bool operator==(const Response&, const Response&) = default;
};

// One image that was sent.
struct Entry {
    QString sourceRef;
    Role documentRole = Role::studentWork;
    QString logicalPageRef;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// What a batch sent: its job reference, one entry per image, the references of its questions.
struct Manifest {
    QString jobRef;
    QList<Entry> entries;
    QSet<QString> exerciseRefs;
};

// The kind of fault of a refused reply; no user-facing text.
class Invalid : public std::exception {
public:
    enum class Case { oversized, schema, reference, geometry, duplicate, status };
    explicit Invalid(Case c) : case_(c) {}
    Case invalidCase() const { return case_; }
    const char* what() const noexcept override;
    friend bool operator==(const Invalid& a, const Invalid& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

inline constexpr qsizetype maximumBytes = 4'194'304;
inline constexpr qsizetype maximumOutcomes = 2500;
inline constexpr qsizetype maximumFrames = 150;

// Checks the reply bytes against the manifest; all or nothing. Throws Invalid, or json::DecodeError
// when the text does not parse or its values do not decode (a wrong type, an unknown role or
// status, a null in a required key).
Response decode(const QByteArray& data, const Manifest& manifest);

} // namespace zv::LinkingRecognitionContract
