#pragma once
// The question texts a general comment may quote: the project's questions with its exercise and
// solution PDFs, and the short text inside each question's frame on those documents.
#include "Zervikon/Model/Records.h"

#include "Platform/Ocr/TextRecognition.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace zv {

// Question label to its excerpts: at most one from the exercise, then at most one from the
// solution (questions sharing a label share one list, in question order).
using FeedbackExcerpts = QMap<QString, QStringList>;

struct StudentFeedbackReferences {
    QList<Question> questions;
    std::optional<QByteArray> exercise;
    std::optional<QByteArray> solution;

    // The longest excerpt, in user-perceived characters.
    static constexpr qsizetype excerptLength = 280;
    // At most this many frames of a question are read per document.
    static constexpr qsizetype framesPerDocument = 3;

    // The text inside each question's frames (saved frames, else the recognised heading location
    // of the document), read from the text layer, or recognised where the layer holds no letter
    // (once per page). Missing or unreadable PDFs are skipped. Synchronous and free of shared
    // state: run it on a worker thread. Throws only CancellationError.
    FeedbackExcerpts excerpts(std::stop_token stop = {},
                              const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer()) const;

    // Equal questions in the same order and byte-equal documents (shared bytes are not compared).
    friend bool operator==(const StudentFeedbackReferences& a, const StudentFeedbackReferences& b);
};

} // namespace zv
