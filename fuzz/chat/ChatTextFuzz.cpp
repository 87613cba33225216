// Templates and markup come from the string bundles and the server's rules. First byte: bit 0
// markup (else a template), bit 1 right-to-left, bit 2 the text as UTF-16 (else UTF-8).
#include "module/chat/text/HTMLText.h"
#include "module/chat/text/RichMarkup.h"
#include "module/chat/text/SmartText.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/users/User.h"

#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>

using namespace lumo;

namespace {

// The statics are set up on the first call only, so one application serves every input of the
// process. QGuiApplication keeps using `argc` and `argv`, which therefore have to live as long as
// it does.
void ensureGuiApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Stands before `app` because the platform plugin is chosen when the application is
    // constructed.
    static const bool env = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    // Never destroyed: at exit the font cache's thread storage is gone before statics are.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)env;
    (void)app;
}

// Checks what holds for any laid-out text: there is at least one line, and each region has an
// active element and a line index within range.
void checkLine(SmartText& line)
{
    const int h = line.render(200);
    if (line.lineCount() < 1 || h < -8)
        std::abort();
    for (const SmartText::Region& r : line.regions())
        if (!r.element || !r.element->active() || r.line < 0 || r.line >= line.lineCount())
            std::abort();
    // Laid out again at the same width nothing changes.
    if (line.render(200) != h)
        std::abort();
}

// Offers a value of each sort a placeholder may meet, including one under the empty key.
void checkTemplate(const QString& base)
{
    static const UserPtr user = [] {
        UserPtr u = User::make(QStringLiteral("a0000000000000000000000000000001"));
        u->setName(QStringLiteral("Anna"));
        return u;
    }();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QVariantMap values{
        {QStringLiteral("u"), QVariant::fromValue(user)},
        {QStringLiteral("l"), QVariant::fromValue(LinkModel(
                                  QStringLiteral("go"), [] {}, QStringLiteral("\ue806")))},
        {QStringLiteral("s"), QStringLiteral("text")},
        {QStringLiteral("n"), 5},
        {QStringLiteral("p"), picture},
        {QStringLiteral(""), QStringLiteral("empty key")},
    };
    SmartText line;
    line.addSmartText(base, values);
    // Each '%' must add at least one element to the first: "a%b%c" needs three or more, and an
    // empty template still needs one.
    if (line.elementsVector().size() < base.count(u'%') + 1)
        std::abort();
    checkLine(line);
}

void checkMarkup(const QString& markup)
{
    const auto runs = RichMarkup::parse(markup);
    if (runs)
        for (const MarkupRun& run : *runs)
            if (run.text.isEmpty())
                std::abort();
    HTMLText field;
    field.setWidth(200);
    field.setText(markup);
    // Exactly one may hold: the markup parsed, or the field refused it. Equal flags mean that the
    // two disagree.
    if (field.refused() == bool(runs))
        std::abort();
    for (const auto& e : field.line()->elementsVector())
        if (e->active() && e->format.color != HTMLText::LINK_COLOR)
            std::abort();
    checkLine(*field.line());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    ensureGuiApp();
    // Module state outlives a call, so it is reset on both sides of the run to keep inputs
    // independent.
    resetModuleState();
    LumoPreloader::setDirection(data[0] & 2 ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    const char* body = reinterpret_cast<const char*>(data) + 1;
    const qsizetype n = qsizetype(size - 1);
    // An odd last byte is dropped by n / 2. This form can carry lone surrogates, which fromUtf8
    // would replace.
    const QString text = (data[0] & 4) ? QString(reinterpret_cast<const QChar*>(body), n / 2)
                                       : QString::fromUtf8(body, n);
    if (data[0] & 1)
        checkMarkup(text);
    else
        checkTemplate(text);
    resetModuleState();
    return 0;
}
