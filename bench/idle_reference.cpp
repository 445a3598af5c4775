// The reference for the window's idle cost: the least a Qt window can do that changes a clock
// line and a thin bar once a second, on the same platform, with nothing else in it. The
// start-up benchmark measures it the same way as the program, in the same run.

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

// A bar that fills its width in proportion to the seconds of a half minute.
class Bar final : public QWidget {
public:
    using QWidget::QWidget;
    void SetFill(int pixels) {
        fill_ = pixels;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(192, 192, 192));
        painter.fillRect(0, 0, fill_, height(), QColor(0, 128, 0));
    }

private:
    int fill_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(209, 341);
    auto* clock = new QLabel(&window);
    clock->setGeometry(0, 327, 209, 11);
    clock->setAlignment(Qt::AlignCenter);
    auto* bar = new Bar(&window);
    bar->setGeometry(0, 338, 209, 3);
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QTime now = QTime::currentTime();
        clock->setText(now.toString(QStringLiteral("h:mm:ss ap")));
        bar->SetFill(209 * (now.second() % 30) / 30);
    });
    tick.start();
    window.show();
    return QApplication::exec();
}
