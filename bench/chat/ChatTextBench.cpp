// The rich line against Qt's text layout of the same text: one chat line built and laid out
// cold, the same line asked again at its width, and a history of 25 lines made, laid out and
// painted into pictures.

#include "ManualClock.h"
#include "Paired.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/text/MessageRender.h"
#include "module/core/ModuleState.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

// Three paired benchmarks set a QTextLayout side against a MessageRender side, both on kText and
// at kWidth. On the chat side, message() makes a model, MessageRender::generate() turns it into a
// line, and render() lays that out; the history benchmark also calls toImage(). What separates
// cold from cached is where the line is made: inside the timed lambda or once before it. main()
// must reset the state and fill the pool first, as the messages refer to senders by id.
constexpr int kWidth = 300;
// Latin, Arabic and Korean in one line make both sides deal with right-to-left runs and with more
// than one script.
const QString kText =
    QStringLiteral(" Hello everyone, is anybody watching the broadcast tonight? مرحبا 안녕 :)");

QString sender(int i)
{
    return QStringLiteral("u%1").arg(i, 31, 10, QLatin1Char('0'));
}

// Registers the ids sender(0) to sender(24), the same range that message() wraps its numbers into.
void pool()
{
    for (int i = 0; i < 25; ++i) {
        UserPtr u = User::make(sender(i));
        u->setName(QStringLiteral("User%1").arg(i));
        u->setLvl(i % 25);
        u->setOnline(i % 2);
        PoolUsers::addUser(u);
    }
}

// Only the sender changes with i; the text stays the same, so the two sides of a pair work on
// equal input.
MessageModelPtr message(int i)
{
    auto m = MessageModel::make();
    m->setFromId(sender(i % 25));
    m->setText(kText);
    return m;
}

// Qt's own work for the same text: one layout broken at the width.
double qtLayout(const QString& text)
{
    // Takes the chat's own base font, so that both sides shape the text with the same starting
    // font.
    QTextLayout layout(text, SmartText::baseFormat().font());
    layout.beginLayout();
    double y = 0;
    // createLine() returns an invalid line once the text is used up, which ends the loop. A line's
    // height is known only after its width is set, so y grows last: the lines start at 0, then at
    // the first height, then at the sum of the first two.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kWidth);
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    // The total height gives the caller a result to hand to DoNotOptimize, so the layout can't be
    // dropped as unused work.
    return y;
}

void lineCold(benchmark::State& state)
{
    // Captured by reference and counted up from call to call, so the senders take turns: call 25
    // uses sender(0) again. A fresh line is made per call, so no layout held by an earlier line
    // object is reused.
    int i = 0;
    zb::bench::paired(state,
                      zb::bench::Side{"QTextLayout of the text",
                                      [] { benchmark::DoNotOptimize(qtLayout(kText)); }},
                      zb::bench::Side{"MessageRender made and laid out", [&i] {
                                          const auto line = MessageRender::generate(message(i++));
                                          benchmark::DoNotOptimize(line->render(kWidth));
                                      }});
}
ZB_PAIRED(lineCold)->Name("chat line/layout cold");

void lineCached(benchmark::State& state)
{
    const auto line = MessageRender::generate(message(0));
    // Lays the line out once before timing starts; without it the first timed call would be a
    // first layout and not a repeat at the same width.
    line->render(kWidth);
    zb::bench::paired(state,
                      zb::bench::Side{"QTextLayout of the text",
                                      [] { benchmark::DoNotOptimize(qtLayout(kText)); }},
                      zb::bench::Side{"render at the same width",
                                      [&line] { benchmark::DoNotOptimize(line->render(kWidth)); }});
}
ZB_PAIRED(lineCached)->Name("chat line/layout cached");

void history(benchmark::State& state)
{
    // Premultiplied ARGB is a format that Qt's raster painter draws to quickly, so conversion does
    // not weigh on the baseline.
    QImage target(kWidth, 80, QImage::Format_ARGB32_Premultiplied);
    zb::bench::paired(state,
                      zb::bench::Side{"25 QTextLayouts drawn",
                                      [&target] {
                                          for (int i = 0; i < 25; ++i) {
                                              QTextLayout layout(kText,
                                                                 SmartText::baseFormat().font());
                                              layout.beginLayout();
                                              for (QTextLine l = layout.createLine(); l.isValid();
                                                   l = layout.createLine())
                                                  l.setLineWidth(kWidth);
                                              layout.endLayout();
                                              // Made anew in each pass and gone at its end, since
                                              // an image can have only one active painter at a
                                              // time.
                                              QPainter p(&target);
                                              layout.draw(&p, {});
                                          }
                                      }},
                      zb::bench::Side{"25 MessageRenders made, laid out and painted",
                                      [] {
                                          for (int i = 0; i < 25; ++i) {
                                              const auto line = MessageRender::generate(message(i));
                                              // The line is laid out at the width before toImage()
                                              // is called on it.
                                              line->render(kWidth);
                                              benchmark::DoNotOptimize(line->toImage());
                                          }
                                      }},
                      {.rounds = 15});
}
ZB_PAIRED(history)->Name("chat history/25 lines rendered");

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    zb::test::ManualClock clock(1000);
    resetModuleState();
    pool();
    // The status is kept so that the module state can be reset, with the clock and the application
    // still alive, before main() returns.
    const int status = zb::bench::run(argc, argv);
    resetModuleState();
    return status;
}
