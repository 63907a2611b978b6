#pragma once
// The app-wide import request "ZervikonExamPaperImportRequested": posted with no object and no
// information; every open exam-paper library window answers it by starting an import.
#include <QObject>
#include <QString>

namespace zv {

class ExamPaperImportRequests final : public QObject {
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("ZervikonExamPaperImportRequested"); }
    // The one centre of the process (UI thread).
    static ExamPaperImportRequests& center();
    void post() { Q_EMIT requested(); }

Q_SIGNALS:
    void requested();
};

} // namespace zv
