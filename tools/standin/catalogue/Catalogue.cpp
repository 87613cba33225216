/*
 * Reads a JSON description of commands, server calls and messages and checks AMF values against
 * it. parse resolves the named types first, then commands, server calls and messages, and last the
 * links between them, so each step can rely on the tables before it. Lookups hand out pointers
 * into these tables, and the check functions walk a type and a value together, returning an empty
 * text for a fit or the first fault with its path. The same types also drive the other direction:
 * sample makes values that follow a type, and misfits makes labelled values meant to break it.
 */
#include "Catalogue.h"

#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace zb::standin {

namespace {

using Kind = CatalogueType::Kind;
using amf::Value;

// Not a QString: the catalogue may be read during other units' static initialisation.
constexpr QLatin1String kOrNull(" or null");

struct KindName {
    const char* name;
    Kind kind;
};
// The kinds that a plain type name can stand for. Map and OneOf are not here because they need an
// inner type and so are written as JSON objects; kindName names them itself.
constexpr KindName kKinds[] = {{"any", Kind::Any},       {"id", Kind::Id},
                               {"string", Kind::String}, {"bool", Kind::Bool},
                               {"int", Kind::Int},       {"number", Kind::Number},
                               {"bytes", Kind::Bytes},   {"object", Kind::Object},
                               {"array", Kind::Array},   {"message", Kind::Message}};

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Map:
        return "map";
    case Kind::OneOf:
        return "one of";
    default:
        for (const KindName& k : kKinds)
            if (k.kind == kind)
                return k.name;
    }
    return "?";
}

// What a value is, for a fault: its kind, and short texts and numbers themselves.
QString seen(const Value& v)
{
    switch (v.type()) {
    case amf::Type::Undefined:
        return QStringLiteral("undefined");
    case amf::Type::Null:
        return QStringLiteral("null");
    case amf::Type::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case amf::Type::Integer:
    case amf::Type::Double:
        // 17 significant digits tell any two doubles apart, so a value that is off in its last
        // bits does not look right in the fault. 2.5 stays 2.5, while 0.1 prints as
        // 0.10000000000000001.
        return QStringLiteral("the number ") + QString::number(v.toDouble(), 'g', 17);
    case amf::Type::String:
        return v.toString().isEmpty() ? QStringLiteral("an empty string")
                                      : QStringLiteral("a string");
    case amf::Type::Object:
        return QStringLiteral("an object");
    case amf::Type::Array:
        return QStringLiteral("an array");
    case amf::Type::ByteArray:
        return QStringLiteral("bytes");
    default:
        return QStringLiteral("a value of AMF type %1").arg(int(v.type()));
    }
}

// A value as a fault quotes it. Meant for texts, booleans and numbers, the sorts that patterns and
// allowed values deal with; whatever is not a text or a boolean is printed as a number.
QString shown(const Value& v)
{
    if (v.isString())
        return u'"' + v.toString() + u'"';
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::number(v.toDouble(), 'g', 17);
}

// AMF has an integer and a double type, and a client may send either for the same number. 7 and
// 7.0 therefore count as equal; other values compare as they are.
bool sameValue(const Value& a, const Value& b)
{
    if (a.isNumber() && b.isNumber())
        return a.toDouble() == b.toDouble();
    return a == b;
}

Value fromJson(const QJsonValue& v)
{
    if (v.isNull())
        return Value::null();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON has one number type, so whole numbers become AMF integers here. The limit lies just
        // under 2 to the 53rd, about 9.007e15, up to which a double holds whole numbers exactly:
        // 49 becomes an integer, 2.5 stays a double.
        return d == std::trunc(d) && std::fabs(d) < 9e15 ? Value::integer(qint64(d)) : Value(d);
    }
    return Value::fromVariant(v.toVariant());
}

// A dense array, or an AMF0 ECMA array whose members are all dense-numbered: clients send
// either for a list.
std::vector<Value> denseItems(const amf::Array& array, bool* ok)
{
    *ok = true;
    // Nothing to convert in the plain case.
    if (array.associative.empty())
        return array.dense;
    std::vector<Value> items = array.dense;
    for (const auto& [key, value] : array.associative) {
        bool numeric = false;
        // Keys have to carry on from the dense part, in order and without gaps. With no dense
        // items, "0", "1" is a list of two; "0", "2" or "1", "0" is not, because the key has to
        // equal the number of items taken so far.
        const uint index = key.toUInt(&numeric);
        if (!numeric || index != items.size()) {
            *ok = false;
            return {};
        }
        items.push_back(value);
    }
    return items;
}

} // namespace

// Counts the arguments before the first optional one. That is the full number of required ones
// because parseSignature refuses a required argument after an optional one.
int CatalogueSignature::minArgs() const
{
    int n = 0;
    for (const CatalogueArg& a : args) {
        if (a.optional)
            break;
        ++n;
    }
    return n;
}

// -1 stands for no upper limit, when a rest type takes the further arguments.
int CatalogueSignature::maxArgs() const
{
    return rest ? -1 : int(args.size());
}

// The path is fixed when the program is built, by a macro from the build files.
QString Catalogue::defaultPath()
{
    return QStringLiteral(ZB_STANDIN_CATALOGUE);
}

// The file is read once, at the first call, and the same catalogue is shared from then on. The
// text returned by load is not passed on here; a failure stays in the catalogue's m_error.
const Catalogue& Catalogue::builtIn()
{
    static const Catalogue catalogue = [] {
        Catalogue c;
        c.load(defaultPath());
        return c;
    }();
    return catalogue;
}

// Returns an empty text on success, otherwise the fault, which is kept in m_error as well. The
// tables are cleared in parse, so a file that cannot be opened or is not a JSON object leaves the
// earlier ones in place.
QString Catalogue::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return m_error = QStringLiteral("cannot read ") + path;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject())
        return m_error = path + QStringLiteral(": ") + parseError.errorString();
    return parse(doc.object());
}

// Turns a type written as a name or an object into a CatalogueType, calling itself for inner
// types. On failure it returns null and sets *error, so error must not be null. Named types are
// looked up in m_named, which parse fills as it goes.
Catalogue::TypePtr Catalogue::parseType(const QJsonValue& json, QString* error) const
{
    auto type = std::make_shared<CatalogueType>();
    if (json.isString()) {
        QString name = json.toString();
        // The suffix comes off before the name is looked up, so it works for built-in and named
        // types alike: "string or null" is a nullable string, "@user or null" the nullable form of
        // the named type.
        if (name.endsWith(kOrNull)) {
            name.chop(kOrNull.size());
            type->nullable = true;
        }
        if (name.startsWith(u'@')) {
            const TypePtr named = m_named.value(name.mid(1));
            if (!named) {
                *error = QStringLiteral("unknown type \"%1\"").arg(name);
                return {};
            }
            // Users of a named type share one object.
            if (!type->nullable)
                return named;
            // The flag goes on a copy; set on the shared type, it would make null acceptable
            // wherever that type is used.
            auto copy = std::make_shared<CatalogueType>(*named);
            copy->nullable = true;
            return copy;
        }
        for (const KindName& k : kKinds)
            if (name == QLatin1String(k.name)) {
                type->kind = k.kind;
                // A bare "object" or "array" takes any members.
                type->open = k.kind == Kind::Object;
                // A list type needs an item type, as checkValue, describe, sample and misfits
                // follow the pointer without a test.
                if (k.kind == Kind::Array)
                    type->item = std::make_shared<CatalogueType>();
                return type;
            }
        *error = QStringLiteral("unknown type \"%1\"").arg(name);
        return {};
    }
    if (!json.isObject()) {
        *error = QStringLiteral("a type is a name or an object");
        return {};
    }
    const QJsonObject o = json.toObject();
    if (o.contains(QStringLiteral("type"))) {
        // Starts from a copy of the base, so that the settings below can refine it without
        // changing a shared named type.
        const TypePtr base = parseType(o.value(QStringLiteral("type")), error);
        if (!base)
            return {};
        *type = *base;
    } else if (o.contains(QStringLiteral("object"))) {
        type->kind = Kind::Object;
        const QJsonObject keys = o.value(QStringLiteral("object")).toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            CatalogueType::Key key;
            key.name = it.key();
            // A question mark at the end of a key marks it optional and is not part of the name:
            // "bid?" is the optional key bid.
            if (key.name.endsWith(u'?')) {
                key.name.chop(1);
                key.optional = true;
            }
            key.type = parseType(it.value(), error);
            // Each level puts its key in front, so a nested fault reads as a path, such as key
            // "a": key "b": unknown type "x".
            if (!key.type) {
                *error = QStringLiteral("key \"%1\": ").arg(key.name) + *error;
                return {};
            }
            type->keys.push_back(std::move(key));
        }
        // Objects are closed unless the file says otherwise: checkValue then reports keys that are
        // not listed.
        type->open = o.value(QStringLiteral("open")).toBool();
    } else if (o.contains(QStringLiteral("array")) || o.contains(QStringLiteral("map"))) {
        const bool array = o.contains(QStringLiteral("array"));
        type->kind = array ? Kind::Array : Kind::Map;
        type->item =
            parseType(o.value(array ? QStringLiteral("array") : QStringLiteral("map")), error);
        if (!type->item)
            return {};
        // -1 when there is no max, which checkValue reads as any length.
        type->max = o.value(QStringLiteral("max")).toInt(-1);
    } else if (o.contains(QStringLiteral("oneOf"))) {
        // The options keep the order of the file. checkValue tries them in that order and sample
        // builds the first one.
        type->kind = Kind::OneOf;
        for (const QJsonValue& option : o.value(QStringLiteral("oneOf")).toArray()) {
            TypePtr t = parseType(option, error);
            if (!t)
                return {};
            type->options.push_back(std::move(t));
        }
        // sample takes the first option without a test, so there has to be one.
        if (type->options.empty()) {
            *error = QStringLiteral("oneOf without options");
            return {};
        }
    } else {
        *error = QStringLiteral("a type object wants type, object, array, map or oneOf");
        return {};
    }
    // This can add nullable to a base type but not take it away.
    if (o.value(QStringLiteral("nullable")).toBool())
        type->nullable = true;
    // With a base type, these values are added to those the base already allows; they do not
    // replace them.
    for (const QJsonValue& v : o.value(QStringLiteral("values")).toArray())
        type->values.push_back(fromJson(v));
    if (o.contains(QStringLiteral("pattern"))) {
        type->pattern = QRegularExpression(o.value(QStringLiteral("pattern")).toString());
        // A bad expression is refused while loading, since checkValue would skip an invalid
        // pattern and let any text through.
        if (!type->pattern.isValid()) {
            *error = QStringLiteral("bad pattern: ") + type->pattern.errorString();
            return {};
        }
        type->pattern.optimize();
    }
    if (o.contains(QStringLiteral("example")))
        type->example = fromJson(o.value(QStringLiteral("example")));
    // Runs after kind and pattern are set, as those are what an allowed value can still break. An
    // int with the values 1 and 2.5 is refused because of 2.5.
    for (const Value& v : type->values) {
        if (!checkValue(*type, v).isEmpty()) {
            *error = QStringLiteral("an allowed value does not fit its own type");
            return {};
        }
    }
    return type;
}

// Reads the arguments and the rest type of a command or server call. On false, *out may be partly
// filled and the caller has to drop it; both callers in parse give up at that point.
bool Catalogue::parseSignature(const QString& name, const QJsonObject& json,
                               CatalogueSignature* out, QString* error) const
{
    out->name = name;
    bool optionalSeen = false;
    for (const QJsonValue& a : json.value(QStringLiteral("args")).toArray()) {
        const QJsonObject arg = a.toObject();
        CatalogueArg parsed;
        parsed.name = arg.value(QStringLiteral("name")).toString();
        parsed.optional = arg.value(QStringLiteral("optional")).toBool();
        parsed.type = parseType(arg.value(QStringLiteral("type")), error);
        // Covers two faults: a type that did not parse, with its own text, and an argument without
        // a name.
        if (!parsed.type || parsed.name.isEmpty()) {
            *error = QStringLiteral("%1: argument %2: %3")
                         .arg(name)
                         .arg(out->args.size() + 1)
                         .arg(parsed.type ? QStringLiteral("no name") : *error);
            return false;
        }
        // minArgs stops at the first optional argument, so a required one behind it would go
        // uncounted.
        if (optionalSeen && !parsed.optional) {
            *error = name + QStringLiteral(": a required argument after an optional one");
            return false;
        }
        optionalSeen = parsed.optional;
        out->args.push_back(std::move(parsed));
    }
    if (json.contains(QStringLiteral("rest"))) {
        out->rest = parseType(json.value(QStringLiteral("rest")), error);
        if (!out->rest) {
            *error = name + QStringLiteral(": rest: ") + *error;
            return false;
        }
    }
    return true;
}

// Replaces the whole content of the catalogue. On a fault it stops and returns the text, with the
// tables filled up to that point; pointers and references handed out earlier are no longer valid
// either way.
QString Catalogue::parse(const QJsonObject& document)
{
    *this = Catalogue();
    QString error;
    const QJsonObject types = document.value(QStringLiteral("types")).toObject();
    // Named types may use each other in any order, without cycles.
    QStringList pending = types.keys();
    // Goes over the unresolved types until none are left. If a uses @b and b stands alone, the
    // first pass fails on a and takes b, and the second takes a.
    while (!pending.isEmpty()) {
        const qsizetype before = pending.size();
        for (qsizetype i = 0; i < pending.size();) {
            QString why;
            const TypePtr t = parseType(types.value(pending[i]), &why);
            if (t) {
                m_named.insert(pending[i], t);
                // Removing moves the next name to position i, so i stays as it is.
                pending.removeAt(i);
            } else {
                error = QStringLiteral("type \"%1\": %2").arg(pending[i], why);
                ++i;
            }
        }
        // A pass that resolves nothing means a cycle or a type that is truly wrong; more passes
        // would give the same result. The last fault of the pass is reported.
        if (pending.size() == before)
            return m_error = error;
    }

    for (const QJsonValue& c : document.value(QStringLiteral("commands")).toArray()) {
        const QJsonObject o = c.toObject();
        CatalogueCommand command;
        const QString name = o.value(QStringLiteral("name")).toString();
        // The name is the key of the index, so a second command with the same name would hide the
        // first.
        if (name.isEmpty() || m_commandIndex.contains(name))
            return m_error = QStringLiteral("a command without a name, or twice: ") + name;
        if (!parseSignature(name, o, &command, &error))
            return m_error = error;
        const QJsonObject answer = o.value(QStringLiteral("answer")).toObject();
        if (answer.contains(QStringLiteral("reply"))) {
            command.answer.reply = parseType(answer.value(QStringLiteral("reply")), &error);
            if (!command.answer.reply)
                return m_error = name + QStringLiteral(": reply: ") + error;
        }
        QJsonArray calls = answer.value(QStringLiteral("calls")).toArray();
        // A single call may be written straight into the answer instead of a calls list. It uses
        // the same two keys, so the answer object itself is added as one more call.
        if (answer.contains(QStringLiteral("call")))
            calls.append(answer);
        for (const QJsonValue& call : calls)
            command.answer.calls.push_back(
                {call[QStringLiteral("call")].toString(), call[QStringLiteral("type")].toString()});
        // The index holds positions and not pointers, because the vector may move its items while
        // it grows. The size before the push is the position of the new command.
        m_commandIndex.insert(name, int(m_commands.size()));
        m_commands.push_back(std::move(command));
    }

    const QJsonObject receivers = document.value(QStringLiteral("serverCalls")).toObject();
    for (auto r = receivers.begin(); r != receivers.end(); ++r) {
        m_receiverNames.append(r.key());
        // Calls are kept per receiver, so two receivers can have calls of the same name. The
        // vector keeps them for listing and the index finds one by name; the two have to be filled
        // together.
        std::vector<CatalogueSignature>& calls = m_calls[r.key()];
        QHash<QString, int>& index = m_callIndex[r.key()];
        const QJsonObject o = r.value().toObject();
        for (auto c = o.begin(); c != o.end(); ++c) {
            CatalogueSignature signature;
            if (!parseSignature(c.key(), c.value().toObject(), &signature, &error))
                return m_error = r.key() + QStringLiteral(".") + error;
            index.insert(c.key(), int(calls.size()));
            calls.push_back(std::move(signature));
        }
    }

    const QJsonObject messages = document.value(QStringLiteral("messages")).toObject();
    for (auto m = messages.begin(); m != messages.end(); ++m) {
        // A message lists its keys directly. Wrapping them as an object type reuses that branch,
        // with its optional marks, and gives a closed object, as no open flag is passed.
        const TypePtr t = parseType(QJsonObject{{QStringLiteral("object"), m.value()}}, &error);
        if (!t)
            return m_error = QStringLiteral("message \"%1\": %2").arg(m.key(), error);
        m_messageNames.append(m.key());
        m_messages.insert(m.key(), t);
    }

    // Every answer names a call and message type that the file has.
    for (const CatalogueCommand& command : m_commands)
        for (const CatalogueAnswer::Call& call : command.answer.calls) {
            // The loop variable hides the method of the same name, hence this->. The check waits
            // until the end because commands are read before server calls and messages.
            if (!this->call(FMS_RESPONSE, call.name))
                return m_error = command.name + QStringLiteral(": answered by an unknown call ") +
                                 call.name;
            // Only this call carries a typed message, so only here does the message type have to
            // be known.
            if (call.name == RESPONSE_FMS && !message(call.messageType))
                return m_error = command.name +
                                 QStringLiteral(": answered by an unknown message type \"%1\"")
                                     .arg(call.messageType);
        }
    // Still empty at this point, as parse began with a fresh catalogue.
    return m_error;
}

// Null for an unknown name. The pointer leads into m_commands and holds until the next parse.
const CatalogueCommand* Catalogue::command(const QString& name) const
{
    const auto it = m_commandIndex.constFind(name);
    return it == m_commandIndex.constEnd() ? nullptr : &m_commands[size_t(*it)];
}

const std::vector<CatalogueSignature>& Catalogue::calls(const QString& receiver) const
{
    // A shared empty list, so that an unknown receiver can get a reference too.
    static const std::vector<CatalogueSignature> none;
    const auto it = m_calls.constFind(receiver);
    return it == m_calls.constEnd() ? none : *it;
}

// Null when either the receiver or the call is unknown. A position found in the index is valid in
// the vector of the same receiver.
const CatalogueSignature* Catalogue::call(const QString& receiver, const QString& name) const
{
    const auto r = m_callIndex.constFind(receiver);
    if (r == m_callIndex.constEnd())
        return nullptr;
    const auto it = r->constFind(name);
    return it == r->constEnd() ? nullptr : &m_calls.find(receiver)->at(size_t(*it));
}

const CatalogueType* Catalogue::message(const QString& type) const
{
    const auto it = m_messages.constFind(type);
    return it == m_messages.constEnd() ? nullptr : it->get();
}

// An empty text means that the arguments fit.
QString Catalogue::checkCommand(const QString& name, const rtmp::Args& args) const
{
    const CatalogueCommand* c = command(name);
    return c ? checkArgs(*c, args) : QStringLiteral("unknown command");
}

QString Catalogue::checkCall(const QString& receiver, const QString& name,
                             const rtmp::Args& args) const
{
    const CatalogueSignature* c = call(receiver, name);
    return c ? checkArgs(*c, args) : QStringLiteral("%1 has no call \"%2\"").arg(receiver, name);
}

// Checks the number of arguments first, then each one against its type, and stops at the first
// fault. Positions in the text count from 1.
QString Catalogue::checkArgs(const CatalogueSignature& signature, const rtmp::Args& args) const
{
    const int n = int(args.size());
    const int least = signature.minArgs();
    const int most = signature.maxArgs();
    if (n < least || (most >= 0 && n > most)) {
        // Three wordings: "at least 1" with a rest type, "2" for a fixed number, "1 to 3" with
        // optional arguments.
        const QString wanted = most < 0        ? QStringLiteral("at least %1").arg(least)
                               : least == most ? QString::number(least)
                                               : QStringLiteral("%1 to %2").arg(least).arg(most);
        return QStringLiteral("%1 argument%2, wants %3")
            .arg(n)
            .arg(n == 1 ? QString() : QStringLiteral("s"))
            .arg(wanted);
    }
    for (int i = 0; i < n; ++i) {
        const bool extra = i >= int(signature.args.size());
        // Without a rest type the count check has already refused extra arguments, so rest is set
        // whenever it is used here.
        const CatalogueType& type = extra ? *signature.rest : *signature.args[size_t(i)].type;
        const QString fault = checkValue(type, args[size_t(i)]);
        if (!fault.isEmpty())
            return QStringLiteral("argument %1 (%2): ")
                       .arg(i + 1)
                       .arg(extra ? QStringLiteral("rest") : signature.args[size_t(i)].name) +
                   fault;
    }
    return {};
}

// Checks one value and what is inside it, depth first. An empty text is a fit; otherwise it is the
// first fault, with the way to it in front, such as key "items": item 2: wants an int, got null.
// Items count from 0 here.
QString Catalogue::checkValue(const CatalogueType& type, const Value& value) const
{
    // A permitted null ends the check at once, so it does not have to appear among the allowed
    // values or match the pattern.
    if (value.isNull() && type.nullable)
        return {};
    const auto wants = [&]() -> QString {
        return QStringLiteral("wants ") + describe(type) + QStringLiteral(", got ") + seen(value);
    };
    switch (type.kind) {
    case Kind::Any:
        return {};
    case Kind::Id:
    case Kind::String:
        // An id differs from a string in that it must not be empty.
        if (!value.isString() || (type.kind == Kind::Id && value.toString().isEmpty()))
            return wants();
        // The match is a search, so a pattern that is to cover the whole text needs its own
        // anchors. A type without a pattern holds an empty one and is skipped.
        if (type.pattern.isValid() && !type.pattern.pattern().isEmpty() &&
            !type.pattern.match(value.toString()).hasMatch())
            return QStringLiteral("%1 does not match %2").arg(shown(value), type.pattern.pattern());
        break;
    case Kind::Bool:
        if (!value.isBool())
            return wants();
        break;
    case Kind::Int:
        // A whole number sent as a double passes: 49.0 fits, 1.5 does not. NaN differs from itself
        // and so fails too.
        if (!value.isNumber() ||
            (value.isDouble() && value.toDouble() != std::trunc(value.toDouble())))
            return wants();
        break;
    case Kind::Number:
        if (!value.isNumber())
            return wants();
        break;
    case Kind::Bytes:
        if (value.type() != amf::Type::ByteArray)
            return wants();
        break;
    case Kind::Object:
    case Kind::Message: {
        const auto object = value.asObject();
        // Objects with a class name are refused, even if their keys would fit.
        if (!object || !object->className.isEmpty())
            return wants();
        const CatalogueType* shape = &type;
        // For a message the value picks its own shape through its "type" text; the keys are then
        // checked against that shape.
        if (type.kind == Kind::Message) {
            const Value kind = object->value(u"type");
            if (!kind.isString())
                return QStringLiteral("a message without a text \"type\"");
            shape = message(kind.toString());
            if (!shape)
                return QStringLiteral("unknown message type \"%1\"").arg(kind.toString());
        }
        for (const CatalogueType::Key& key : shape->keys) {
            const Value member = object->value(key.name);
            // A key that is there but holds undefined is treated like a missing one. A null is
            // not: it goes on to the check of the key's type.
            if (member.isUndefined()) {
                if (key.optional)
                    continue;
                return QStringLiteral("key \"%1\" missing").arg(key.name);
            }
            const QString fault = checkValue(*key.type, member);
            if (!fault.isEmpty())
                return QStringLiteral("key \"%1\": ").arg(key.name) + fault;
        }
        // Runs after the listed keys, so a missing or wrong key is reported before an unknown one.
        if (!shape->open) {
            for (const auto& [name, member] : object->properties) {
                // The "type" text has already chosen the shape, so it is accepted without being
                // listed there.
                if (type.kind == Kind::Message && name == u"type")
                    continue;
                const bool known = std::any_of(shape->keys.begin(), shape->keys.end(),
                                               [&](const auto& k) { return k.name == name; });
                if (!known)
                    return QStringLiteral("unknown key \"%1\"").arg(name);
            }
        }
        break;
    }
    case Kind::Map: {
        const auto object = value.asObject();
        if (!object || !object->className.isEmpty())
            return wants();
        // The keys of a map are data and may be anything; only the members have a type.
        for (const auto& [name, member] : object->properties) {
            const QString fault = checkValue(*type.item, member);
            if (!fault.isEmpty())
                return QStringLiteral("key \"%1\": ").arg(name) + fault;
        }
        break;
    }
    case Kind::Array: {
        const auto array = value.asArray();
        bool dense = false;
        const std::vector<Value> items = array ? denseItems(*array, &dense) : std::vector<Value>{};
        // A value that is not an array and an array with gaps in its numbering get the same fault.
        if (!array || !dense)
            return wants();
        if (type.max >= 0 && int(items.size()) > type.max)
            return QStringLiteral("%1 items, wants at most %2").arg(items.size()).arg(type.max);
        for (size_t i = 0; i < items.size(); ++i) {
            const QString fault = checkValue(*type.item, items[i]);
            if (!fault.isEmpty())
                return QStringLiteral("item %1: ").arg(i) + fault;
        }
        break;
    }
    // One fitting form is enough. If none fits, the faults of all forms are joined, as it is not
    // known which one the sender meant.
    case Kind::OneOf: {
        QStringList faults;
        for (const auto& option : type.options) {
            const QString fault = checkValue(*option, value);
            if (fault.isEmpty())
                return {};
            faults.append(fault);
        }
        return QStringLiteral("fits none of its forms: ") + faults.join(QStringLiteral("; "));
    }
    }
    // Reached once kind and pattern fit. sameValue lets a number match in either AMF form, so an
    // allowed 7 accepts 7.0.
    if (!type.values.empty() &&
        std::none_of(type.values.begin(), type.values.end(),
                     [&](const Value& allowed) { return sameValue(allowed, value); })) {
        QStringList allowed;
        for (const Value& v : type.values)
            allowed.append(shown(v));
        return QStringLiteral("%1 is not one of %2").arg(shown(value), allowed.join(u", "));
    }
    return {};
}

// Puts a type into words for the "wants" part of a fault, inner types included. An open object
// with the keys uid and optional bid, nullable, reads: an object {uid, bid?, ...} or null.
QString Catalogue::describe(const CatalogueType& type)
{
    QString text;
    switch (type.kind) {
    case Kind::Object: {
        QStringList keys;
        for (const auto& k : type.keys)
            keys.append(k.name + (k.optional ? QStringLiteral("?") : QString()));
        if (type.open)
            keys.append(QStringLiteral("..."));
        text = QStringLiteral("an object {%1}").arg(keys.join(u", "));
        break;
    }
    case Kind::Map:
        text = QStringLiteral("an object of ") + describe(*type.item);
        break;
    case Kind::Array:
        text = QStringLiteral("an array of ") + describe(*type.item);
        break;
    case Kind::OneOf: {
        QStringList options;
        for (const auto& o : type.options)
            options.append(describe(*o));
        text = QStringLiteral("one of (%1)").arg(options.join(u" | "));
        break;
    }
    case Kind::Int:
        text = QStringLiteral("an int");
        break;
    case Kind::Id:
        text = QStringLiteral("an id");
        break;
    case Kind::Any:
        text = QStringLiteral("anything");
        break;
    default:
        text = QStringLiteral("a ") + QLatin1String(kindName(type.kind));
    }
    return type.nullable ? text + kOrNull : text;
}

// Makes a value for a type: its example if there is one, else its first allowed value, else a
// fixed value for the kind. A pattern is not looked at, so a type with one needs an example or
// allowed values to give a matching text.
Value Catalogue::sample(const CatalogueType& type, bool withOptional) const
{
    if (!type.example.isUndefined())
        return type.example;
    if (!type.values.empty())
        return type.values.front();
    switch (type.kind) {
    case Kind::Any:
        return Value::integer(1);
    case Kind::Id:
        return Value(QStringLiteral("b00000000000000000000000000000b1"));
    case Kind::String:
        return Value(QStringLiteral("text"));
    case Kind::Bool:
        return Value(true);
    case Kind::Int:
        return Value::integer(7);
    case Kind::Number:
        return Value(2.5);
    case Kind::Bytes:
        return Value(QByteArray("\xff\xd8\xff", 3));
    case Kind::Object: {
        Value object = Value::object();
        // withOptional is passed down, so optional keys are in or out at each depth alike.
        for (const auto& key : type.keys)
            if (!key.optional || withOptional)
                object.asObject()->append(key.name, sample(*key.type, withOptional));
        return object;
    }
    case Kind::Map:
        return Value::object({{QStringLiteral("b00000000000000000000000000000b1"),
                               sample(*type.item, withOptional)}});
    case Kind::Array:
        return Value::array({sample(*type.item, withOptional)});
    case Kind::OneOf:
        // parseType refuses a oneOf without options, so the first one exists.
        return sample(*type.options.front(), withOptional);
    case Kind::Message:
        // Any message will do for this kind, so the first one in the catalogue is taken. Without
        // messages the name is empty and the result undefined.
        return sampleMessage(m_messageNames.value(0), withOptional);
    }
    return {};
}

// One value per argument in order. Leaving out the optional ones gives the shortest list that
// checkArgs accepts; nothing is added for a rest type.
rtmp::Args Catalogue::sampleArgs(const CatalogueSignature& signature, bool withOptional) const
{
    rtmp::Args args;
    for (const CatalogueArg& a : signature.args)
        if (!a.optional || withOptional)
            args.push_back(sample(*a.type, withOptional));
    return args;
}

// A sample of the named shape with its type text added, which checkValue needs to find the shape
// again. An unknown name gives undefined.
Value Catalogue::sampleMessage(const QString& type, bool withOptional) const
{
    const CatalogueType* shape = message(type);
    if (!shape)
        return {};
    Value object = sample(*shape, withOptional);
    // The type goes in front of the other keys, so it is the first one in the object's order.
    object.asObject()->properties.insert(object.asObject()->properties.begin(),
                                         {QStringLiteral("type"), Value(type)});
    return object;
}

// Builds pairs of a label and a value, each aimed at one rule of the type. The order matters: for
// keys and items the last row of the inner type is the one used, so later rows stand for the more
// specific rules.
std::vector<std::pair<std::string, Value>> Catalogue::misfits(const CatalogueType& type) const
{
    // A value that fits none of a oneOf's forms.
    const auto fitsNone = [this](const CatalogueType& t) {
        // Tries a fixed list and takes the first value that the type refuses. For a oneOf of bool
        // and string, true and "zz" fit, so 12345 is returned. If all of them fit, the result is
        // undefined.
        for (const Value& v : {Value(true), Value("zz"), Value::integer(12345), Value(1.5),
                               Value::object(), Value::array(), Value::null()})
            if (!checkValue(t, v).isEmpty())
                return v;
        return Value();
    };

    std::vector<std::pair<std::string, Value>> rows;
    // Anything fits this kind, so there is no row. Keys and items of this kind then add none
    // either.
    if (type.kind == Kind::Any)
        return rows;
    if (!type.nullable)
        rows.push_back({"Null", Value::null()});
    switch (type.kind) {
    case Kind::Id:
        rows.push_back({"Number", Value::integer(7)});
        // Comes last for an id, so an object with the id key uid gets the row Key_uid_Empty,
        // unless a rule further down adds a later one.
        rows.push_back({"Empty", Value(QString())});
        break;
    case Kind::String:
        rows.push_back({"Number", Value::integer(7)});
        break;
    case Kind::Bool:
        rows.push_back({"Text", Value("true")});
        break;
    case Kind::Int:
        rows.push_back({"Fraction", Value(1.5)});
        rows.push_back({"Text", Value("7")});
        break;
    case Kind::Number:
        rows.push_back({"Text", Value("1")});
        break;
    case Kind::Bytes:
        rows.push_back({"Text", Value("x")});
        break;
    case Kind::Object: {
        rows.push_back({"Text", Value("x")});
        for (size_t i = 0; i < type.keys.size(); ++i) {
            const auto& key = type.keys[i];
            if (!key.optional) {
                // Starts from a full sample and takes away one key, so that the missing key is the
                // fault being tested. Optional keys get no such row, as leaving them out is
                // allowed.
                Value missing = sample(type, true);
                missing.asObject()->remove(key.name);
                rows.push_back({"Missing_" + key.name.toStdString(), missing});
            }
            // One row per key is enough here: it shows that the check reaches into the key, while
            // the inner type has its own rows.
            const auto wrong = misfits(*key.type);
            if (!wrong.empty()) {
                Value bad = sample(type, true);
                bad.asObject()->insert(key.name, wrong.back().second);
                rows.push_back({"Key_" + key.name.toStdString() + "_" + wrong.back().first, bad});
            }
        }
        // An open object accepts unknown keys, so the row would not be a misfit there.
        if (!type.open) {
            Value extra = sample(type, true);
            extra.asObject()->append(QStringLiteral("unknownKey"), Value(1));
            rows.push_back({"UnknownKey", extra});
        }
        break;
    }
    case Kind::Map:
    case Kind::Array: {
        rows.push_back({"Text", Value("x")});
        const auto wrong = misfits(*type.item);
        // One bad item in an otherwise correct list or map, labelled after the inner fault, such
        // as Item_Fraction for a list of ints.
        if (!wrong.empty()) {
            const Value item = wrong.back().second;
            rows.push_back({"Item_" + wrong.back().first,
                            type.kind == Kind::Array
                                ? Value::array({item})
                                : Value::object({{QStringLiteral("b1"), item}})});
        }
        // One item more than allowed, each of them a good one: with a max of 3 the array has 4, so
        // the length is what is wrong.
        if (type.max >= 0)
            rows.push_back({"TooLong", Value::array(std::vector<Value>(size_t(type.max) + 1,
                                                                       sample(*type.item)))});
        break;
    }
    case Kind::OneOf:
        rows.push_back({"FitsNoForm", fitsNone(type)});
        break;
    default:
        break;
    }
    if (!type.values.empty()) {
        const Value& first = type.values.front();
        // Keeps the kind of the allowed values, so that the kind check passes and the list of
        // values is what refuses it. A boolean is turned round, which suits a type that allows a
        // single one.
        Value other = first.isString() ? Value("not-allowed")
                      : first.isBool() ? Value(!first.toBool())
                                       : Value::integer(12345);
        rows.push_back({"NotAllowed", other});
    }
    // Last of all, so for a key or item with a pattern this is the row that its outer type picks
    // up.
    if (type.pattern.isValid() && !type.pattern.pattern().isEmpty())
        rows.push_back({"NoMatch", Value("NO MATCH")});
    return rows;
}

} // namespace zb::standin
