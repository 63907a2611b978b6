#include "Platform/Document/Document.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

Document::Document(QObject* parent) : QObject(parent)
{
    undo_.setUndoLimit(200);
    connect(&undo_, &QUndoStack::cleanChanged, this, [this](bool clean) { Q_EMIT editedChanged(!clean); });
    connect(&undo_, &QUndoStack::indexChanged, this, [this] { ++revision_; });
}

Document::~Document() = default;

QString Document::standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void Document::setFilePath(const std::optional<QString>& path)
{
    std::optional<QString> standardized;
    if (path && !path->isEmpty())
        standardized = standardizedPath(*path);
    if (standardized == filePath_)
        return;
    filePath_ = standardized;
    Q_EMIT filePathChanged();
}

QString Document::displayName() const
{
    if (!filePath_)
        return QStringLiteral("Naamloos");
    return QFileInfo(*filePath_).completeBaseName();
}

void Document::saveTo(const QString& path)
{
    const QString target = standardizedPath(path);
    makeWriter()(target);
    setFilePath(target);
    fileStamp_ = FileStamp::of(target);
    undo_.setClean();
}

void Document::noteWritten(const QString& path, quint64 revision)
{
    setFilePath(path);
    if (revision == revision_)
        undo_.setClean();
    else
        undo_.resetClean(); // the file holds neither the current content nor the old clean state
}

void Document::markEditedSinceSave() { undo_.resetClean(); }

QList<QObject*> Document::windows() const
{
    QList<QObject*> out;
    for (const auto& w : windows_)
        if (w)
            out.append(w.data());
    return out;
}

void Document::addWindow(QObject* window)
{
    if (!window || windows().contains(window))
        return;
    windows_.append(window);
    Q_EMIT windowsChanged();
}

void Document::removeWindow(QObject* window)
{
    const auto before = windows_.size();
    windows_.removeIf([window](const QPointer<QObject>& w) { return !w || w.data() == window; });
    if (windows_.size() != before)
        Q_EMIT windowsChanged();
}

} // namespace zv
