#pragma once
#include <QHash>
#include <QString>
#include <QUuid>
#include <mutex>
#include <optional>

namespace zv {

// Hands out tick creation orders so that, within one run of the app, no order is given twice for
// the same student and question, also after the stored numbering state went back through undo.
class CurlOrderAllocator {
public:
    // The one allocator of the process.
    static CurlOrderAllocator& shared();

    // The larger of `floor` and the next order of this student and question; nothing once the
    // orders are exhausted (the largest 64-bit value is never handed out).
    std::optional<quint64> allocate(const QUuid& student, const QString& question, quint64 floor);

    // "<STUDENT-UUID>:<question>", the UUID in upper-case canonical form.
    static QString key(const QUuid& student, const QString& question);

private:
    std::mutex lock_;
    QHash<QString, quint64> next_;
};

} // namespace zv
