// The baseline: a bare Qt Quick program that loads one QML scene and says "shown" on its
// first frame.
#include <cstdio>

#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(480, 800);
    view.setSource(QUrl(QStringLiteral("qrc:/BareMain.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
