// A string file from the locale host becomes a bundle that every shown text is looked up in.
// The first byte picks the interface language, the rest is the reply body.
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <QByteArray>
#include <QStringList>

using namespace lumo;

namespace {

const std::array<QString, 8> kLangs = {
    QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("fr"),
    QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("de"), QStringLiteral("pt")};

const std::array<qint32, 9> kCounts = {
    0, 1, 2, 5, 11, 21, 112, -1, std::numeric_limits<qint32>::min()};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString lang = kLangs[data[0] % kLangs.size()];
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const std::optional<QJsonObject> bundle = JSONSimpleResourceLoader::parseBundle(body);
    if (!bundle)
        return 0;

    StringStore& store = StringStore::instance();
    store.reset();
    LumoPreloader::setDFLT_LANG(lang);
    // The same file merged as the language's own and as the English fallback, as a chain loads.
    store.setLocaleChain({lang, QStringLiteral("en")});
    store.merge(QStringLiteral("en"), StringStore::BASE, *bundle);
    store.merge(lang, StringStore::BASE, *bundle);
    if (store.getString(StringStore::CORE, QStringLiteral("truncationIndicator"), {}, lang) !=
        QStringLiteral("\u2026"))
        std::abort();

    const QStringList params = {QStringLiteral("{1}"), QStringLiteral("%x%"),
                                QStringLiteral("{0}")};
    for (auto it = bundle->begin(); it != bundle->end(); ++it) {
        const QString key = it.key();
        const std::optional<QString> plain = store.getString(StringStore::BASE, key);
        // Every merged key is found, unchanged when there is nothing to substitute.
        if (!plain || *plain != StringStore::valueText(it.value()))
            std::abort();
        const std::optional<QString> filled = store.getString(StringStore::BASE, key, params);
        if (!filled)
            std::abort();
        const QString viaStr = Str::getBase(key, params.at(0), params.at(1), params.at(2));
        if (viaStr != (filled->isEmpty() ? key : *filled))
            std::abort();
        for (const qint32 n : kCounts) {
            (void)Str::getPluralPhrase(key, n);
            (void)Str::getPluralForm(key, n);
        }
        (void)Str::getParsed(key, {{QStringLiteral("x"), 3}});
    }
    // A key no bundle holds reads as itself.
    const QString missing = QStringLiteral("\u0001missing");
    if (!bundle->contains(missing) && Str::getBase(missing) != missing)
        std::abort();
    return 0;
}
