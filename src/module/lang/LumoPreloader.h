#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lumo {

class JSONSimpleResourceLoader;

// The observable face of the preloader's static fields, for bindings and QML.
class PreloaderFields : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DFLT_LANG READ dfltLang NOTIFY dfltLangChanged)
    Q_PROPERTY(QString direction READ direction NOTIFY directionChanged)
public:
    QString dfltLang() const;
    QString direction() const;

signals:
    void dfltLangChanged(const QString& oldValue, const QString& newValue);
    void directionChanged(const QString& oldValue, const QString& newValue);
};

// The module's first object: chooses the interface language and direction, loads the string
// bundles (English behind the chosen language), and lets the application on stage only once
// both the strings and the framework's initialisation of the application are in.
class LumoPreloader : public QObject {
    Q_OBJECT
public:
    static inline const QString FONT_BASE = QStringLiteral("Arial");
    static inline const QString FONT_EXTRA = QStringLiteral("myCustomFamily");
    static inline const QString FONT_EXTRA_REGULAR = QStringLiteral("robotoRegular");
    static inline const QString BUNDLE_SET_ID = QStringLiteral("10105");

    explicit LumoPreloader(QObject* parent = nullptr);
    ~LumoPreloader() override;

    static QString DFLT_LANG();
    static void setDFLT_LANG(const QString& lang);
    static QString direction();
    static void setDirection(const QString& direction);
    static PreloaderFields& fields();

    // The one bundle loader of the process; its host is the "hosts.locale" setting.
    static JSONSimpleResourceLoader& jsonResourceLoader();

    // The system's interface language; tests install another source.
    static void setSystemLanguageSource(std::function<QString()> source);

    // The two-letter interface language for the launch parameters and the system language.
    static QString chooseLanguage(const QVariantMap& launchParams, const QString& systemLanguage);
    // The locale chain of a language: English last, and alone for English.
    static QStringList chainFor(const QString& lang);

    // Start: the language and direction, then the string load. `launchParams` are the
    // module's launch parameters.
    void initialize(const QVariantMap& launchParams);

    // The framework has finished creating and initialising the application object.
    void applicationInitialized();

    bool stringsDone() const { return m_stringsDone; }
    bool initDone() const { return m_initDone; }
    bool isComplete() const { return m_completeSent; }

    // Restores the static fields (tests, a new run of the module).
    static void reset();

signals:
    // Both strings and initialisation are in: put the application on stage.
    void complete();

private:
    void onStringsLoaded();
    void maybeComplete();

    bool m_stringsDone = false;
    bool m_initDone = false;
    bool m_completeSent = false;
    QMetaObject::Connection m_loaderConnection;
};

} // namespace lumo
