#pragma once
// What the preview tests expect of an attempt: the Invalid case it ends with, if any.
#include "preview-extension/LegacyProjectPreview.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace zv::test {

namespace LP = zv::quicklook::LegacyProjectPreview;

// The Invalid case the call throws; nothing when it returns or throws something else.
template <class Call>
std::optional<LP::Invalid> invalidCase(Call&& call)
{
    try {
        call();
    } catch (const LP::InvalidError& e) {
        return e.kind();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Files of one test, removed with it.
class PreviewFiles {
public:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("project.zervik"))
    {
        const QString path = dir_.filePath(QString::number(++count_) + QStringLiteral("-") + name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    int count_ = 0;
};

} // namespace zv::test
