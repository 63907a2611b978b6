#pragma once
// The results of a class: totals, standard and Cito grades, question and category statistics and
// the N-term calculated from the 90th percentile. Pure computations on records the caller fills.
#include "Zervikon/Model/GradeTypes.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace zv {

struct ResultsQuestion {
    QString number;
    qint64 maxPoints = 0;
    std::optional<QString> category; // free text as typed
};

struct ResultsStudent {
    QString name;
    QMap<QString, qint64> scores;
    QSet<QString> notAttempted;
    // Nothing for a question marked not attempted, else the stored score if any.
    std::optional<qint64> numericScore(const QString& question) const;
};

struct ResultsStudentResult {
    QString name;
    std::optional<qint64> earnedPoints; // only for a student with a value for every question
    qint64 maxPoints = 0;               // the exam's total maximum
    std::optional<double> standardGrade;
    std::optional<double> citoGrade;
    QMap<RTTICategory, QString> rttiScores; // "7/12"
    friend bool operator==(const ResultsStudentResult&, const ResultsStudentResult&) = default;
};

struct ResultsQuestionResult {
    QString number;
    qint64 maxPoints = 0;
    qint64 reviewedCount = 0;
    std::optional<double> averageScore;
    std::optional<double> pValue;
    std::optional<double> ritValue;
    std::optional<RTTICategory> rttiCategory;
    friend bool operator==(const ResultsQuestionResult&, const ResultsQuestionResult&) = default;
};

struct ResultsCategoryResult {
    QString name; // "R", "T1", "T2", "I" or the teacher's own category
    qint64 maxPoints = 0;
    qint64 reviewedCount = 0;
    std::optional<double> averagePercentage; // 0 ... 1
    friend bool operator==(const ResultsCategoryResult&, const ResultsCategoryResult&) = default;
};

struct ResultsReport {
    QList<ResultsStudentResult> students;
    QList<ResultsQuestionResult> questions;
    QList<ResultsCategoryResult> categories;
    std::optional<double> calculatedNorm;
    qint64 completeStudentCount = 0;
    std::optional<double> averagePoints;
    std::optional<double> averageStandardGrade;
    std::optional<double> averageCitoGrade;
    std::optional<qint64> insufficientCount;
    std::optional<double> minCitoGrade;
    std::optional<double> maxCitoGrade;
    friend bool operator==(const ResultsReport&, const ResultsReport&) = default;
};

struct ResultsSummary {
    class CalculationError : public std::exception {
    public:
        enum class Case { invalidScore, invalidQuestion, duplicateQuestion, invalidNorm };

        static CalculationError invalidScore(const QString& question) { return {Case::invalidScore, question}; }
        static CalculationError invalidQuestion() { return {Case::invalidQuestion, {}}; }
        static CalculationError duplicateQuestion() { return {Case::duplicateQuestion, {}}; }
        static CalculationError invalidNorm() { return {Case::invalidNorm, {}}; }

        Case errorCase() const { return case_; }
        // The question of an invalid score.
        const QString& question() const { return question_; }
        // The Dutch description shown to the teacher.
        QString description() const;
        const char* what() const noexcept override;
        friend bool operator==(const CalculationError& a, const CalculationError& b)
        {
            return a.case_ == b.case_ && a.question_ == b.question_;
        }

    private:
        CalculationError(Case c, QString question)
            : case_(c), question_(std::move(question)), what_(description().toStdString())
        {
        }
        Case case_;
        QString question_;
        std::string what_;
    };

    // The report of a class; without an N-term it holds totals and statistics but no grades.
    // Throws CalculationError for invalid input.
    static ResultsReport calculate(const QList<ResultsQuestion>& questions, const QList<ResultsStudent>& students,
                                   std::optional<double> norm);

    // The one grade formula: one decimal, from 1.0 to 10.0. Nothing for a maximum below 1, points
    // outside 0 ... maximum or an N-term that is not finite.
    static std::optional<double> provisionalGrade(qint64 points, qint64 maximum, double norm,
                                                  ProvisionalGradeMethod method);
};

} // namespace zv
