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
QString parse(const RtmpStandin& standin, const QJsonObject& o, Step* step)
{
    const QString op = o.value(QStringLiteral("op")).toString();
    // Fails for a missing key, a value that is no string and an empty string alike.
    const auto text = [&](const char* key, QString* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        *out = v.toString();
        return v.isString() && !out->isEmpty();
    };
    // A missing "args" means a call without arguments; anything present that is no array is
    // malformed.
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
    // A missing flag reads as true and is no error; only a value that isn't a boolean fails. A
    // flag that should default to false therefore needs a contains() test at its use.
    const auto flag = [&](const char* key, bool* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        *out = v.toBool(true);
        return v.isUndefined() || v.isBool();
    };

    if (op == QLatin1String("reject")) {
        const QJsonValue v = o.value(QStringLiteral("count"));
        // Missing means 1. A string would also read as 1 here, hence the type test below. 2.5
        // fails because int(2.5) is 2, and 0 is allowed and cancels rejections still waiting.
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
    } else if (op == QLatin1String("push") || op == QLatin1String("message")) {
        // Checked against the catalogue here, so a malformed call refuses the whole line;
        // "unchecked": true pushes it anyway, for bad-input tests.
        bool unchecked = false;
        if (!flag("unchecked", &unchecked))
            return op + QStringLiteral(": unchecked must be true or false");
        // flag() gave true for a missing key, so presence is tested too: without it every push
        // would skip the catalogue.
        unchecked = o.contains(QStringLiteral("unchecked")) && unchecked;
        const QString where =
            o.value(QStringLiteral("connection")).toString(QStringLiteral("main"));
        RtmpStandin::Connection to = RtmpStandin::Connection::Main;
        if (where == u"stream")
            to = RtmpStandin::Connection::Stream;
        else if (where == u"profiles")
            to = RtmpStandin::Connection::Profiles;
        else if (where != u"main")
            return op + QStringLiteral(": connection must be \"main\", \"stream\" or \"profiles\"");
        QString name;
        rtmp::Args a;
        if (op == QLatin1String("message")) {
            // {"op": "message", "type": "newConnected", ...the message's other fields}
            QString type;
            if (!text("type", &type))
                return QStringLiteral("message: wants a type");
            // A copy, so taking out the control keys leaves the operation itself whole.
            QJsonObject fields = o;
            for (const char* key : {"op", "unchecked", "connection", "type"})
                fields.remove(QLatin1String(key));
            // The type goes first, then the other fields in QJsonObject's sorted key order, not as
            // the script wrote them: "b" before "a" in the text still goes out as type, a, b.
            amf::Value value = amf::Value::object({{QStringLiteral("type"), amf::Value(type)}});
            for (auto it = fields.begin(); it != fields.end(); ++it)
                value.asObject()->append(it.key(), toAmf(it.value()));
            name = Catalogue::RESPONSE_FMS;
            a.push_back(value);
        } else if (!text("name", &name) || !args(&a)) {
            return QStringLiteral("push: wants a name and an args array");
        }
        if (!unchecked) {
            const QString fault = standin.checkPush(to, name, a);
            if (!fault.isEmpty())
                return op + QStringLiteral(": ") + fault +
                       QStringLiteral(" (\"unchecked\": true pushes it anyway)");
        }
        *step = [to, name, a](RtmpStandin& s) { s.push(to, name, a, RtmpStandin::Check::None); };
    } else if (op == QLatin1String("slot")) {
        QString object, key;
        // The value only has to be present; an explicit null is accepted and sets the slot to AMF
        // null.
        if (!text("object", &object) || !text("key", &key) || !o.contains(QStringLiteral("value")))
            return QStringLiteral("slot: wants object, key and value");
        *step = [object, key, value = toAmf(o.value(QStringLiteral("value")))](RtmpStandin& s) {
            s.setSlot(object, key, value);
        };
    } else if (op == QLatin1String("send")) {
        QString object, handler;
        rtmp::Args a;
        bool unchecked = false;
        if (!text("object", &object) || !text("handler", &handler) || !args(&a) ||
            !flag("unchecked", &unchecked))
            return QStringLiteral("send: wants object, handler and an args array");
        // A missing flag and an explicit false both lead to the check; just an explicit true skips
        // it.
        if (!(o.contains(QStringLiteral("unchecked")) && unchecked)) {
            const QString fault = standin.checkSend(handler, a);
            if (!fault.isEmpty())
                return QStringLiteral("send: ") + fault +
                       QStringLiteral(" (\"unchecked\": true sends it anyway)");
        }
        *step = [object, handler, a](RtmpStandin& s) { s.sendOnObject(object, handler, a); };
    } else if (op == QLatin1String("login")) {
        QString session;
        const QJsonValue loginned = o.value(QStringLiteral("loginned"));
        // Missing, null and {} all end as an empty map, which makes setLogin() remove the session,
        // so its next "justLogin" is answered by authError.
        if (!text("session", &session) ||
            !(loginned.isUndefined() || loginned.isNull() || loginned.isObject()))
            return QStringLiteral("login: wants a session and a loginned object or none");
        *step = [session, data = loginned.toObject().toVariantMap()](RtmpStandin& s) {
            s.setLogin(session, data);
        };
    } else if (op == QLatin1String("loadUsers")) {
        // With no "fails" key the operation turns the failure on; false has to be written out to
        // turn it off again.
        bool fails = true;
        if (!flag("fails", &fails))
            return QStringLiteral("loadUsers: fails must be true or false");
        *step = [fails](RtmpStandin& s) { s.setLoadUsersFails(fails); };
    } else if (op == QLatin1String("loginFromConnect")) {
        bool on = true;
        if (!flag("on", &on))
            return QStringLiteral("loginFromConnect: on must be true or false");
        *step = [on](RtmpStandin& s) { s.setLoginFromConnect(on); };
    } else if (op == QLatin1String("silence")) {
        const QString uid = o.value(QStringLiteral("uid")).toString();
        bool on = true;
        if (uid.isEmpty() || !flag("on", &on))
            return QStringLiteral("silence: a uid and on true or false");
        *step = [uid, on](RtmpStandin& s) { s.setBanned(uid, on); };
    } else {
        return QStringLiteral("unknown operation \"") + op + u'"';
    }
    return {};
}

} // namespace

QString applyRtmpScript(RtmpStandin& standin, const QJsonValue& operations)
{
    // A single object is wrapped so that both forms take the same road. An empty array is valid
    // and does nothing.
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
        const QString error = parse(standin, entry.toObject(), &step);
        if (!error.isEmpty())
            return error;
        steps.push_back(std::move(step));
    }
    for (const Step& step : steps)
        step(standin);
    return {};
}

} // namespace zb::standin
