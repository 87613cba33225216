#include "RtmpScript.h"

#include "RtmpStandin.h"

#include <functional>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

namespace zb::standin {

namespace {

using Step = std::function<void(RtmpStandin&)>;

amf::Value toAmf(const QJsonValue& v)
{
    return v.isNull() ? amf::Value::null() : amf::Value::fromVariant(v.toVariant());
}

// Reads one operation into a step; the error text when it is malformed.
QString parse(const QJsonObject& o, Step* step)
{
    const QString op = o.value(QStringLiteral("op")).toString();
    const auto text = [&](const char* key, QString* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        *out = v.toString();
        return v.isString() && !out->isEmpty();
    };
    const auto args = [&](rtmp::Args* out) {
        const QJsonValue v = o.value(QStringLiteral("args"));
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return false;
        for (const QJsonValue& a : v.toArray())
            out->push_back(toAmf(a));
        return true;
    };
    const auto flag = [&](const char* key, bool* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        *out = v.toBool(true);
        return v.isUndefined() || v.isBool();
    };

    if (op == QLatin1String("reject")) {
        const QJsonValue v = o.value(QStringLiteral("count"));
        const double count = v.toDouble(1);
        if (!(v.isUndefined() || v.isDouble()) || count < 0 || count != double(int(count)))
            return QStringLiteral("reject: count must be a whole number from 0");
        *step = [n = int(count)](RtmpStandin& s) { s.rejectNext(n); };
    } else if (op == QLatin1String("drop")) {
        const QString which = o.value(QStringLiteral("connection")).toString();
        if (which == QLatin1String("main"))
            *step = [](RtmpStandin& s) { s.dropMain(); };
        else if (which == QLatin1String("stream"))
            *step = [](RtmpStandin& s) { s.dropLive(); };
        else
            return QStringLiteral("drop: connection must be \"main\" or \"stream\"");
    } else if (op == QLatin1String("push")) {
        QString name;
        rtmp::Args a;
        if (!text("name", &name) || !args(&a))
            return QStringLiteral("push: wants a name and an args array");
        *step = [name, a](RtmpStandin& s) { s.pushCall(name, a); };
    } else if (op == QLatin1String("slot")) {
        QString object, key;
        if (!text("object", &object) || !text("key", &key) || !o.contains(QStringLiteral("value")))
            return QStringLiteral("slot: wants object, key and value");
        *step = [object, key, value = toAmf(o.value(QStringLiteral("value")))](RtmpStandin& s) {
            s.setSlot(object, key, value);
        };
    } else if (op == QLatin1String("send")) {
        QString object, handler;
        rtmp::Args a;
        if (!text("object", &object) || !text("handler", &handler) || !args(&a))
            return QStringLiteral("send: wants object, handler and an args array");
        *step = [object, handler, a](RtmpStandin& s) { s.sendOnObject(object, handler, a); };
    } else if (op == QLatin1String("login")) {
        QString session;
        const QJsonValue loginned = o.value(QStringLiteral("loginned"));
        if (!text("session", &session) ||
            !(loginned.isUndefined() || loginned.isNull() || loginned.isObject()))
            return QStringLiteral("login: wants a session and a loginned object or none");
        *step = [session, data = loginned.toObject().toVariantMap()](RtmpStandin& s) {
            s.setLogin(session, data);
        };
    } else if (op == QLatin1String("loadUsers")) {
        bool fails = true;
        if (!flag("fails", &fails))
            return QStringLiteral("loadUsers: fails must be true or false");
        *step = [fails](RtmpStandin& s) { s.setLoadUsersFails(fails); };
    } else if (op == QLatin1String("loginFromConnect")) {
        bool on = true;
        if (!flag("on", &on))
            return QStringLiteral("loginFromConnect: on must be true or false");
        *step = [on](RtmpStandin& s) { s.setLoginFromConnect(on); };
    } else {
        return QStringLiteral("unknown operation \"") + op + u'"';
    }
    return {};
}

} // namespace

QString applyRtmpScript(RtmpStandin& standin, const QJsonValue& operations)
{
    QJsonArray list;
    if (operations.isObject())
        list.append(operations);
    else if (operations.isArray())
        list = operations.toArray();
    else
        return QStringLiteral("rtmp: wants an operation object or an array of them");

    std::vector<Step> steps;
    for (const QJsonValue& entry : list) {
        if (!entry.isObject())
            return QStringLiteral("rtmp: an operation is not an object");
        Step step;
        const QString error = parse(entry.toObject(), &step);
        if (!error.isEmpty())
            return error;
        steps.push_back(std::move(step));
    }
    for (const Step& step : steps)
        step(standin);
    return {};
}

} // namespace zb::standin
