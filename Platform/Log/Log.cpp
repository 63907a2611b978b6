/*
 * Turns a format and its arguments into one line of text and hands it to a Qt logging category,
 * composing only when that category has the message's level switched on.
 */
#include "Platform/Log/Log.h"

#include <QMessageLogger>

namespace zv::log {

// Members are initialised in the order they are declared, so name_ exists before category_ takes
// the pointer to its characters, and it is destroyed after it.
Logger::Logger(const char* category)
    : name_(QByteArray(subsystem) + '.' + category),
      category_(std::make_unique<QLoggingCategory>(name_.constData(), QtInfoMsg))
{
}

Logger::~Logger() = default;

QString compose(QStringView format, std::initializer_list<Arg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    const Arg* argv = args.begin();
    const qsizetype argc = qsizetype(args.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size() && format[i + 1] >= u'1' && format[i + 1] <= u'9') {
            const qsizetype n = format[i + 1].unicode() - u'1';
            // A placeholder without an argument stays as typed: given one argument, "%1 %2" ends
            // in "%2". One digit is read, so "%10" is %1 followed by a 0.
            if (n < argc) {
                out += argv[n].isPrivate ? QStringLiteral("<private>") : argv[n].text;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void Logger::write(Level level, QStringView format, std::initializer_list<Arg> args) const
{
    const QLoggingCategory& cat = *category_;
    QMessageLogger logger(nullptr, 0, nullptr, cat.categoryName());
    switch (level) {
    case Level::debug:
        if (cat.isDebugEnabled())
            logger.debug(cat).noquote() << compose(format, args);
        break;
    // Qt has no notice level, so notice shares the switch and the output of info.
    case Level::info:
    case Level::notice:
        if (cat.isInfoEnabled())
            logger.info(cat).noquote() << compose(format, args);
        break;
    case Level::error:
        if (cat.isWarningEnabled())
            logger.warning(cat).noquote() << compose(format, args);
        break;
    case Level::fault:
        if (cat.isCriticalEnabled())
            logger.critical(cat).noquote() << compose(format, args);
        break;
    }
}

} // namespace zv::log
