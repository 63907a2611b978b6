#include "Zervikon/Canvas/AssignmentLinkDrag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace zv {

namespace {

constexpr std::pair<AssignmentLinkItem::Kind, const char*> kindNames[] = {
    {AssignmentLinkItem::Kind::student, "student"},
    {AssignmentLinkItem::Kind::studentQuestion, "studentQuestion"},
    {AssignmentLinkItem::Kind::referenceQuestion, "referenceQuestion"},
    {AssignmentLinkItem::Kind::scanPages, "scanPages"},
    {AssignmentLinkItem::Kind::scanSet, "scanSet"},
};

std::optional<QUuid> uuid(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(v.toString());
    return id.isNull() ? std::nullopt : std::optional(id);
}

} // namespace

QByteArray AssignmentLinkItem::encoded() const
{
    QJsonObject o;
    for (const auto& [k, name] : kindNames)
        if (k == kind)
            o[QStringLiteral("kind")] = QLatin1String(name);
    if (!student.isNull())
        o[QStringLiteral("student")] = student.toString(QUuid::WithoutBraces);
    if (kind == Kind::studentQuestion || kind == Kind::referenceQuestion)
        o[QStringLiteral("question")] = question;
    if (kind == Kind::referenceQuestion)
        o[QStringLiteral("reference")] = referenceKind;
    if (kind == Kind::scanPages || kind == Kind::scanSet) {
        QJsonArray list;
        for (const PageRef& p : pages)
            list.append(QJsonObject{{QStringLiteral("scan"), p.scanID.toString(QUuid::WithoutBraces)},
                                    {QStringLiteral("page"), double(p.pageIndex)}});
        o[QStringLiteral("pages")] = list;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AssignmentLinkItem> AssignmentLinkItem::decode(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > AssignmentLinkDrag::maximumPayloadSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AssignmentLinkItem item;
    bool known = false;
    for (const auto& [k, name] : kindNames)
        if (o.value(QStringLiteral("kind")).toString() == QLatin1String(name)) {
            item.kind = k;
            known = true;
        }
    if (!known)
        return std::nullopt;
    if (o.contains(QStringLiteral("student"))) {
        const auto id = uuid(o.value(QStringLiteral("student")));
        if (!id)
            return std::nullopt;
        item.student = *id;
    }
    switch (item.kind) {
    case Kind::student:
    case Kind::studentQuestion:
        if (item.student.isNull())
            return std::nullopt;
        if (item.kind == Kind::student)
            break;
        [[fallthrough]];
    case Kind::referenceQuestion: {
        const QJsonValue q = o.value(QStringLiteral("question"));
        if (!q.isString() || q.toString().isEmpty())
            return std::nullopt;
        item.question = q.toString();
        if (item.kind == Kind::referenceQuestion) {
            item.referenceKind = o.value(QStringLiteral("reference")).toString();
            if (item.referenceKind != QLatin1String("exercise") && item.referenceKind != QLatin1String("solution"))
                return std::nullopt;
        }
        break;
    }
    case Kind::scanPages:
    case Kind::scanSet: {
        const QJsonValue list = o.value(QStringLiteral("pages"));
        if (!list.isArray() || list.toArray().isEmpty())
            return std::nullopt;
        for (const QJsonValue& v : list.toArray()) {
            const auto scan = uuid(v.toObject().value(QStringLiteral("scan")));
            const QJsonValue index = v.toObject().value(QStringLiteral("page"));
            if (!scan || !index.isDouble() || index.toDouble() < 0 || index.toDouble() != std::floor(index.toDouble()) ||
                index.toDouble() > 1e9)
                return std::nullopt;
            item.pages.append(PageRef{*scan, qint64(index.toDouble())});
        }
        break;
    }
    }
    return item;
}

} // namespace zv
