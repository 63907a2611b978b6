#pragma once
// The value records of the grade transfer into the school service: a grade in the form the grade
// page takes, the identity of the test a page shows, its pupil rows and a snapshot of them, one
// app-side grade to transfer, and what reading a written grade back established.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace zv {

// One grade of 1,0 to 10,0 with one decimal; made only by parsing text or by decoding.
class SomtodayGrade {
public:
    // A grade text ("7,5", "7.5", "10", surrounding white space allowed); none when it is no grade.
    static std::optional<SomtodayGrade> parse(const QString& text);
    // Throws SomtodayTransferError::invalidSelection for tenths outside 10 … 100, a DecodeError
    // for a missing or non-integer "tenths".
    static SomtodayGrade fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    int64_t tenths() const { return tenths_; }
    // "7,5", "8,0", "10,0".
    QString text() const;

    friend bool operator==(const SomtodayGrade&, const SomtodayGrade&) = default;

private:
    explicit SomtodayGrade(int64_t tenths) : tenths_(tenths) {}
    int64_t tenths_;
};

// The test a grade page shows; compared whole.
struct SomtodayContext {
    enum class Attempt { original, resit };

    QString adapterVersion;
    QString schoolID;
    QString schoolName;
    QString teacherID;
    QString teacherName;
    QString schoolYear;
    QString groupID;
    QString groupName;
    QString subjectID;
    QString subjectName;
    QString dossierID;
    QString dossierName;
    QString periodID;
    QString testID;
    QString testName;
    Attempt attempt = Attempt::original;

    // Every text field is non-empty, at most 200 user-perceived characters and free of line breaks.
    bool isComplete() const;

    // Every key is required; a wrong type or an unknown attempt fails with a DecodeError.
    static SomtodayContext fromJson(const QJsonObject& object, const std::string& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SomtodayContext&, const SomtodayContext&) = default;
};

// One pupil row of the grade page.
struct SomtodayTargetRow {
    QString studentID;
    QString name;
    // The grade text the row's field holds now; empty for an empty field.
    QString currentValue;
    bool writable = false;

    static SomtodayTargetRow fromJson(const QJsonObject& object, const std::string& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SomtodayTargetRow&, const SomtodayTargetRow&) = default;
};

// What the page adapter read from the grade page at one moment.
struct SomtodaySnapshot {
    SomtodayContext context;
    QList<SomtodayTargetRow> rows;
    // The page showed its whole pupil list.
    bool complete = false;

    friend bool operator==(const SomtodaySnapshot&, const SomtodaySnapshot&) = default;
};

// One app-side grade to transfer, for one pupil of the project.
struct SomtodayGradeSource {
    QUuid id;
    QString name;
    std::optional<QString> targetStudentID;
    bool mappingConfirmed = false;
    std::optional<SomtodayGrade> grade;
    // The pupil's name on the service as the teacher verified it.
    std::optional<QString> verifiedTargetName;
};

// What reading a written grade back established.
struct SomtodayReadBack {
    enum class Case { confirmed, confirmedNotSaved, unknown };
    Case kind = Case::unknown;
    // The grade read back, with `confirmed`.
    std::optional<SomtodayGrade> grade;

    static SomtodayReadBack confirmed(SomtodayGrade g) { return {Case::confirmed, g}; }
    static SomtodayReadBack confirmedNotSaved() { return {Case::confirmedNotSaved, std::nullopt}; }
    static SomtodayReadBack unknown() { return {Case::unknown, std::nullopt}; }

    friend bool operator==(const SomtodayReadBack&, const SomtodayReadBack&) = default;
};

namespace SomtodayText {
// User-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);
// Trimmed of surrounding white space and line breaks, in canonical composition (NFC).
QString comparisonForm(const QString& name);
} // namespace SomtodayText

} // namespace zv
