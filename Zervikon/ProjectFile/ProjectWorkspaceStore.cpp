/*
 * Keeps one JSON-encoded State per project path inside a single dictionary in the preferences.
 * save() and load() both build the key with standardizedPath(), so different spellings of a path
 * meet in the same entry.
 */
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"

#include "Platform/Preferences/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

const auto workspaceStoreStateFields = std::tuple{
    opt("frame", &ProjectWorkspaceStore::State::frame),
    opt("resume", &ProjectWorkspaceStore::State::resume),
    req("pdfViews", &ProjectWorkspaceStore::State::pdfViews),
};

} // namespace

ZV_DEFINE_RECORD_CODEC(ProjectWorkspaceStore::State, workspaceStoreStateFields)

namespace ProjectWorkspaceStore {

QString standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Relative paths are resolved against the current directory, and "/a/b/../c" becomes "/a/c".
    // Symbolic links are not followed, so a linked path has its own entry.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<State> load(const QString& filePath, const Preferences& defaults)
{
    const QString key = standardizedPath(filePath);
    if (key.isEmpty())
        return std::nullopt;
    const auto dictionary = defaults.dictionaryValue(preferencesKey);
    if (!dictionary)
        return std::nullopt;
    const QVariant entry = dictionary->value(key);
    // Covers a path without an entry as well, since a missing key gives an invalid QVariant.
    if (entry.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    try {
        return decodeJson<State>(entry.toByteArray());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

void save(const std::optional<QRectF>& frame, const std::optional<ProjectWorkspaceResume>& resume,
          const PDFViewMap& pdfViews, const QString& filePath, Preferences& defaults)
{
    const QString key = standardizedPath(filePath);
    if (key.isEmpty())
        return;
    QByteArray encoded;
    try {
        encoded = encodeJson(State{frame, resume, pdfViews});
    } catch (const EncodeError&) {
        return;
    }
    // The preference is replaced as a whole, so the existing dictionary is read first to carry
    // over the entries of other paths.
    QVariantMap dictionary = defaults.dictionaryValue(preferencesKey).value_or(QVariantMap());
    dictionary.insert(key, encoded);
    defaults.setValue(preferencesKey, dictionary);
}

} // namespace ProjectWorkspaceStore
} // namespace zv
