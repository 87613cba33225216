#pragma once

#include "module/screens/settings/SettingButton.h"
#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/ui/pictures/PictureItem.h"

#include <QList>

namespace lumo {

class CheckedElement;

// A small drawn flag for a language row.
class FlagPicture : public PictureItem {
    Q_OBJECT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    QML_ELEMENT
public:
    explicit FlagPicture(QQuickItem* parent = nullptr);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    static QImage draw(const QString& code, QSize pixels);

signals:
    void codeChanged();

private:
    QString m_code;
};

// A language row: the flag, the language's own name and, on the language in use, a check mark.
class LanguageSettingButton : public SettingButton {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    QML_ELEMENT
public:
    explicit LanguageSettingButton(QQuickItem* parent = nullptr);
    QString locale() const { return m_locale; }
    void setLocale(const QString& locale);
    CheckedElement* checkMark() const { return m_check; }

signals:
    void localeChanged();

protected:
    void prepareParts() override;

private:
    QString m_locale;
    CheckedElement* m_check = nullptr;
};

// The language sheet: one row per language; a tap closes it and switches the interface.
class SwipeChangeLanguage : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QVariantList languages READ languageList CONSTANT)
    QML_ELEMENT
public:
    struct Language {
        QString code;
        QString name; // in the language itself, the same in every interface language
    };
    static const QList<Language>& languages();
    QVariantList languageList() const;

    explicit SwipeChangeLanguage(QQuickItem* parent = nullptr);

    QList<LanguageSettingButton*> rows() const;
    Q_INVOKABLE void choose(const QString& locale);

protected:
    QUrl defaultSkinUrl() const override;
};

} // namespace lumo
