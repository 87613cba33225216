/*
 * Chooses the interface language and writing direction at start-up and holds complete() back until
 * two independent events have happened. initialize() publishes the language, then starts the
 * shared loader; its completion signal and applicationInitialized() each set a flag, in either
 * order, and maybeComplete() checks both. Language, direction and the system-language source live
 * in one process-wide State, so they outlast a preloader object until reset(), whereas the flags
 * belong to the object.
 */
#include "module/lang/LumoPreloader.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/Langs.h"
#include "platform/config/Deployment.h"

#include <QLocale>

namespace lumo {

namespace {

struct State {
    QString dfltLang = QStringLiteral("en");
    QString direction = QStringLiteral("ltr");
    std::function<QString()> systemLanguage;
};

State& state()
{
    static State s;
    return s;
}

QString systemLanguage()
{
    if (state().systemLanguage)
        return state().systemLanguage();
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? QString() : ui.first();
}

} // namespace

QString PreloaderFields::dfltLang() const
{
    return state().dfltLang;
}
QString PreloaderFields::direction() const
{
    return state().direction;
}

LumoPreloader::LumoPreloader(QObject* parent) : QObject(parent) {}

LumoPreloader::~LumoPreloader()
{
    disconnect(m_loaderConnection);
}

QString LumoPreloader::DFLT_LANG()
{
    return state().dfltLang;
}

void LumoPreloader::setDFLT_LANG(const QString& lang)
{
    if (lang == state().dfltLang)
        return;
    // The new value is stored before the signal goes out, so a slot that reads DFLT_LANG() gets
    // it; setting an equal value emits nothing.
    const QString old = std::exchange(state().dfltLang, lang);
    emit fields().dfltLangChanged(old, lang);
}

QString LumoPreloader::direction()
{
    return state().direction;
}

void LumoPreloader::setDirection(const QString& direction)
{
    if (direction == state().direction)
        return;
    const QString old = std::exchange(state().direction, direction);
    emit fields().directionChanged(old, direction);
}

PreloaderFields& LumoPreloader::fields()
{
    static PreloaderFields f;
    return f;
}

JSONSimpleResourceLoader& LumoPreloader::jsonResourceLoader()
{
    // A static object, not a leaked one: the module can be unloaded, and the loader's end
    // drops its open requests.
    static JSONSimpleResourceLoader loader(BUNDLE_SET_ID);
    // The initialiser runs once, on the first call, so a host set later through setHost() is not
    // overwritten by the configuration.
    static const bool configured = [] {
        loader.setHost(
            zb::config::text(QStringLiteral("hosts.locale"), QStringLiteral("localhost")));
        return true;
    }();
    Q_UNUSED(configured);
    return loader;
}

void LumoPreloader::setSystemLanguageSource(std::function<QString()> source)
{
    state().systemLanguage = std::move(source);
}

QString LumoPreloader::chooseLanguage(const QVariantMap& launchParams,
                                      const QString& systemLanguage)
{
    // A launch parameter wins even when empty; the system's language only when not empty.
    QString code;
    if (launchParams.contains(QStringLiteral("lang")))
        code = launchParams.value(QStringLiteral("lang")).toString();
    else if (!systemLanguage.isEmpty())
        code = systemLanguage;
    else
        return QStringLiteral("en");
    // Whatever correctLang() returns is cut to two characters, so a result of "pt_BR" would become
    // "pt"; only the fallback above skips this step.
    return Langs::correctLang(code).left(2);
}

QStringList LumoPreloader::chainFor(const QString& lang)
{
    if (lang == Langs::en_US)
        return {Langs::en_US};
    return {lang, Langs::en_US};
}

void LumoPreloader::initialize(const QVariantMap& launchParams)
{
    // The loader builds its URLs from this setting, so it has to be set before load().
    Settings::protocol = QStringLiteral("https");
    JSONSimpleResourceLoader& loader = jsonResourceLoader();

    const QString lang = chooseLanguage(launchParams, systemLanguage());
    setDFLT_LANG(lang);
    setDirection(lang.startsWith(Langs::ar_AE) ? QStringLiteral("rtl") : QStringLiteral("ltr"));

    m_loaderConnection = connect(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted, this,
                                 &LumoPreloader::onStringsLoaded);
    loader.load(chainFor(lang));
}

void LumoPreloader::onStringsLoaded()
{
    // Later loads (a language change at run time) no longer concern the preloader.
    disconnect(m_loaderConnection);
    // Set also when files failed to load, since the loader reports completion either way.
    m_stringsDone = true;
    maybeComplete();
}

void LumoPreloader::applicationInitialized()
{
    if (m_initDone)
        return;
    m_initDone = true;
    maybeComplete();
}

void LumoPreloader::maybeComplete()
{
    if (m_completeSent || !m_stringsDone || !m_initDone)
        return;
    // Marked before emitting, so a slot that calls back in cannot cause a second complete() and
    // sees isComplete() as true.
    m_completeSent = true;
    emit complete();
}

void LumoPreloader::reset()
{
    // Going through the setters tells observers of fields() about values that really change.
    setDFLT_LANG(QStringLiteral("en"));
    setDirection(QStringLiteral("ltr"));
    state().systemLanguage = nullptr;
}

namespace {
const ModuleReset registered{ResetOrder::LumoPreloader, &LumoPreloader::reset};
} // namespace

} // namespace lumo
