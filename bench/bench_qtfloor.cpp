// The floor under bench/panel_cpu.sh's figures: the least any Qt widget program
// pays on this machine, its display and its window manager to do what the panel
// does on screen while it mirrors the meter, and nothing of the meter's line.
// A window of the panel's size; a timer every 150 ms (as Timer1) that does
// nothing; and, unless --no-lively, one area as large as the panel repaints for
// a changing readout, 161 by 49 pixels, drawn afresh with a new number every
// 120 ms (as meter-sim's frames come), opaque as the panel paints its readouts.
// panel_cpu.sh runs it in Tintrix's place with REFERENCE=1 and measures it the
// same way.
//
// usage: bench_qtfloor [--no-lively]
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

namespace {

class Readout : public QWidget {
public:
    Readout()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(QStringLiteral("Reference"));
        setFixedSize(359, 458);
    }

    void showNumber(const QString &text)
    {
        m_text = text;
        update(kBox);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(255, 255, 128));
        QFont f = font();
        f.setPixelSize(36);
        p.setFont(f);
        p.drawText(kBox, Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    static constexpr QRect kBox{100, 200, 161, 49};
    QString m_text = QStringLiteral("12.34");
};

} // namespace

int main(int argc, char **argv)
{
    // As Tintrix's main() does.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    const bool lively = !app.arguments().contains(QStringLiteral("--no-lively"));

    Readout window;
    window.show();

    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &window, [&window] {
        const double value = QRandomGenerator::global()->bounded(10000) / 100.0;
        window.showNumber(QString::number(value, 'f', 2));
    });
    if (lively)
        frames.start(120);

    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &window, [] {});
    ticks.start(150);

    return app.exec();
}
