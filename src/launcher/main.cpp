#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

namespace {
// Saves the first rendered frame to `path` and quits; used by `./dev run --shot`.
void shootFirstFrame(QQuickView& view, const QString& path)
{
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view, path] {
        QTimer::singleShot(0, &view, [&view, path] {
            const bool saved = view.grabWindow().save(path);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }, Qt::SingleShotConnection);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zembrio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZB_VERSION_LABEL));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption shot(QStringLiteral("shot"),
                                  QStringLiteral("Render the first frame to FILE and exit."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Deployment configuration (JSON)."),
                                    QStringLiteral("FILE"));
    parser.addOptions({shot, config});
    parser.process(app);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(480, 800);
    view.setSource(QUrl(QStringLiteral("qrc:/Main.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    if (parser.isSet(shot))
        shootFirstFrame(view, parser.value(shot));
    view.show();
    return app.exec();
}
