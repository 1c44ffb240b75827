/*
 * Draws the control panel and turns mouse presses on its labels into letters sent to the meter. A
 * press only changes a colour and, for T and R, notes the time; the release is what asks the line
 * for an exchange, handing it a callback. That callback checks the meter's state again where it
 * matters, takes a lease on the line, sends, and gives the lease back before any message box
 * opens. The callbacks hold the window by QPointer, because it may be destroyed before they run.
 */
#include "controlpanelwindow.h"

#include "protocol.h"
#include "texts.h"
#include "twips.h"
#include "windowlife.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

const QColor kDiscAtRest(192, 192, 192);
const QColor kDiscPressed(255, 255, 255);
const QColor kMeasureAtRest(255, 128, 0);
const QColor kMeasurePressed(255, 255, 255);
const QColor kBackground(192, 0, 0);

// Image1: the meter's lamp; Image2, Image3: screw heads of the case.
QPixmap lampPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    p.setPen(QPen(QColor(255, 220, 120), size / 16.0, Qt::SolidLine, Qt::RoundCap));
    // Each ray is drawn straight down from the centre in turned coordinates; save and restore keep
    // the turns from adding up. At size 32 a ray runs from 8.96 to 14.08 pixels out, clear of the
    // middle disc, whose radius is 6.4.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, size * 0.28), QPointF(0, size * 0.44));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 160));
    p.drawEllipse(c, size * 0.2, size * 0.2);
    return pixmap;
}

QPixmap screwPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal r = size * 0.22;
    p.setPen(QPen(QColor(90, 0, 0), 1.5));
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(70, 70, 70), size / 20.0));
    // The slot runs from lower left to upper right. Its ends lie at 0.99 of the radius (0.7 both
    // across and down), so it just reaches the rim.
    p.drawLine(c - QPointF(r * 0.7, -r * 0.7), c + QPointF(r * 0.7, -r * 0.7));
    return pixmap;
}

QIcon controlPanelIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kDiscAtRest);
    p.drawEllipse(QRectF(1.5, 4.5, 12, 12));
    p.drawEllipse(QRectF(18.5, 4.5, 12, 12));
    p.setBrush(kMeasureAtRest);
    // The half-pixel offsets put the one-pixel border on whole pixels, so that antialiasing does
    // not blur the straight edges.
    p.drawRect(QRectF(4.5, 21.5, 23, 8));
    return QIcon(pixmap);
}

} // namespace

// ShT, ShC, ShR: an opaque circle with a thin black border, centred in its box.
class ControlPanelWindow::Disc : public QWidget {
public:
    explicit Disc(QWidget *parent) : QWidget(parent) {}
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour)
    {
        // An unchanged colour asks for no repaint.
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(m_colour);
        // One pixel less than the shorter side, as half the border's width lies outside the circle
        // on each side. A box of 57 by 41 gives a circle of 40, starting at 8.5 across and 0.5
        // down.
        const qreal d = std::min(width(), height()) - 1.0;
        p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }

private:
    QColor m_colour = kDiscAtRest;
};

ControlPanelWindow::ControlPanelWindow(MeterLine &line, ShowMessage showMessage, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_line(line), m_showMessage(std::move(showMessage))
{
    setObjectName(QStringLiteral("Btn"));
    setWindowTitle(QStringLiteral("Control Panel"));
    setWindowIcon(controlPanelIcon());
    fillBackground(*this, kBackground);
    setFixedSize(twipsToPixels(2295), twipsToPixels(2265));
    // build() sets the widget pointers that the event filter and the colour functions use without
    // a null test, so it must have run before the constructor returns.
    build();
}

// The label takes its size from its text, so the font has to be set before adjustSize(). It gets
// no event filter: a legend is not a key.
QLabel *ControlPanelWindow::legend(const char *name, const char *text, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(QStringLiteral("Arial"), 9.75, true));
    label->setAlignment(Qt::AlignCenter);
    label->move(twipsToPixels(left), twipsToPixels(top));
    label->adjustSize();
    return label;
}

// Unlike a legend, the letter has a fixed box and an event filter, and that box is what the user
// presses: the disc behind it has no filter of its own.
QLabel *ControlPanelWindow::keyLabel(const char *name, const char *text, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(QStringLiteral("Arial"), 15.75, true));
    label->setAlignment(Qt::AlignCenter);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    label->setGeometry(twipsRect(left, top, 585, 480));
    label->installEventFilter(this);
    return label;
}

void ControlPanelWindow::build()
{
    legend("Label4", "TOL", 240, 240);
    legend("Label6", "MAX", 1650, 240);
    legend("Label5", "CAL", 960, 600);

    auto disc = [this](const char *name, int left, int top) {
        auto *d = new Disc(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setGeometry(twipsRect(left, top, 855, 615));
        return d;
    };
    // Qt stacks sibling widgets in the order they are made, later ones on top. The discs therefore
    // come before the letters, which would otherwise be hidden and miss the mouse.
    m_discT = disc("ShT", 0, 480);
    m_discC = disc("ShC", 720, 840);
    m_discR = disc("ShR", 1440, 480);
    // The letters lie over their discs.
    m_keyT = keyLabel("LblT", "T", 120, 600);
    m_keyC = keyLabel("LblC", "C", 840, 960);
    m_keyR = keyLabel("LblR", "R", 1560, 600);

    m_measure = new QLabel(QStringLiteral("Measurement"), this);
    m_measure->setObjectName(QStringLiteral("SSPMeasure"));
    m_measure->setFont(designFont(QStringLiteral("Arial"), 9.75, true));
    m_measure->setAlignment(Qt::AlignCenter);
    m_measure->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_measure->setLineWidth(1);
    // Without this the label would not paint its Window colour, and setMeasureColour() would
    // change nothing on the screen.
    m_measure->setAutoFillBackground(true);
    QPalette buttonText = m_measure->palette();
    buttonText.setColor(QPalette::WindowText, buttonText.color(QPalette::ButtonText));
    m_measure->setPalette(buttonText);
    m_measure->setGeometry(twipsRect(360, 1680, 1575, 375));
    m_measure->installEventFilter(this);
    setMeasureColour(kMeasureAtRest);

    struct Picture {
        const char *name;
        int left, top;
        QPixmap pixmap;
    };
    const int size = twipsToPixels(480);
    const Picture pictures[] = {{"Image1", 960, 120, lampPicture(size)},
                                {"Image2", 1620, 1200, screwPicture(size)},
                                {"Image3", 180, 960, screwPicture(size)}};
    for (const Picture &picture : pictures) {
        auto *image = new QLabel(this);
        image->setObjectName(QString::fromLatin1(picture.name));
        image->setGeometry(twipsRect(picture.left, picture.top, 480, 480));
        image->setPixmap(picture.pixmap);
        // Pictures are made last and would lie on top. Image3 begins at 960 twips while the box of
        // the letter T reaches down to 1080, so unless lowered it would take presses meant for T.
        image->lower();
    }

    // Below the client area, out of sight: a diagnostic control for a meter on the bench.
    m_command1 = new QPushButton(QStringLiteral("Command1"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(twipsRect(480, 3360, 1095, 375));
    connect(m_command1, &QPushButton::clicked, this, &ControlPanelWindow::diagnosticDump);
    // Out of sight, it takes the keyboard only when clicked: otherwise it had the
    // focus in the active window, and Space sent the dump's 'B' unseen.
    m_command1->setFocusPolicy(Qt::ClickFocus);
}

// Before the window is shown its frame has no borders yet, so the centring is then by the bare
// width. With a panel at left 100 and 800 wide, a frame of 200 goes to 400. Top plus height is the
// first row below the panel; QRect::bottom() would be one less.
void ControlPanelWindow::placeUnder(const QWidget &panel)
{
    const QRect p = panel.frameGeometry();
    move(p.left() + (p.width() - frameGeometry().width()) / 2, p.top() + p.height());
}

QWidget *ControlPanelWindow::key(PanelKey key) const
{
    switch (key) {
    case PanelKey::T: return m_keyT;
    case PanelKey::C: return m_keyC;
    case PanelKey::R: return m_keyR;
    case PanelKey::Measurement: return m_measure;
    }
    return nullptr;
}

QColor ControlPanelWindow::keyColour(PanelKey key) const
{
    switch (key) {
    case PanelKey::T: return m_discT->colour();
    case PanelKey::C: return m_discC->colour();
    case PanelKey::R: return m_discR->colour();
    // The Measurement key has no disc: its palette is the only place its colour is kept.
    case PanelKey::Measurement: return m_measure->palette().color(QPalette::Window);
    }
    return {};
}

// Starts from the present palette, so the text colour set in build() survives each change.
void ControlPanelWindow::setMeasureColour(const QColor &colour)
{
    QPalette pal = m_measure->palette();
    pal.setColor(QPalette::Window, colour);
    m_measure->setPalette(pal);
}

bool ControlPanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QWidget::eventFilter(watched, event);
    // The cast is valid only because the tests above let nothing but button presses and releases
    // through.
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    for (PanelKey k : {PanelKey::T, PanelKey::C, PanelKey::R, PanelKey::Measurement}) {
        QWidget *w = key(k);
        if (watched != w)
            continue;
        // Qt keeps sending the mouse to the widget that was pressed until the button is let go, so
        // the release arrives here even when the pointer has left the key. The position is
        // relative to that widget, which is what makes the test against its rect() work.
        if (press)
            pressed(k);
        else
            released(k, w->rect().contains(mouse->position().toPoint()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Nothing is sent yet. One m_pressTime serves T and R, as the left button holds down one key at a
// time; C and Measurement need no time.
void ControlPanelWindow::pressed(PanelKey key)
{
    switch (key) {
    case PanelKey::T:
        m_discT->setColour(kDiscPressed);
        m_pressTime = m_line.clock().now();
        break;
    case PanelKey::R:
        m_discR->setColour(kDiscPressed);
        m_pressTime = m_line.clock().now();
        break;
    case PanelKey::C: m_discC->setColour(kDiscPressed); break;
    case PanelKey::Measurement: setMeasureColour(kMeasurePressed); break;
    }
}

// T and R return before `inside` is looked at, so they send wherever the pointer is let go; C and
// Measurement send only when it is still over the key.
void ControlPanelWindow::released(PanelKey key, bool inside)
{
    switch (key) {
    case PanelKey::T:
    case PanelKey::R: releaseTimedKey(key); return;
    case PanelKey::C: m_discC->setColour(kDiscAtRest); break;
    case PanelKey::Measurement: setMeasureColour(kMeasureAtRest); break;
    }
    // A click is a release over the key that was pressed; it comes after the colour change.
    if (inside)
        clickKey(key);
}

void ControlPanelWindow::releaseTimedKey(PanelKey key)
{
    const MeterState &state = m_line.state();
    // Measured now, before the handshake, whose time does not count.
    const auto pressLength = m_line.clock().now() - m_pressTime;
    Disc *disc = key == PanelKey::T ? m_discT : m_discR;
    // A busy meter refuses the key at once. sendTimedKey() tests the same flags again, since they
    // may have changed by the time the line runs the callback.
    if (!state.meterBusy && !state.measuring) {
        // The disc stays white until the exchange is over.
        const bool taken = m_line.request(
            MeterLine::Use::Key, [self = QPointer<ControlPanelWindow>(this), key, pressLength] {
                if (self)
                    self->sendTimedKey(key, pressLength);
            });
        // From here sendTimedKey() puts the disc back to rest; a request not taken falls through
        // and does it at once.
        if (taken)
            return;
    }
    disc->setColour(kDiscAtRest);
}

void ControlPanelWindow::sendTimedKey(PanelKey key, std::chrono::milliseconds pressLength)
{
    // Covers the function to its end, message box included, because members are used until then.
    HandlerScope running(this);
    MeterState &state = m_line.state();
    // Starts as Ok so that a busy meter or a refused lease sends nothing and shows no message, but
    // still puts the disc back to rest.
    LinkStatus status = LinkStatus::Ok;
    if (!state.meterBusy && !state.measuring) {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Key, MeterLine::Busy::Mark);
        if (lease)
            status = sendKeyCommand(m_line.port(), m_line.clock(), state,
                                    keyLetter(key, pressLength));
    }
    (key == PanelKey::T ? m_discT : m_discR)->setColour(kDiscAtRest);
    reportSilentMeter(status);
}

// The result of the request is not needed: released() has already restored the colour, so a
// refusal leaves nothing to undo.
void ControlPanelWindow::clickKey(PanelKey key)
{
    if (m_line.state().measuring)
        return;
    const MeterLine::Use use =
        key == PanelKey::Measurement ? MeterLine::Use::Measurement : MeterLine::Use::Key;
    m_line.request(use, [self = QPointer<ControlPanelWindow>(this), key] {
        if (self)
            self->sendKey(key);
    });
}

void ControlPanelWindow::sendKey(PanelKey key)
{
    // C and Measurement also mark their exchange busy, so that the T and R keys
    // keep away from it as from any other.
    HandlerScope running(this);
    MeterState &state = m_line.state();
    if (state.measuring)
        return;
    const MeterLine::Use use =
        key == PanelKey::Measurement ? MeterLine::Use::Measurement : MeterLine::Use::Key;
    // Declared outside the block so that the lease ends before the report: the line is not held
    // while a message box waits for the user.
    LinkStatus status;
    {
        MeterLine::Lease lease = m_line.take(use, MeterLine::Busy::Mark);
        if (!lease)
            return;
        status = sendKeyCommand(m_line.port(), m_line.clock(), state, keyLetter(key));
    }
    reportSilentMeter(status);
}

void ControlPanelWindow::diagnosticDump()
{
    m_line.request(MeterLine::Use::Dump, [self = QPointer<ControlPanelWindow>(this)] {
        if (self)
            self->runDump();
    });
}

void ControlPanelWindow::runDump()
{
    HandlerScope running(this);
    DumpResult result;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Dump, MeterLine::Busy::Mark);
        if (!lease)
            return;
        // The leading :: picks the free function; the bare name would find this class's member.
        // The progress callback may hold a plain `this`, as it is called only during this call.
        result = ::diagnosticDump(m_line.port(), m_line.clock(), m_line.state(),
                                  [this](std::size_t n) {
                                      m_command1->setText(QString::number(n) +
                                                          QStringLiteral(" Completed"));
                                  });
    }
    // A failed handshake gets the same message as any key. Past it, a dump cut short tells how far
    // it came, such as "100 of 192 bytes came within 5 seconds". Ok and Stopped show nothing.
    if (result.handshakeFailed) {
        reportSilentMeter(result.status);
    } else if (result.status == LinkStatus::NoReply || result.status == LinkStatus::PortError) {
        const QString why = result.status == LinkStatus::NoReply
                                ? QStringLiteral("within %1 seconds of the request ('B').")
                                      .arg(keycommand::kDumpLimit.count() / 1000)
                                : QStringLiteral("before the line to the meter was lost.");
        m_showMessage(QMessageBox::Warning, QStringLiteral("The diagnostic dump did not complete."),
                      QStringLiteral("%1 of %2 bytes came %3")
                          .arg(result.received)
                          .arg(protocol::kDiagnosticDumpLength)
                          .arg(why));
    }
}

// Once closed, the window is no longer the one ControlPanel::window() returns, so the next opening
// makes a new one.
void ControlPanelWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    retireWindow(this);
}

void ControlPanelWindow::reportSilentMeter(LinkStatus status)
{
    // PortError and Stopped pass without a message here; runDump() reports a line lost after the
    // handshake itself.
    if (status == LinkStatus::NoReply)
        m_showMessage(QMessageBox::Warning, QString::fromLatin1(texts::kMeterSilent),
                      QString::fromLatin1(texts::kMeterSilentDetail));
}
