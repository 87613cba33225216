#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace zb::standin {

// One type of the catalogue file, compiled from its JSON form (see the file's "about").
struct CatalogueType {
    enum class Kind : quint8 {
        Any,
        Id, // a non-empty String
        String,
        Bool,
        Int, // a Number with an integral value: AMF numbers are doubles
        Number,
        Bytes,
        Object,
        Map, // an object keyed by ids, every value of one type
        Array,
        OneOf,
        Message, // a `responseFMS` message: an object whose "type" names its keys
    };
    struct Key {
        QString name;
        bool optional = false;
        std::shared_ptr<const CatalogueType> type;
    };

    Kind kind = Kind::Any;
    bool nullable = false;
    bool open = false; // Object: keys not listed may come
    int max = -1;      // Array: the most items; -1 for no bound
    std::vector<amf::Value> values;
    QRegularExpression pattern; // String and Id; checked when valid
    amf::Value example;         // what samples take instead of made-up values
    std::vector<Key> keys;
    std::shared_ptr<const CatalogueType> item; // Array items, Map values
    std::vector<std::shared_ptr<const CatalogueType>> options;
};

struct CatalogueArg {
    QString name;
    std::shared_ptr<const CatalogueType> type;
    bool optional = false; // may be left off, with every argument after it
};

// A command's or a server call's positional arguments.
struct CatalogueSignature {
    QString name;
    std::vector<CatalogueArg> args;
    std::shared_ptr<const CatalogueType> rest; // any number of further arguments; none: no more

    int minArgs() const;
    int maxArgs() const; // -1 when `rest` takes more
};

// What answers a command: nothing, a value for the result handler, or one of the server
// calls named (for `responseFMS` with the message type).
struct CatalogueAnswer {
    struct Call {
        QString name;
        QString messageType;
    };
    std::shared_ptr<const CatalogueType> reply;
    std::vector<Call> calls;
    bool none() const { return !reply && calls.empty(); }
};

struct CatalogueCommand : CatalogueSignature {
    CatalogueAnswer answer;
};

// The main connection's protocol, read from one data file: the client's commands and the
// server's calls on each of the client's objects, each checked argument by argument.
class Catalogue {
public:
    static inline const QString FMS_RESPONSE = QStringLiteral("FMSResponse");
    static inline const QString RESPONSE_FMS = QStringLiteral("responseFMS");

    // The file in the source tree.
    static QString defaultPath();
    // The default file, read once; a program that cannot read it has `error()` set.
    static const Catalogue& builtIn();

    // Empty when the file was read and every type in it is well-formed.
    QString load(const QString& path);
    QString parse(const QJsonObject& document);
    QString error() const { return m_error; }

    const std::vector<CatalogueCommand>& commands() const { return m_commands; }
    const CatalogueCommand* command(const QString& name) const;
    // "FMSResponse", "LiveResp", "chat", "newcomer", "preview", "profiles".
    QStringList receivers() const { return m_receiverNames; }
    const std::vector<CatalogueSignature>& calls(const QString& receiver) const;
    const CatalogueSignature* call(const QString& receiver, const QString& name) const;
    QStringList messageTypes() const { return m_messageNames; }
    // The message's keys besides "type"; null for an unknown type.
    const CatalogueType* message(const QString& type) const;

    // Each is empty when the call is right, else what is wrong, for a reader.
    QString checkCommand(const QString& name, const rtmp::Args& args) const;
    QString checkCall(const QString& receiver, const QString& name, const rtmp::Args& args) const;
    QString checkArgs(const CatalogueSignature& signature, const rtmp::Args& args) const;
    QString checkValue(const CatalogueType& type, const amf::Value& value) const;

    // Well-typed values made from the types: the first allowed value or the example where the
    // type has one; optional keys and arguments only `withOptional`.
    amf::Value sample(const CatalogueType& type, bool withOptional = false) const;
    rtmp::Args sampleArgs(const CatalogueSignature& signature, bool withOptional = false) const;
    amf::Value sampleMessage(const QString& type, bool withOptional = false) const;
    // Values that `type` refuses, each named by what is wrong with it ("Null", "Fraction",
    // "Missing_iid", ...); none for a type that takes anything. For tables of bad input.
    std::vector<std::pair<std::string, amf::Value>> misfits(const CatalogueType& type) const;

    // A reader's name of a type ("an id", "an object {a, b?}", "one of ...").
    static QString describe(const CatalogueType& type);

private:
    using TypePtr = std::shared_ptr<const CatalogueType>;
    TypePtr parseType(const QJsonValue& json, QString* error) const;
    bool parseSignature(const QString& name, const QJsonObject& json, CatalogueSignature* out,
                        QString* error) const;

    QString m_error;
    QHash<QString, TypePtr> m_named;
    std::vector<CatalogueCommand> m_commands;
    QHash<QString, int> m_commandIndex;
    QStringList m_receiverNames;
    QHash<QString, std::vector<CatalogueSignature>> m_calls;
    QHash<QString, QHash<QString, int>> m_callIndex;
    QStringList m_messageNames;
    QHash<QString, TypePtr> m_messages;
};

} // namespace zb::standin
