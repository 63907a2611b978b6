#include "Zervikon/Spreadsheet/HeaderVocabulary.h"

#include "Zervikon/Model/TextFold.h"

#include <QSet>

namespace zv::ExcelSupport {

namespace {

const QSet<QString>& statisticsHeadings()
{
    static const QSet<QString> set{
        QStringLiteral("gem"), QStringLiteral("gemiddeld"), QStringLiteral("gemiddelde"),
        QStringLiteral("gemiddelde score"), QStringLiteral("average"), QStringLiteral("average score"),
        QStringLiteral("mean"), QStringLiteral("mean score"), QStringLiteral("statistieken"),
        QStringLiteral("statistics"), QStringLiteral("standaardafwijking"), QStringLiteral("standard deviation"),
    };
    return set;
}

const QSet<QString>& compactStatisticsWords()
{
    static const QSet<QString> set{QStringLiteral("pwaarde"), QStringLiteral("ritwaarde"), QStringLiteral("pvalue"),
                                   QStringLiteral("ritvalue")};
    return set;
}

} // namespace

QString heading(QStringView text) { return Recognition::normalized(text.trimmed()); }

bool isStatisticsRowName(QStringView name)
{
    const QString h = heading(name);
    if (statisticsHeadings().contains(h))
        return true;
    QString compact = h;
    compact.remove(u' ');
    return compactStatisticsWords().contains(compact);
}

} // namespace zv::ExcelSupport
