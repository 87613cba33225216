/*
 * Holds the claim reason codes as shared strings, with a check that a string is one of them.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace lumo {

// The reason codes of claims, sent as they are.
namespace FineType {
// The value differs from the constant's name, so compare with the constant and not with a retyped
// name.
inline const QString PORN = QStringLiteral("porno");
inline const QString CHILDREN = QStringLiteral("children");
inline const QString DRUGS = QStringLiteral("drugs");
inline const QString EXTREMISM = QStringLiteral("extremism");
inline const QString SUICIDE = QStringLiteral("suicide");
inline const QString SPAM = QStringLiteral("spam");
inline const QString STRONG = QStringLiteral("strong");
inline const QString THREAT = QStringLiteral("threat");

// Compares whole strings and case: "spam" passes, "Spam" and an empty string do not.
inline bool isCode(const QString& code)
{
    static const QStringList all{PORN, CHILDREN, DRUGS, EXTREMISM, SUICIDE, SPAM, STRONG, THREAT};
    return all.contains(code);
}
} // namespace FineType

} // namespace lumo
