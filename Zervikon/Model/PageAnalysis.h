/*
 * Holds the recognition outcome of one scan page as a plain value that is compared member by
 * member and has a codec. Only the text and the question map are always there; the other members
 * are optional, so "not set" stays distinct from an empty list, an empty map or false.
 */
#pragma once
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/LocalRecognitionModel.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {

// The recognition result of one scan page, stored in Project::ocr under its PageRef.
struct PageAnalysis {
    QString text;
    std::optional<QList<PDFTextBox>> boxes;
    std::optional<QString> name;
    std::optional<QString> suggestedName;
    std::optional<QList<QString>> suggestedNames;
    QMap<QString, qint64> questions; // label -> page half (0 left, 1 right)
    std::optional<QMap<QString, qint64>> suggestedQuestions;
    std::optional<QMap<QString, qint64>> suggestedQuestionLineIndices;
    std::optional<QMap<QString, qint64>> proposedQuestionLineIndices;
    std::optional<QMap<QString, QList<QRectF>>> cloudQuestionBounds;
    std::optional<QMap<QString, QRectF>> proposedQuestionAnchors;
    std::optional<QMap<QString, QRectF>> recognizedQuestionAnchors;
    std::optional<QMap<QString, double>> proposedQuestionEnds;
    std::optional<QMap<QString, double>> recognizedQuestionEnds;
    std::optional<QList<QString>> suggestedQuestionLabelsWithoutAnchor;
    // Three states: unset, false and true. A reader has to choose what unset means; reading it
    // with `value_or(false)` merges the first two.
    std::optional<bool> nameSearchComplete;
    std::optional<bool> questionSearchComplete;
    std::optional<QSet<LocalRecognitionModel>> nameRecognitionModels;
    std::optional<QSet<LocalRecognitionModel>> questionRecognitionModels;
    std::optional<ExamPaperHeader> examHeader;
    std::optional<double> scoreMarginLineX;
    // Defaulted, so a member added above joins the comparison by itself, and its type must have
    // `==`.
    friend bool operator==(const PageAnalysis&, const PageAnalysis&) = default;
};

ZV_DECLARE_CODEC(PageAnalysis);

} // namespace zv
