#include "Zervikon/Session/ProjectDocument.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Memory/MemoryReservation.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QUndoCommand>

namespace zv {

class ProjectSnapshotCommand final : public QUndoCommand {
public:
    ProjectSnapshotCommand(ProjectDocument* document, MarkingDocument before, MarkingDocument after, const QString& name,
                           ProjectChange change)
        : QUndoCommand(name), document_(document), before_(std::move(before)), after_(std::move(after)),
          change_(std::move(change))
    {
    }
    // The difference is the same both ways.
    void undo() override { document_->assign(before_, change_); }
    void redo() override { document_->assign(after_, change_); }

private:
    ProjectDocument* document_;
    MarkingDocument before_;
    MarkingDocument after_;
    ProjectChange change_;
};

ProjectDocument::ProjectDocument(MarkingDocument document, QObject* parent) : Document(parent), value_(std::move(document)) {}

void ProjectDocument::assign(const MarkingDocument& value, ProjectChange change)
{
    value_ = value;
    change.revisionBefore = revision_;
    change.revisionAfter = ++revision_;
    derived_.advance(change);
    Q_EMIT valueChanged();
    Q_EMIT changed(change);
    notifyContentChanged();
}

void ProjectDocument::write(const MarkingDocument& changed, const QString& actionName)
{
    ProjectChange change = ProjectChange::between(value_, changed);
    if (change.isEmpty())
        return;
    undoStack().push(new ProjectSnapshotCommand(this, value_, changed, actionName, std::move(change)));
}

namespace {

// Runs a write of the document to `path`, turning its failures into the document layer's error.
void writeReporting(const QString& path, const std::function<void()>& write)
{
    try {
        write();
    } catch (const ProjectFileError& e) {
        throw DocumentError(e.description());
    } catch (const files::FileError& e) {
        throw DocumentError(files::writeFailureDescription(path, e.code()), e.isOutOfSpace(), e.code(),
                            files::writeFailureOf(path, e.code()) == files::WriteFailure::readOnlyFile);
    }
}

// The working memory of a write: the file's text holds the imported files in Base64, built from a
// JSON tree of them, and the saved file's preview PDF copies the scans once more; measured at some
// six times their bytes; four without the preview.
qint64 writingBytes(const Project& project, int perFileByte = 6)
{
    qint64 files = project.exercise.value_or(QByteArray()).size() + project.solution.value_or(QByteArray()).size() +
                   project.workbook.value_or(QByteArray()).size();
    for (const ScanFile& scan : project.scans)
        files += scan.data().size();
    return perFileByte * files;
}

} // namespace

// The writers reserve their working memory, so that memory-bounded caches give as much back while
// the file is written.
std::function<void(const QString&)> ProjectDocument::makeWriter() const
{
    auto working = std::make_shared<memory::Reservation>(writingBytes(value_.project));
    return [document = value_, working](const QString& path) {
        writeReporting(path, [&] { document.writeToFile(path); });
    };
}

std::function<void(const QString&)> ProjectDocument::makeRecoveryWriter() const
{
    auto working = std::make_shared<memory::Reservation>(writingBytes(value_.project, 4));
    return [document = value_, working](const QString& path) {
        writeReporting(path, [&] { document.writeRecoveryCopy(path); });
    };
}

QString ProjectDocument::readErrorDescription(const std::exception& error)
{
    if (auto* p = dynamic_cast<const ProjectFileError*>(&error))
        return p->description();
    if (auto* p = dynamic_cast<const PDFSupportError*>(&error))
        return p->description();
    return QStringLiteral("Het bestand kan niet worden gelezen.");
}

DocumentType ProjectDocument::documentType()
{
    DocumentType type;
    type.identifier = MarkingDocument::typeIdentifier;
    type.extension = MarkingDocument::fileExtension;
    type.description = QStringLiteral("Zervikon-project");
    type.read = [](const QString& path, const DocumentType::ReadProgress& progress)
        -> std::function<std::unique_ptr<Document>()> {
        std::shared_ptr<MarkingDocument> read;
        try {
            read = std::make_shared<MarkingDocument>(MarkingDocument::fromFile(path, progress));
        } catch (const std::exception& e) {
            throw DocumentError(readErrorDescription(e));
        }
        return [read] { return std::make_unique<ProjectDocument>(*read); };
    };
    type.makeUntitled = [] { return std::make_unique<ProjectDocument>(MarkingDocument()); };
    return type;
}

} // namespace zv
