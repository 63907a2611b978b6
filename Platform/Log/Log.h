#pragma once
// The app's log: one QLoggingCategory per category under the subsystem "nl.velmora.zervikon".
// Messages take Qt-style placeholders (%1 … %9); each argument is public or private, and private
// arguments are written as "<private>" so personal data never reaches the log.
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>

namespace zv::log {

inline constexpr char subsystem[] = "nl.velmora.zervikon";

enum class Level { debug, info, notice, error, fault };

struct Arg {
    QString text;
    bool isPrivate = false;
};

inline Arg pub(const QString& text) { return {text, false}; }
inline Arg pub(qint64 value) { return {QString::number(value), false}; }
inline Arg priv(const QString& text) { return {text, true}; }
inline Arg priv(qint64 value) { return {QString::number(value), true}; }

// A category of the log, e.g. Logger("herkenning") logs as "nl.velmora.zervikon.herkenning".
// Debug messages are off unless enabled by the usual QT_LOGGING_RULES.
class Logger {
public:
    explicit Logger(const char* category);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const QLoggingCategory& category() const { return *category_; }
    void write(Level level, QStringView format, std::initializer_list<Arg> args = {}) const;

private:
    QByteArray name_; // QLoggingCategory keeps a pointer to this
    std::unique_ptr<QLoggingCategory> category_;
};

// `format` with %1 … %9 replaced by the arguments, private ones redacted.
QString compose(QStringView format, std::initializer_list<Arg> args);

} // namespace zv::log
