#include "panelwindow.h"

#include "panelpictures.h"
#include "texts.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QToolBar>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

const QColor kLightYellow(255, 255, 128);

// Draws a text in a label's box as the label itself would (a plain text without
// frame or indent).
void drawLabelText(QPainter &p, const QLabel &label, const QRect &box, const QString &text)
{
    p.setFont(label.font());
    label.style()->drawItemText(&p, box, int(label.alignment()) | Qt::TextForceLeftToRight,
                                label.palette(), label.isEnabled(), text, label.foregroundRole());
}

// The characters a readout shows ("Err" and "----" included).
const QString kReadoutCharacters = QStringLiteral("0123456789.-Er");

// The rows of a readout's box that its characters can ink, with a row to spare
// each side: found by drawing them all, once per font and height.
std::pair<int, int> inkRows(const QLabel &label)
{
    struct Known {
        QFont font;
        int height;
        std::pair<int, int> rows;
    };
    static std::vector<Known> known;
    for (const Known &k : known)
        if (k.height == label.height() && k.font == label.font())
            return k.rows;
    const QRect box(0, 0, QFontMetrics(label.font()).horizontalAdvance(kReadoutCharacters) + 20,
                    label.height());
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawLabelText(p, label, box, kReadoutCharacters);
    p.end();
    int top = box.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (std::any_of(row, row + image.width(), [](QRgb c) { return qAlpha(c) != 0; })) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    const std::pair<int, int> rows =
        bottom < 0 ? std::pair(0, box.height() - 1)
                   : std::pair(std::max(top - 1, 0), std::min(bottom + 1, box.height() - 1));
    known.push_back({label.font(), label.height(), rows});
    return rows;
}

// A light-yellow rounded rectangle with a black border 3 wide (Shape1, FrmSet).
class RoundedPanel : public QWidget {
public:
    explicit RoundedPanel(QWidget *parent) : QWidget(parent)
    {
        // Its picture covers it whole, corners included (in the background colour
        // around it), so nothing behind it need be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Labels in front of it (its siblings) whose texts it draws as they would
    // draw them: they paint nothing themselves, so that a change repaints only
    // the part of them that changed (see PanelWindow::showReadout).
    void drawTextsOf(std::vector<QLabel *> labels)
    {
        for (QLabel *label : labels)
            label->setUpdatesEnabled(false);
        m_textsOf = std::move(labels);
    }

protected:
    // The readouts in front of it change and blink every tick, and each time the
    // part of the shape behind them is painted again: drawn once, then copied.
    // An opaque picture is copied as it is, without blending.
    void paintEvent(QPaintEvent *event) override
    {
        const qreal ratio = devicePixelRatioF();
        if (m_picture.size() != size() * ratio) {
            m_picture = QPixmap(size() * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(palette().color(QPalette::Window));
            QPainter p(&m_picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 3));
            p.setBrush(kLightYellow);
            const qreal radius = std::min(width(), height()) / 10.0;
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
        }
        QPainter p(this);
        for (const QRect &r : event->region()) {
            p.setClipRect(r);
            p.drawPixmap(0, 0, m_picture);
        }
        p.setClipping(false);
        for (const QLabel *label : m_textsOf) {
            if (label->isHidden() || label->text().isEmpty())
                continue;
            // What QLabel itself does for a plain text without frame or indent.
            const QRect box = label->contentsRect().translated(label->pos() - pos());
            if (!event->region().intersects(box))
                continue;
            drawLabelText(p, *label, box, label->text());
        }
    }

private:
    QPixmap m_picture;
    std::vector<QLabel *> m_textsOf;
};

QFont indicatorFont() { return designFont(QStringLiteral("Arial"), 15.75, true); }
QFont numberFont() { return designFont(QStringLiteral("Arial"), 48, true); }

void showIf(QWidget *w, bool visible)
{
    if (w->isVisibleTo(w->parentWidget()) != visible)
        w->setVisible(visible);
}

// Where a right-aligned label's picture differs when its text changes from
// `before` to `after` in the same font and box: the characters between their
// common beginning and common end, with one unchanged neighbour on each side
// (kerning against it may differ) and room for glyphs reaching past their
// advance. The whole label when the two texts' widths differ.
QRect changedSpan(const QLabel &label, const QString &before, const QString &after)
{
    const QFontMetricsF fm(label.font());
    const qreal width = fm.horizontalAdvance(after);
    if (fm.horizontalAdvance(before) != width)
        return label.rect();
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    head = std::max<qsizetype>(head - 1, 0);
    tail = std::max<qsizetype>(tail - 1, 0);
    const QRect box = label.contentsRect();
    const qreal end = box.right() + 1;
    const qreal overhang = std::max({-fm.minLeftBearing(), -fm.minRightBearing(), 0.0}) + 2;
    const qreal left = end - width + fm.horizontalAdvance(after.left(head)) - overhang;
    const qreal right = end - fm.horizontalAdvance(after.right(tail)) + overhang;
    return QRect(QPoint(qFloor(left), box.top()), QPoint(qCeil(right), box.bottom())) & label.rect();
}

} // namespace

PanelWindow::PanelWindow(const MeterState &state, const QString &portLabel, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_state(state), m_portLabel(portLabel)
{
    setObjectName(QStringLiteral("Panel"));
    setWindowTitle(QString::fromLatin1(texts::kPanelCaption));
    setWindowIcon(pictures::windowIcon());
    fillBackground(*this, kTeal);
    setFixedSize(twipsToPixels(5385), twipsToPixels(6870));

    buildDisplay();
    buildToolbar();
    buildDiagnostics();
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::showLineOpened()
{
    move(0, 0);
    showComText(m_portLabel);
    m_linkState = LinkState::Heard;
}

void PanelWindow::setDevicePath(const QString &path)
{
    m_comLabel->setToolTip(path);
}

QLabel *PanelWindow::indicator(const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(indicatorFont());
    label->setAlignment(Qt::AlignCenter);
    label->move(twipsToPixels(left), twipsToPixels(top));
    label->adjustSize();
    label->hide();
    return label;
}

void PanelWindow::buildDisplay()
{
    auto *shape = new RoundedPanel(this);
    m_shape = shape;
    m_shape->setObjectName(QStringLiteral("Shape1"));
    // 5415 twips is 30 more than the window's width: kept inside the window, so
    // that the right-hand border shows.
    m_shape->setGeometry(twipsRect(0, 480, 5415, 5775).intersected(rect()));

    m_pass = indicator("LblPass", QStringLiteral("PASS"), 1200, 960);
    m_warn = indicator("LblWarn", QStringLiteral("WARN"), 2280, 960);
    m_fail = indicator("LblFail", QStringLiteral("FAIL"), 3600, 960);
    m_t = indicator("LblT", QStringLiteral("T"), 600, 1560);
    m_set = indicator("LblSet", QStringLiteral("SET"), 1080, 1560);
    m_max = indicator("LblMax", QStringLiteral("MAX"), 2760, 1560);
    m_mem = indicator("LblMem", QStringLiteral("M"), 3840, 1560);
    m_read = indicator("LblRead", QStringLiteral("R"), 4440, 1560);
    m_user = indicator("LblUser", QStringLiteral("USER"), 1320, 2160);
    m_min = indicator("LblMin", QStringLiteral("MIN"), 2760, 2160);
    m_tol = indicator("LblTol", QStringLiteral("TOL"), 1200, 2640);
    m_sd = indicator("LblSd", QStringLiteral("SD"), 2040, 2640);
    m_avg = indicator("LblAvg", QStringLiteral("AVG"), 2760, 2640);
    m_percent = indicator("LblPercent", QStringLiteral("%"), 4800, 2520);
    m_star = indicator("LblStar", QStringLiteral("*"), 1680, 4440);
    m_tolEab = indicator("LblTolEab", QStringLiteral("L*"), 1440, 3480);
    m_tolEab->show();
    // "T", "M" and "R" are light-yellow text on black, as inverted segments.
    for (QLabel *inverse : {m_t, m_mem, m_read}) {
        inverse->setAutoFillBackground(true);
        QPalette pal = inverse->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, kLightYellow);
        inverse->setPalette(pal);
    }

    m_btImage = new QLabel(this);
    m_btImage->setObjectName(QStringLiteral("ImgBt"));
    m_btImage->setGeometry(twipsRect(4560, 1080, 480, 480));
    m_btImage->setPixmap(pictures::link(twipsToPixels(480)));
    m_btImage->hide();

    // The two small numbers and the readouts are right-aligned: they grow to the
    // left of a fixed right edge as their text changes.
    m_tValue = indicator("LblTValue", QStringLiteral("0"), 480, 1920);
    m_mrValue = indicator("LblMRValue", QStringLiteral("00"), 3720, 2040);
    for (QLabel *number : {m_tValue, m_mrValue}) {
        number->setFont(numberFont());
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->adjustSize();
    }
    // The T number has the room up to the window's edge; the M/R number up to
    // the column of "MAX" and "MIN".
    m_tValuePlace = {0, m_tValue->geometry().right()};
    m_mrValuePlace = {std::max(m_max->geometry().right(), m_min->geometry().right()) + 1,
                      m_mrValue->geometry().right()};

    const int rowTops[3] = {3480, 4440, 5400};
    const int plusTops[3] = {3360, 4320, 5280};
    const QString labTexts[3] = {"L*", "a*", "b*"};
    const QString xyzTexts[3] = {"X", "Y", "Z"};
    const QString yxyTexts[3] = {"Y", "x", "y"};
    const QString lchTexts[3] = {"L*", "Cab*", "hab"};
    const int lchLefts[3] = {1440, 1080, 1080};
    const QString echTexts[3] = {"Eab*", "Cab*", "Hab*"};
    const QString rgbTexts[3] = {"Rs", "Gs", "Bs"};
    const char *rowNames[3] = {"(0)", "(1)", "(2)"};
    auto rowLabel = [&](const char *array, int r, const QString &text, int left, int top) {
        const QByteArray name = QByteArray(array) + rowNames[r];
        return indicator(name.constData(), text, left, top);
    };
    for (int r = 0; r < 3; ++r) {
        m_lab[r] = rowLabel("LblLab", r, labTexts[r], 1440, rowTops[r]);
        m_xyz[r] = rowLabel("LblXYZ", r, xyzTexts[r], 1560, rowTops[r]);
        m_yxy[r] = rowLabel("LblYxy", r, yxyTexts[r], 1560, rowTops[r]);
        m_lch[r] = rowLabel("LblLCh", r, lchTexts[r], lchLefts[r], rowTops[r]);
        m_ech[r] = rowLabel("LblECH", r, echTexts[r], 1080, rowTops[r]);
        m_rgb[r] = rowLabel("LblRGB", r, rgbTexts[r], 1320, rowTops[r]);
        m_rgb[r]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_plus[r] = rowLabel("LblPlus", r, QStringLiteral("+"), 2280, plusTops[r]);

        m_triangle[r] = new QLabel(this);
        m_triangle[r]->setObjectName(QStringLiteral("ImaTriangle(%1)").arg(r));
        m_triangle[r]->setGeometry(twipsRect(480, plusTops[r], 480, 480));
        m_triangle[r]->setPixmap(pictures::triangle(twipsToPixels(480)));

        const char *readoutNames[3] = {"LblUp", "LblMd", "LblDn"};
        const int readoutTops[3] = {3000, 3960, 4920};
        m_readouts[r] = indicator(readoutNames[r], QString(), 4755, readoutTops[r]);
        m_readouts[r]->setFont(numberFont());
        m_readouts[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_readouts[r]->resize(twipsToPixels(270), m_readouts[r]->sizeHint().height());
        m_readoutPlaces[r] = {0, m_readouts[r]->geometry().right()};
        m_readouts[r]->show();
    }
    shape->drawTextsOf({m_readouts.begin(), m_readouts.end()});

    // PicSet: the "SET" cover over the whole display.
    m_setCover = new QWidget(this);
    m_setCover->setObjectName(QStringLiteral("PicSet"));
    m_setCover->setGeometry(twipsRect(-240, 840, 6315, 5415));
    m_setCover->setAutoFillBackground(true);
    auto *frame = new RoundedPanel(m_setCover);
    frame->setObjectName(QStringLiteral("FrmSet"));
    frame->setGeometry(twipsRect(240, 0, 5415, 5040));
    auto *setText = new QLabel(QStringLiteral("SET"), frame);
    setText->setObjectName(QStringLiteral("LblSetUpbit"));
    setText->setFont(designFont(QStringLiteral("Arial"), 72, true));
    setText->setAlignment(Qt::AlignCenter);
    setText->setGeometry(frame->rect());
    m_setCover->hide();

    m_comLabel = new QLabel(QString::fromLatin1(texts::kNoCom), this);
    m_comLabel->setObjectName(QStringLiteral("LblCOM"));
    m_comLabel->setFont(designFont(QStringLiteral("MS Sans Serif"), 24, true));
    m_comLabel->setAlignment(Qt::AlignCenter);
    QPalette red = m_comLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_comLabel->setPalette(red);
    // A top of 6360 twips leaves too little room below for the descenders of a
    // name such as "ttyUSB0": the label rises just enough to end at the bottom edge.
    const int comHeight = m_comLabel->sizeHint().height();
    m_comLabel->setGeometry(twipsToPixels(3240),
                            std::min(twipsToPixels(6360), height() - comHeight),
                            twipsToPixels(5385 - 3240), comHeight);
    m_comLabel->installEventFilter(this);
}

void PanelWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setGeometry(0, 0, width(), twipsToPixels(420));
    m_toolbar->setIconSize(QSize(twipsToPixels(330), twipsToPixels(330)));
    m_toolbar->setMovable(false);
    m_toolbar->setAutoFillBackground(true);
    struct Key {
        const char *key;
        int image;
        const char *tip;
    };
    const Key keys[] = {{"Measure", 1, texts::kStartMeasuring},
                        {"Open", 2, texts::kOpenTip},
                        {"Cal", 3, texts::kCalTip},
                        {"Memory", 4, texts::kMemoryTip},
                        {"Buttons", 5, texts::kButtonsTip}};
    for (const Key &k : keys) {
        const QString key = QString::fromLatin1(k.key);
        QAction *action = m_toolbar->addAction(pictures::toolbarImage(k.image), QString());
        action->setObjectName(key);
        action->setData(key);
        action->setToolTip(QString::fromLatin1(k.tip));
        connect(action, &QAction::triggered, this, [this, key] { pressKey(key); });
        m_keys.insert(key, action);
    }
}

void PanelWindow::buildDiagnostics()
{
    // Out of sight: below and to the right of the client area, for testing a meter.
    m_pollLabel = new QLabel(QStringLiteral("0"), this);
    m_pollLabel->setObjectName(QStringLiteral("LblWith232"));
    m_pollLabel->move(twipsToPixels(840), twipsToPixels(11280));
    // Its caption changes every tick. A fixed size and no repaints (it is never on
    // screen) keep that from posting a layout request and a repaint each time.
    m_pollLabel->setFixedSize(m_pollLabel->fontMetrics().boundingRect(QStringLiteral("00000")).size() +
                              QSize(2, 2));
    m_pollLabel->setUpdatesEnabled(false);

    m_cmdText = new QLineEdit(this);
    m_cmdText->setObjectName(QStringLiteral("TxtCmd"));
    m_cmdText->setGeometry(twipsRect(11520, 5160, 1815, 375));
    m_cmdButton = new QPushButton(QStringLiteral("Cmd"), this);
    m_cmdButton->setObjectName(QStringLiteral("CmdCOM"));
    m_cmdButton->setGeometry(twipsRect(13440, 5160, 735, 375));
    connect(m_cmdButton, &QPushButton::clicked, this,
            [this] { emit diagnosticCommand(m_cmdText->text().toLatin1()); });
    // Out of sight, they take the keyboard only when clicked. Otherwise the text box
    // had the focus whenever the window was active, and its cursor, blinking where
    // nobody sees it, woke the program twice a second; keys typed there, and Tab and
    // Space onto "Cmd", would have sent unseen text to the meter.
    m_cmdText->setFocusPolicy(Qt::ClickFocus);
    m_cmdButton->setFocusPolicy(Qt::ClickFocus);
}

void PanelWindow::pressKey(const QString &key)
{
    if (m_state.flags.setMode)
        return;
    emit keyPressed(key);
}

void PanelWindow::showMeasuring(bool measuring)
{
    QAction *key = m_keys.value(QStringLiteral("Measure"));
    key->setIcon(pictures::toolbarImage(measuring ? 6 : 1));
    key->setToolTip(QString::fromLatin1(measuring ? texts::kStopMeasuring : texts::kStartMeasuring));
}

void PanelWindow::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program, but not over unsaved readings.
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closing();
}

bool PanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A click is the left button's; the other buttons do nothing here.
    if (watched == m_comLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggleCaption();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PanelWindow::toggleCaption()
{
    if (windowTitle().contains(QLatin1String(texts::kCaptionMarker)))
        setWindowTitle(QString::fromLatin1(texts::kPanelCaptionShort));
    else
        setWindowTitle(QString::fromLatin1(texts::kPanelCaptionLong));
}

void PanelWindow::showPollCount(int pollCount)
{
    m_pollLabel->setText(QString::number(pollCount));
}

void PanelWindow::showPanel(const PanelView &v)
{
    showIf(m_setCover, v.picSet);
    if (v.picSet)
        m_setCover->raise();
    showIf(m_btImage, v.imgBt);
    const std::pair<QLabel *, bool> flags[] = {
        {m_pass, v.pass}, {m_warn, v.warn}, {m_fail, v.fail},       {m_t, v.t},
        {m_set, v.set},   {m_max, v.max},   {m_mem, v.mem},         {m_read, v.read},
        {m_user, v.user}, {m_min, v.min},   {m_tol, v.tol},         {m_sd, v.sd},
        {m_avg, v.avg},   {m_percent, v.percent}, {m_star, v.star},
    };
    for (const auto &[label, visible] : flags)
        showIf(label, visible);

    if (const QString text = QString::fromStdString(v.tolEab.text); m_tolEab->text() != text) {
        m_tolEab->setText(text);
        m_tolEab->adjustSize();
    }
    showIf(m_tolEab, v.tolEab.visible);
    showNumber(m_tValue, v.tValue, m_tValuePlace);
    showNumber(m_mrValue, v.mrValue, m_mrValuePlace);
    for (std::size_t r = 0; r < 3; ++r) {
        showIf(m_lab[r], v.lab[r]);
        showIf(m_xyz[r], v.xyz[r]);
        showIf(m_yxy[r], v.yxy[r]);
        showIf(m_lch[r], v.lch[r]);
        showIf(m_ech[r], v.ech[r]);
        showIf(m_rgb[r], v.rgb[r]);
        showIf(m_plus[r], v.plus[r]);
        showIf(m_triangle[r], v.triangle[r]);
    }
    QRegion changed;
    for (std::size_t r = 0; r < 3; ++r)
        changed += showReadout(r, r == 0 ? v.up : r == 1 ? v.md : v.dn);
    // Painted and sent to the screen at once, with whatever else changed: a
    // repaint left for later is one more event to wake the event loop for.
    if (!changed.isEmpty())
        m_shape->repaint(changed.translated(-m_shape->pos()));
}

QRect PanelWindow::showReadout(std::size_t r, const PanelView::Text &t)
{
    // The shape behind the readout draws its text (see RoundedPanel): only what
    // changed is painted again and sent to the screen, often a single digit.
    QLabel *label = m_readouts[r];
    const QString before = label->text();
    const QRect beforeGeometry = label->geometry();
    const QFont beforeFont = label->font();
    const bool wasVisible = label->isVisibleTo(this);
    showNumber(label, t, m_readoutPlaces[r]);
    const bool visible = label->isVisibleTo(this);

    QRect dirty;
    if (visible != wasVisible || label->geometry() != beforeGeometry || label->font() != beforeFont) {
        if (wasVisible)
            dirty |= beforeGeometry;
        if (visible)
            dirty |= label->geometry();
    } else if (visible && label->text() != before) {
        dirty = changedSpan(*label, before, label->text()).translated(label->pos());
    }
    // Only the rows that the characters ink, unless the font changed or a text
    // holds other characters.
    const auto usual = [](const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return kReadoutCharacters.contains(c); });
    };
    if (!dirty.isEmpty() && label->font() == beforeFont && usual(before) && usual(label->text())) {
        const auto [top, bottom] = inkRows(*label);
        dirty.setTop(std::min(beforeGeometry.top(), label->y()) + top);
        dirty.setBottom(std::max(beforeGeometry.top(), label->y()) + bottom);
    }
    return dirty;
}

void PanelWindow::showNumber(QLabel *label, const PanelView::Text &t, NumberPlace place)
{
    const QString text = QString::fromStdString(t.text);
    if (label->text() != text) {
        label->setText(text);
        // Grow to the left of the fixed right edge. A number wider than its room
        // ("255" after "T", at the window's edge) is drawn narrower to fit, so
        // that its last digit stays in place, as on the meter's display. The
        // sizes are measured without trying each font on the label (the
        // readouts change every tick): the label's own size hint for its text
        // is the text's bounding box, as measured here.
        const auto measure = [&](const QFont &font) {
            return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignAbsolute, text).size();
        };
        QFont font = label->font();
        font.setStretch(QFont::Unstretched);
        const int room = place.right - place.leftmost + 1;
        QSize size = measure(font);
        for (int stretch = room * 100 / std::max(size.width(), 1);
             size.width() > room && stretch >= QFont::UltraCondensed; --stretch) {
            font.setStretch(stretch);
            size = measure(font);
        }
        if (font != label->font())
            label->setFont(font);
        if (text.isEmpty())
            size = label->sizeHint();
        const int w = std::max(size.width(), 1);
        const QRect geometry(std::max(place.leftmost, place.right - w + 1), label->y(), w, size.height());
        // A fixed size: a label whose size may change asks its window to lay
        // out its children again with every new text.
        if (label->size() != geometry.size())
            label->setFixedSize(geometry.size());
        if (label->pos() != geometry.topLeft())
            label->move(geometry.topLeft());
    }
    showIf(label, t.visible);
}

void PanelWindow::showLinkState(bool heard)
{
    // The label changes only when the state does.
    const LinkState now = heard ? LinkState::Heard : LinkState::Silent;
    if (now == m_linkState)
        return;
    m_linkState = now;
    showComText(heard ? m_portLabel : QString::fromLatin1(texts::kNoCom));
}

void PanelWindow::showComText(const QString &text)
{
    // Centred where "COM3" stands; a longer device name grows both ways but
    // stays inside the window, and one too long for it is elided in the middle.
    const int margin = twipsToPixels(120);
    const int room = width() - 2 * margin;
    m_comLabel->setText(m_comLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    const QRect home(twipsToPixels(3240), m_comLabel->y(), twipsToPixels(5385 - 3240),
                     m_comLabel->height());
    const int w = m_comLabel->sizeHint().width();
    if (w <= home.width()) {
        m_comLabel->setGeometry(home);
        return;
    }
    const int left = std::clamp(home.center().x() - w / 2, margin, width() - margin - w);
    m_comLabel->setGeometry(left, home.y(), w, home.height());
}
