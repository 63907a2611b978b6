#pragma once
// The app's environment for a launch in a session of its own: offscreen, with its runtime,
// settings and data folders under `root` (the runtime folder made private, as a session's is).
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace zv::test {

inline QProcessEnvironment isolatedSession(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("HOME", root + "/home");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_DATA_HOME", root + "/home/.local/share");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(root + "/home");
    return env;
}

} // namespace zv::test
