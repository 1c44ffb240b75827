// The plots of the readings: what the charts take from a list (core), and the
// chart window headless: opening beside its list, following it, judging the
// points, hover and click, pictures and the printed page.
#include "chartpage.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "meterline.h"
#include "planechart.h"
#include "plotdata.h"
#include "plotquantity.h"
#include "plots.h"
#include "plotscale.h"
#include "plotview.h"
#include "plotwindow.h"
#include "pointbins.h"
#include "quietport.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "rowdescription.h"
#include "runchart.h"
#include "virtualclock.h"
#include "windowplace.h"

#include <QAction>
#include <QCategoryAxis>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLegendMarker>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScatterSeries>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <deque>
#include <limits>
#include <numbers>
#include <random>

#include <sys/resource.h>

Q_DECLARE_METATYPE(ListKind)
Q_DECLARE_METATYPE(Lab)
Q_DECLARE_METATYPE(ReadingTime)

namespace {

class StubDialogs : public ListDialogs {
public:
    std::deque<QString> openNames, imageNames;
    std::function<bool(QPrinter &)> printerSetUp = [](QPrinter &) { return false; };
    QStringList problems;

    std::optional<QString> chooseSaveName(QWidget *, const QString &) override { return {}; }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        return take(openNames);
    }
    bool setUpPrinter(QWidget *, QPrinter &printer) override { return printerSetUp(printer); }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }
    std::optional<QString> chooseImageFile(QWidget *, const QString &) override
    {
        return take(imageNames);
    }

private:
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        const QString answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// The main window's side, with the plots installed as the program does.
struct Fixture {
    QWidget panel;
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line{port, clock, state};
    StubDialogs dialogs;
    ListWindows lists{&panel, line, &dialogs};
    QTemporaryDir dir;

    Fixture()
    {
        panel.setFixedSize(300, 400);
        panel.move(10, 10);
        panel.show();
        usePlotWindows(lists);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// A reading of L*, a*, b* (values 1 to 13 present: X, Y, Z made up, C*ab and h
// from a*, b*, the others 0); with a
// target, its differences (ΔE*ab computed) are valid too.
Reading labReading(double L, double a, double b, std::optional<Lab> target = std::nullopt,
                   std::optional<ReadingTime> time = std::nullopt)
{
    Reading r;
    r.presentBits = target ? 0x7FFFFFFu : 0x1FFFu;
    auto set = [&r](int i, double x) {
        r.magnitude[std::size_t(i - 1)] = std::uint32_t(std::lround(std::fabs(x) * 1000));
        if (x < 0)
            r.negativeBits |= 1u << (i - 1);
    };
    set(value::X, 20), set(value::Y, 21), set(value::Z, 22);
    set(value::L, L), set(value::A, a), set(value::B, b);
    set(value::Cab, std::hypot(a, b));
    set(value::Hab, std::fmod(std::atan2(b, a) * 180 / std::numbers::pi + 360, 360));
    if (target) {
        const double dL = L - target->L, da = a - target->a, db = b - target->b;
        set(value::DL, dL), set(value::Da, da), set(value::Db, db);
        set(value::DEab, std::sqrt(dL * dL + da * da + db * db));
    }
    r.takenAt = time;
    return r;
}

const Lab kTarget{52.0, 42.5, 28.3};

Tolerances meterTolerances()
{
    Tolerances t;
    t.lPlus = t.lMinus = 1.5;
    t.aPlus = 1.0, t.aMinus = 0.8;
    t.bPlus = 1.2, t.bMinus = 1.0;
    t.eab = 2.0;
    t.warningPercent = 80;
    return t;
}

// A row of a file: column 0, then the values by number (others empty).
std::string textRow(const char *first, std::initializer_list<std::pair<int, const char *>> values)
{
    std::array<std::string, kGridColumns> cells;
    cells[0] = first;
    for (const auto &[i, text] : values)
        cells[std::size_t(i)] = text;
    std::string row = cells[0];
    for (int i = 1; i < kGridColumns; ++i)
        row += '\t' + cells[std::size_t(i)];
    return row;
}

// A picture of a chart on white, as on paper: white at its edges and nowhere
// the window's teal.
bool onWhite(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255), teal = qRgb(0, 128, 128);
    const int right = image.width() - 1, bottom = image.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                                QPoint(right, bottom)}) {
        if (image.pixel(corner) != white) {
            qWarning("corner %d,%d is %08x", corner.x(), corner.y(), image.pixel(corner));
            return false;
        }
    }
    for (int y = 0; y <= bottom; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x <= right; ++x)
            if ((line[x] & 0xFFFFFF) == (teal & 0xFFFFFF)) {
                qWarning("teal at %d,%d", x, y);
                return false;
            }
    }
    return true;
}

// The rows of a small list, as numbers for the charts.
struct Rows {
    ReadingTable table{ListKind::DataList};
    RowReadings readings;

    void add(const Reading &reading)
    {
        table.appendRowText(gridRowText(std::to_string(table.rowCount()), reading));
        readings.add(table.rowCount() - 1, reading);
    }
    void addText(const std::string &text) { table.appendRowText(text); }

    ListPlotData gather(int quantity, std::optional<Tolerances> tolerances,
                        RunAxis axis = RunAxis::RowOrder) const
    {
        ListPlotData data(quantity, tolerances, axis);
        for (int row = 1; row < table.rowCount(); ++row) {
            const Reading *reading = readings.find(row);
            data.addRow(row, rowNumbers(table, readings, row),
                        reading ? reading->takenAt : std::nullopt, table.cell(row, 0));
        }
        return data;
    }
};

// Six rows, judged by meterTolerances(): 1 passes; 2 has no differences; 3
// warns (Δa* past 80 % of its limit); 4, from a file, has differences but no
// ΔE*ab, against a second target; 5 fails (Δa* below its limit); 6, from a
// file, has only L*.
void addSixRows(Rows &rows)
{
    rows.add(labReading(52.3, 42.9, 28.0, kTarget));
    rows.add(labReading(50.0, 41.0, 27.0));
    rows.add(labReading(52.0, 43.4, 28.3, kTarget));
    rows.addText(textRow("4", {{value::L, "60.5"},
                               {value::A, "10"},
                               {value::B, "-10"},
                               {value::DL, "1"},
                               {value::Da, "-1"},
                               {value::Db, "0.5"}}));
    rows.add(labReading(52.0, 41.2, 28.3, kTarget));
    rows.addText(textRow("6", {{value::L, "61"}}));
}

std::vector<int> runRows(const ListPlotData &data)
{
    std::vector<int> rows;
    for (const RunPoint &p : data.run())
        rows.push_back(p.row);
    return rows;
}

// A list's rows as the program makes them: live rows from 09:05:07 on, 5 s apart.
void addLiveRows(ListWindows &lists, const std::vector<Reading> &readings)
{
    for (const Reading &r : readings)
        lists.appendLoggedReading(r, gridRowText(timeOfDayText(*r.takenAt), r));
}

ReadingTime at(int second)
{
    const int s = 9 * 3600 + 5 * 60 + 7 + second;
    return {2024, 3, 7, std::uint8_t(s / 3600), std::uint8_t(s / 60 % 60), std::uint8_t(s % 60)};
}

PlotWindow *openPlot(ReadingListWindow &list)
{
    list.toolbarKey(QStringLiteral("Plot"))->trigger();
    PlotWindow *plot = plotWindowOf(list);
    QElapsedTimer waited;
    waited.start();
    while (plot && (plot->gathering() || !plot->data()) && waited.elapsed() < 10000)
        QTest::qWait(5);
    return plot;
}

QStringList legendNames(QChart *chart)
{
    QStringList names;
    for (QLegendMarker *marker : chart->legend()->markers())
        if (marker->isVisible())
            names << marker->label();
    return names;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class PlotsTest : public QObject {
    Q_OBJECT
private slots:
    // What the charts take from a list.
    void runSeriesOfQuantity_data();
    void runSeriesOfQuantity();
    void planePointsJudged_data();
    void planePointsJudged();
    void targetsBehindTheRows();
    void savedRowsKeepTheirTarget_data();
    void savedRowsKeepTheirTarget();
    void runLimits_data();
    void runLimits();
    void runCentreLines_data();
    void runCentreLines();
    void hueRunAboutItsMean_data();
    void hueRunAboutItsMean();
    void liveRowsAgainstTime();
    void runChartTimesCarryTheirDate_data();
    void runChartTimesCarryTheirDate();
    void scales();
    void cellsShowTheWorstClass();
    void fileRowDescribedFromItsCells();

    // The chart window.
    void plotKeyOpensOneWindowPerList_data();
    void plotKeyOpensOneWindowPerList();
    void placedBesideTheList_data();
    void placedBesideTheList();
    void chartsFollowTheList();
    void listOpenedAgainShowsItsOwnRows();
    void hugeValuesStillChart_data();
    void hugeValuesStillChart();
    void hueRunChartAcrossZero();
    void toleranceBoxAndJudgedMarkers();
    void hoverShowsTheRowAndClickSelectsIt_data();
    void hoverShowsTheRowAndClickSelectsIt();
    void picturesOfTheChartsSize_data();
    void picturesOfTheChartsSize();
    void pictureThatCannotBeSaved_data();
    void pictureThatCannotBeSaved();
    void printedPageHoldsChartAndStatistics_data();
    void printedPageHoldsChartAndStatistics();
};

void PlotsTest::runSeriesOfQuantity_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<double>("first");
    QTest::newRow("L*") << int(value::L) << std::vector<int>{1, 2, 3, 4, 5, 6} << 52.3;
    QTest::newRow("a*") << int(value::A) << std::vector<int>{1, 2, 3, 4, 5} << 42.9;
    QTest::newRow("C*ab, not in files")
        << int(value::Cab) << std::vector<int>{1, 2, 3, 5} << std::hypot(42.9, 28.0);
    // Rows without a valid difference are left out of the difference series.
    QTest::newRow("dE*ab") << int(value::DEab) << std::vector<int>{1, 3, 5}
                           << std::sqrt(0.09 + 0.16 + 0.09);
    QTest::newRow("dL*") << int(value::DL) << std::vector<int>{1, 3, 4, 5} << 0.3;
    QTest::newRow("dE00, computed") << int(numericcolumn::kDe2000) << std::vector<int>{1, 3, 4, 5}
                                    << deltaE2000(Lab{52.0, 42.5, 28.3}, Lab{52.3, 42.9, 28.0});
    QTest::newRow("dE CMC(2:1)") << int(numericcolumn::kCmc21) << std::vector<int>{1, 3, 4, 5}
                                 << deltaECmc(Lab{52.0, 42.5, 28.3}, Lab{52.3, 42.9, 28.0}, 2, 1);
}

void PlotsTest::runSeriesOfQuantity()
{
    QFETCH(int, quantity);
    QFETCH(std::vector<int>, rows);
    QFETCH(double, first);
    Rows six;
    addSixRows(six);
    const ListPlotData data = six.gather(quantity, std::nullopt);
    QCOMPARE(runRows(data), rows);
    QCOMPARE(data.run().front().x, double(rows.front())); // against the rows' order
    QVERIFY2(std::fabs(data.run().front().y - first) < 1e-3,
             qPrintable(QString::number(data.run().front().y)));
    // The mean line is the mean of the points plotted.
    double sum = 0;
    for (const RunPoint &p : data.run())
        sum += p.y;
    QVERIFY(std::fabs(data.runSummary().mean - sum / double(rows.size())) < 1e-5);
    QCOMPARE(data.runSummary().count, (long long)rows.size());
    // Every row counts in the statistics, whatever is plotted.
    QCOMPARE(data.statistics().rows(), 6LL);
    QCOMPARE(data.rowsAdded(), 6);
}

void PlotsTest::planePointsJudged_data()
{
    QTest::addColumn<bool>("tolerancesKnown");
    QTest::addColumn<QList<PointClass>>("classes"); // rows 1 to 5; row 6 has no a*, b*
    using C = PointClass;
    QTest::newRow("tolerances unknown")
        << false << QList<C>{C::Reading, C::Reading, C::Reading, C::Reading, C::Reading};
    QTest::newRow("read with Cal")
        << true << QList<C>{C::Pass, C::NotJudged, C::Warn, C::NotJudged, C::Fail};
}

void PlotsTest::planePointsJudged()
{
    QFETCH(bool, tolerancesKnown);
    QFETCH(QList<PointClass>, classes);
    Rows six;
    addSixRows(six);
    const ListPlotData data =
        six.gather(value::L, tolerancesKnown ? std::optional(meterTolerances()) : std::nullopt);
    QCOMPARE(data.plane().size(), std::size_t(5));
    QList<PointClass> shown;
    for (const PlanePoint &p : data.plane()) {
        QCOMPARE(p.row, int(shown.size()) + 1);
        shown << p.cls;
    }
    QCOMPARE(shown, classes);
    QCOMPARE(data.plane()[3].a, 10.0f);
    QCOMPARE(data.plane()[3].b, -10.0f);
    QCOMPARE(data.aExtent().min, 10.0);
    QCOMPARE(data.aExtent().max, 43.4);
    for (PointClass c : {PointClass::Pass, PointClass::Warn, PointClass::Fail})
        QCOMPARE(data.classCount(c), tolerancesKnown ? 1LL : 0LL);
}

void PlotsTest::targetsBehindTheRows()
{
    Rows rows;
    addSixRows(rows);
    // The meter rounds each value and difference on its own: a target a
    // thousandth off is the same target.
    rows.add(labReading(52.0, 42.0, 28.3, Lab{52.001, 42.5, 28.299}));
    ListPlotData data = rows.gather(value::L, std::nullopt);
    // Most recently seen last: the file row's target came before rows 5 and 7.
    QCOMPARE(data.targets().size(), std::size_t(2));
    QCOMPARE(data.targets()[0].a, 11.0);
    QCOMPARE(data.targets()[0].b, -10.5);
    QCOMPARE(data.targets()[0].L, 59.5);
    QVERIFY(std::fabs(data.targets()[1].a - kTarget.a) < 0.002);
    QVERIFY(std::fabs(data.targets()[1].b - kTarget.b) < 0.002);

    // Past kMaxTargets the longest unseen goes.
    Rows many;
    for (int i = 0; i < 10; ++i)
        many.add(labReading(50, i, 0, Lab{50, i - 0.5, 0}));
    data = many.gather(value::L, std::nullopt);
    QCOMPARE(data.targets().size(), ListPlotData::kMaxTargets);
    QCOMPARE(data.targets().front().a, 2 - 0.5);
    QCOMPARE(data.targets().back().a, 9 - 0.5);
}

void PlotsTest::savedRowsKeepTheirTarget_data()
{
    QTest::addColumn<Lab>("target");
    QTest::newRow("two decimals") << kTarget;
    QTest::newRow("three digits") << Lab{50.0, 105.0, -20.0};
    QTest::newRow("near zero") << Lab{5.0, -0.5, 9.99};
}

void PlotsTest::savedRowsKeepTheirTarget()
{
    // A saved list keeps four digits of each value (52.00, -0.007): reopened, the
    // target behind its rows scatters by up to the units of both last digits, and
    // is still one target, with its limits on the run chart; one further off is
    // another.
    QFETCH(Lab, target);
    const Lab offsets[] = {{0.0079, 0.0099, 0.0051},   {-0.0079, -0.0099, -0.0051},
                           {0.0011, -0.0001, 0.0009},  {1.4567, -0.6234, 1.1766},
                           {-1.2345, 12.8901, -12.89}, {0.0999, 0.9999, -0.0999}};
    Rows rows;
    for (const Lab &d : offsets) {
        const Reading r = labReading(target.L + d.L, target.a + d.a, target.b + d.b, target);
        rows.addText(gridRowText("1", r));
    }
    ListPlotData data = rows.gather(value::L, meterTolerances());
    QCOMPARE(data.targets().size(), std::size_t(1));
    QVERIFY(std::fabs(data.targets()[0].L - target.L) < 0.012);
    QCOMPARE(data.runLimits().size(), std::size_t(2));

    const Lab other{target.L, target.a + 0.5, target.b};
    rows.addText(gridRowText("1", labReading(other.L + 0.3, other.a - 0.2, other.b, other)));
    data = rows.gather(value::L, meterTolerances());
    QCOMPARE(data.targets().size(), std::size_t(2));
    QVERIFY(data.runLimits().empty());
}

void PlotsTest::runLimits_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("oneTarget");
    QTest::addColumn<std::vector<double>>("limits");
    QTest::newRow("dL*") << int(value::DL) << false << std::vector<double>{1.5, -1.5};
    QTest::newRow("da*") << int(value::Da) << false << std::vector<double>{1.0, -0.8};
    QTest::newRow("db*") << int(value::Db) << false << std::vector<double>{1.2, -1.0};
    QTest::newRow("dE*ab") << int(value::DEab) << false << std::vector<double>{2.0};
    QTest::newRow("a*, one target") << int(value::A) << true << std::vector<double>{43.5, 41.7};
    QTest::newRow("L*, one target") << int(value::L) << true << std::vector<double>{53.5, 50.5};
    QTest::newRow("L*, two targets") << int(value::L) << false << std::vector<double>{};
    QTest::newRow("dE00: the meter has no limit")
        << int(numericcolumn::kDe2000) << true << std::vector<double>{};
    QTest::newRow("X") << int(value::X) << true << std::vector<double>{};
}

void PlotsTest::runLimits()
{
    QFETCH(int, quantity);
    QFETCH(bool, oneTarget);
    QFETCH(std::vector<double>, limits);
    Rows rows;
    rows.add(labReading(52.3, 42.9, 28.0, kTarget));
    if (!oneTarget)
        rows.add(labReading(52.3, 42.9, 28.0, Lab{50, 40, 20}));
    const std::vector<double> got = rows.gather(quantity, meterTolerances()).runLimits();
    QCOMPARE(got.size(), limits.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        QVERIFY2(std::fabs(got[i] - limits[i]) < 1e-9, qPrintable(QString::number(got[i])));
    // Unknown tolerances: no limits at all.
    QVERIFY(rows.gather(quantity, std::nullopt).runLimits().empty());
}

void PlotsTest::runCentreLines_data()
{
    // Values 0.1, 0.2, 0.3 and 6 (in ΔE00 and ΔE CMC, Δa* of those): mean - 3 SD
    // lies below 0. The lower line stops at 0 where the quantity cannot be negative.
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("neverNegative");
    QTest::newRow("X") << int(value::X) << true;
    QTest::newRow("L*") << int(value::L) << true;
    QTest::newRow("C*ab") << int(value::Cab) << true;
    QTest::newRow("x") << int(value::SmallX) << true;
    QTest::newRow("dE*ab") << int(value::DEab) << true;
    QTest::newRow("dE00") << int(numericcolumn::kDe2000) << true;
    QTest::newRow("dE CMC(2:1)") << int(numericcolumn::kCmc21) << true;
    QTest::newRow("a*") << int(value::A) << false;
    QTest::newRow("dL*") << int(value::DL) << false;
    QTest::newRow("dH*ab") << int(value::DHab) << false;
    QTest::newRow("dX") << int(value::DX) << false;
    QTest::newRow("R") << int(value::Rs) << false;
}

void PlotsTest::runCentreLines()
{
    QFETCH(int, quantity);
    QFETCH(bool, neverNegative);
    ListPlotData data(quantity, std::nullopt, RunAxis::RowOrder);
    int row = 0;
    for (double v : {0.1, 0.2, 0.3, 6.0}) {
        RowNumbers n;
        const auto set = [&n](int i, double x) {
            n.values[std::size_t(i - 1)] = x;
            n.presentBits |= 1u << (i - 1);
        };
        if (quantity > value::kCount) {
            set(value::L, 50), set(value::A, 10), set(value::B, 10);
            set(value::DL, 0), set(value::Da, v), set(value::Db, 0);
        } else {
            set(quantity, v);
        }
        data.addRow(++row, n, std::nullopt);
    }
    const ColumnSummary &s = data.runSummary();
    QCOMPARE(s.count, 4LL);
    const double sd = *s.standardDeviation();
    QVERIFY(s.mean - 3 * sd < 0);
    const ListPlotData::CentreLines lines = data.runCentreLines();
    QCOMPARE(*lines.mean, s.mean);
    QCOMPARE(*lines.low, neverNegative ? 0.0 : s.mean - 3 * sd);
    QCOMPARE(*lines.high, s.mean + 3 * sd);
}

void PlotsTest::hueRunAboutItsMean_data()
{
    // Hues, of which the first `apart` lie away from the rest; the rest are
    // plotted within `span` of each other, the mean line among them. NaN: no mean.
    QTest::addColumn<QList<double>>("hues");
    QTest::addColumn<int>("apart");
    QTest::addColumn<double>("mean");
    QTest::addColumn<bool>("band"); // mean ∓ 3 SD drawn
    QTest::addColumn<double>("span");
    QTest::newRow("across 0, from below")
        << QList<double>{359.5, 0.5, 359.8, 0.2} << 0 << 0.0 << true << 1.0;
    QTest::newRow("across 0, from above")
        << QList<double>{0.5, 359.5, 0.2, 359.8} << 0 << 0.0 << true << 1.0;
    // The centre starts at the first hue and moves to the mean of the others.
    QTest::newRow("first far off")
        << QList<double>{180, 359.5, 0.5, 359.7, 0.3, 0.1, 359.9} << 1 << 0.0 << true << 1.0;
    QTest::newRow("opposite: no mean") << QList<double>{10, 190} << 0 << qQNaN() << false << 180.0;
    QTest::newRow("wide: no band") << QList<double>{0, 100, 200} << 0 << 100.0 << false << 200.0;
}

void PlotsTest::hueRunAboutItsMean()
{
    QFETCH(QList<double>, hues);
    QFETCH(int, apart);
    QFETCH(double, mean);
    QFETCH(bool, band);
    QFETCH(double, span);
    ListPlotData data(value::Hab, std::nullopt, RunAxis::RowOrder);
    int row = 0;
    for (double hue : hues) {
        RowNumbers n;
        n.values[value::Hab - 1] = hue;
        n.presentBits = 1u << (value::Hab - 1);
        data.addRow(++row, n, std::nullopt);
    }
    QVERIFY(data.hueRun());
    QCOMPARE(data.run().size(), std::size_t(hues.size()));
    Extent together;
    for (std::size_t i = std::size_t(apart); i < data.run().size(); ++i) {
        const RunPoint &p = data.run()[i];
        // Each point is its hue, plotted round the circle from it.
        QVERIFY(std::fabs(std::remainder(p.y - hues[qsizetype(i)], 360.0)) < 1e-4);
        together.add(p.y);
    }
    QVERIFY2(together.max - together.min <= span + 1e-4,
             qPrintable(QStringLiteral("%1 to %2").arg(together.min).arg(together.max)));
    const ListPlotData::CentreLines lines = data.runCentreLines();
    QCOMPARE(lines.mean.has_value(), !std::isnan(mean));
    QCOMPARE(lines.low.has_value(), band);
    QCOMPARE(lines.high.has_value(), band);
    if (!lines.mean)
        return;
    QVERIFY(std::fabs(std::remainder(*lines.mean - mean, 360.0)) < 1e-9);
    QVERIFY(*lines.mean >= together.min && *lines.mean <= together.max);
    if (band) {
        const double sd = *data.runAngles().standardDeviation();
        QVERIFY(std::fabs(*lines.low - (*lines.mean - 3 * sd)) < 1e-9);
        QVERIFY(std::fabs(*lines.high - (*lines.mean + 3 * sd)) < 1e-9);
    }
}

void PlotsTest::liveRowsAgainstTime()
{
    // 2024-03-07 09:05:07 is 19789 days and 32707 s after 1970-01-01 00:00.
    const double seconds = 19789 * 86400.0 + 32707;
    QCOMPARE(localSeconds(at(0)), seconds);
    Rows rows;
    rows.add(labReading(52, 42, 28, std::nullopt, at(0)));
    rows.add(labReading(52, 42, 28, std::nullopt, at(5)));
    // A live row made from text has only its time of day, on the day before it.
    rows.addText(textRow("09:06:00", {{value::L, "51"}}));
    rows.addText(textRow("soon", {{value::L, "51"}}));
    const ListPlotData data = rows.gather(value::L, std::nullopt, RunAxis::Time);
    QCOMPARE(runRows(data), (std::vector<int>{1, 2, 3}));
    QCOMPARE(data.run()[0].x, seconds);
    QCOMPARE(data.run()[1].x, seconds + 5);
    QCOMPARE(data.run()[2].x, seconds + 53);
    QCOMPARE(data.plane().size(), std::size_t(2)); // the text rows have no a*, b*

    // The time axis's labels at a tick step of a second, a minute, two hours, a day.
    QCOMPARE(timeLabel(seconds, 1, false), "09:05:07");
    QCOMPARE(timeLabel(seconds, 60, false), "09:05");
    QCOMPARE(timeLabel(seconds, 7200, false), "03-07 09:05");
    QCOMPARE(timeLabel(seconds, 60, true), "03-07 09:05");
    QCOMPARE(timeLabel(seconds, 86400, false), "2024-03-07");
    QCOMPARE(dateLabel(19723 * 86400.0), "2024-01-01");
    QCOMPARE(niceTimeStep(600, 10), 60.0);
    QCOMPARE(niceTimeStep(86400 * 30, 5), 6 * 86400.0);
}

void PlotsTest::runChartTimesCarryTheirDate_data()
{
    QTest::addColumn<ReadingTime>("last");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("datedLabels"); // "03-07 23:58" rather than "23:58"
    // The first reading is taken at 2024-03-07 23:58:00.
    QTest::newRow("one day") << ReadingTime{2024, 3, 7, 23, 59, 30}
                             << QStringLiteral("Time on 2024-03-07") << false;
    QTest::newRow("across midnight") << ReadingTime{2024, 3, 8, 0, 2, 0} << QStringLiteral("Time")
                                     << true;
}

void PlotsTest::runChartTimesCarryTheirDate()
{
    QFETCH(ReadingTime, last);
    QFETCH(QString, title);
    QFETCH(bool, datedLabels);
    Fixture f;
    f.lists.showLiveList();
    addLiveRows(f.lists, {labReading(52, 42, 28, std::nullopt, ReadingTime{2024, 3, 7, 23, 58, 0}),
                          labReading(52.5, 42, 28, std::nullopt, last)});
    PlotWindow *plot = openPlot(*f.lists.list());
    plot->tabs()->setCurrentWidget(plot->runView());
    QTRY_VERIFY(!plot->gathering());
    auto *times = qobject_cast<QCategoryAxis *>(plot->runChart()->axisX());
    QVERIFY(times);
    QCOMPARE(times->titleText(), title);
    const QStringList labels = times->categoriesLabels();
    QVERIFY(!labels.isEmpty());
    for (const QString &label : labels)
        QVERIFY2(label.contains(QLatin1Char('-')) == datedLabels, qPrintable(label));
}

void PlotsTest::scales()
{
    // Ticks of 1, 2 or 5 times a power of ten, no more than asked for.
    const std::tuple<double, int, double, int> steps[] = {{10, 5, 2, 0},        {1, 4, 0.5, 1},
                                                          {0.013, 5, 0.005, 3}, {7, 10, 1, 0},
                                                          {100, 3, 50, 0},      {6, 6, 1, 0}};
    for (const auto &[span, ticks, step, decimals] : steps) {
        QCOMPARE(niceStep(span, ticks), step);
        QCOMPARE(decimalsFor(step), decimals);
    }
    // Equal scale: the narrower range widens about its centre.
    Range x{0, 10}, y{0, 1};
    equaliseScale(x, y, 500, 100);
    QCOMPARE(x.min, 0.0);
    QCOMPARE(x.max, 10.0);
    QCOMPARE(y.min, -0.5);
    QCOMPARE(y.max, 1.5);
    // A single value, or none, still gets a usable axis.
    Extent one;
    one.add(5);
    QCOMPARE(paddedRange(one, 0.1, 2), (Range{4, 6}));
    QCOMPARE(paddedRange(Extent{}, 0.1, 2), (Range{-1, 1}));
    // Ticks of an axis of angles: in 0 to 360, rounding included.
    const std::tuple<double, int, const char *> angles[] = {{-0.5, 1, "359.5"}, {360.5, 1, "0.5"},
                                                            {359.96, 1, "0.0"}, {-1e-9, 2, "0.00"},
                                                            {720, 0, "0"},      {180, 0, "180"}};
    for (const auto &[degrees, decimals, label] : angles)
        QCOMPARE(angleTickLabel(degrees, decimals), label);
}

void PlotsTest::cellsShowTheWorstClass()
{
    const PixelMap map{{0, 10}, {0, 10}, 20, 30, 100, 100};
    PlaneBins bins;
    bins.reset(map, 2);
    QCOMPARE(bins.columns(), 50);
    const int cell = bins.add({5, 5, 1, PointClass::Pass});
    QVERIFY(cell >= 0);
    QCOMPARE(bins.add({5.01f, 4.99f, 2, PointClass::Pass}), -1); // nothing new to draw
    QCOMPARE(bins.add({5, 5, 3, PointClass::Fail}), cell);       // worse: drawn again
    QCOMPARE(bins.add({5, 5, 4, PointClass::Warn}), -1);         // a fail stays shown
    QCOMPARE(bins.add({11, 5, 5, PointClass::Fail}), -1);        // outside
    QCOMPARE(bins.occupied(), 1);
    const int column = cell % bins.columns(), row = cell / bins.columns();
    QCOMPARE(bins.at(column, row), std::uint8_t(shownRank(PointClass::Fail) + 1));
    QCOMPARE(bins.centreX(column), 20 + 51.0);
    QCOMPARE(bins.centreY(row), 30 + 51.0);

    // A run chart's pixel column keeps its first, last, lowest and highest value.
    RunColumns columns;
    columns.reset(PixelMap{{0, 10}, {0, 10}, 0, 0, 10, 100});
    QCOMPARE(columns.add({0.5, 3, 1}), 0);
    QCOMPARE(columns.add({0.7, 1, 2}), 0);
    QCOMPARE(columns.add({0.9, 2, 3}), 0);
    QCOMPARE(columns.add({9.5, 2, 4}), 9);
    QCOMPARE(columns.add({10.5, 2, 5}), -1);
    const RunColumns::Column &c = columns.columns()[0];
    QCOMPARE(c.first, 3.0f);
    QCOMPARE(c.last, 2.0f);
    QCOMPARE(c.low, 1.0f);
    QCOMPARE(c.high, 3.0f);
    QCOMPARE(c.count, 3u);
}

void PlotsTest::fileRowDescribedFromItsCells()
{
    Rows rows;
    addSixRows(rows);
    const Lab reference{59.5, 11, -10.5}, sample{60.5, 10, -10};
    char de[64];
    std::snprintf(de, sizeof de, "\u0394E00 %.3f   \u0394E CMC(2:1) %.3f",
                  deltaE2000(reference, sample), deltaECmc(reference, sample, 2, 1));
    // The cells as they stand; the quantity shown (C*ab) has none here.
    QCOMPARE(describeRow(rows.table, rows.readings, ListKind::FileList, 4, value::Cab,
                         meterTolerances()),
             (std::vector<std::string>{"Row 4, 4", "L* 60.5   a* 10   b* -10",
                                       "\u0394L* 1   \u0394a* -1   \u0394b* 0.5", de,
                                       "No differences"}));
    // A row of the meter gives its thousandths, and the quantity shown.
    QCOMPARE(
        describeRow(rows.table, rows.readings, ListKind::FileList, 2, value::Cab, std::nullopt),
        (std::vector<std::string>{"Row 2, 2", "L* 50.000   a* 41.000   b* 27.000", "C*ab 49.092"}));
}

void PlotsTest::plotKeyOpensOneWindowPerList_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<bool>("againstTime");
    QTest::newRow("List") << ListKind::List << true;
    QTest::newRow("FileList") << ListKind::FileList << false;
    QTest::newRow("DataList") << ListKind::DataList << false;
}

void PlotsTest::plotKeyOpensOneWindowPerList()
{
    QFETCH(ListKind, kind);
    QFETCH(bool, againstTime);
    Fixture f;
    ReadingListWindow *list = nullptr;
    if (kind == ListKind::FileList) {
        writeFile(f.path("a.tnd"), " \r\n1\t\t\t\t50\t1\t2\r\n");
        f.dialogs.openNames.push_back(f.path("a.tnd"));
        f.lists.openFile();
        list = f.lists.fileList();
    } else {
        list = kind == ListKind::List ? f.lists.showLiveList() : f.lists.showDataList();
    }
    QVERIFY(list);
    QAction *key = list->toolbarKey(QStringLiteral("Plot"));
    QVERIFY(key && key->isVisible());
    QVERIFY(!plotWindowOf(*list));

    PlotWindow *plot = openPlot(*list);
    QVERIFY(plot && plot->isVisible());
    QCOMPARE(plot->parent(), list);
    QCOMPARE(plot->windowTitle(), "Plot - " + ReadingListWindow::caption(kind));
    // The printed heading names the list and the file it shows, not a progress
    // text left in its caption (a download leaves "100.0% Completed").
    if (kind != ListKind::FileList)
        list->setWindowTitle(QStringLiteral("100.0% Completed"));
    QCOMPARE(plot->listName(), kind == ListKind::FileList ? QStringLiteral("File List: a.tnd")
                                                          : ReadingListWindow::caption(kind));
    QCOMPARE(plot->tabs()->count(), 2);
    QCOMPARE(qobject_cast<QCategoryAxis *>(plot->runChart()->axisX()) != nullptr, againstTime);
    // Resizable, unlike the lists.
    QVERIFY(plot->minimumSize() != plot->maximumSize());

    // The key again shows the same window.
    key->trigger();
    QCOMPARE(plotWindowOf(*list), plot);
    QCOMPARE(list->findChildren<PlotWindow *>().size(), 1);

    // Closed on its own, the next press opens a new one.
    QPointer<PlotWindow> first(plot);
    plot->close();
    QTRY_VERIFY(!first);
    plot = openPlot(*list);
    QVERIFY(plot && plot->isVisible());

    // It closes with its list.
    QPointer<PlotWindow> second(plot);
    list->close();
    QVERIFY(!plot->isVisible());
    QTRY_VERIFY(!second);
}

void PlotsTest::placedBesideTheList_data()
{
    QTest::addColumn<QRect>("list");
    QTest::addColumn<QPoint>("at"); // of a 600 by 400 window, on a 1280 by 1024 screen
    QTest::newRow("room to the right") << QRect(300, 50, 360, 460) << QPoint(660, 50);
    QTest::newRow("room below") << QRect(650, 50, 360, 460) << QPoint(650, 510);
    QTest::newRow("room for neither") << QRect(700, 600, 360, 400) << QPoint(680, 600);
    QTest::newRow("tops level, off the top") << QRect(0, -20, 360, 460) << QPoint(360, 0);
}

void PlotsTest::placedBesideTheList()
{
    QFETCH(QRect, list);
    QFETCH(QPoint, at);
    QCOMPARE(besideFrame(list, QSize(600, 400), QRect(0, 0, 1280, 1024)), at);
}

void PlotsTest::chartsFollowTheList()
{
    Fixture f;
    f.lists.setTolerances(meterTolerances());
    ReadingListWindow *list = f.lists.showLiveList();
    addLiveRows(f.lists, {labReading(52.3, 42.9, 28.0, kTarget, at(0)),
                          labReading(50.0, 41.0, 27.0, std::nullopt, at(5)),
                          labReading(52.0, 43.4, 28.3, kTarget, at(10))});
    PlotWindow *plot = openPlot(*list);
    QCOMPARE(plot->data()->plane().size(), std::size_t(3));
    QCOMPARE(plot->data()->run().size(), std::size_t(3));
    QVERIFY(plot->statusText().startsWith("3 rows"));
    PlaneChart *plane = plot->planeChart();
    RunChart *run = plot->runChart();
    // The time axis ends at the last point (and a little room for its marker);
    // the first row past it gives it a new scale with room for the rows to come.
    const auto timeAxisEnd = [run] { return run->axisX()->property("max").toDouble(); };
    QVERIFY(timeAxisEnd() < localSeconds(at(12)));
    const int runScalesBefore = run->rescales();
    addLiveRows(f.lists, {labReading(52.3, 42.9, 28.0, kTarget, at(12))});
    QCOMPARE(run->rescales(), runScalesBefore + 1);
    QVERIFY(timeAxisEnd() > localSeconds(at(15)));
    const int planeScales = plane->rescales(), runScales = run->rescales();
    const int occupied = plane->bins().occupied();

    // A live row within the axes is drawn at once, on its own.
    addLiveRows(f.lists, {labReading(52.1, 42.6, 28.5, kTarget, at(15))});
    QCOMPARE(plot->data()->plane().size(), std::size_t(5));
    QCOMPARE(plot->data()->run().size(), std::size_t(5));
    QCOMPARE(plane->bins().occupied(), occupied + 1);
    QCOMPARE(plane->rescales(), planeScales);
    QCOMPARE(run->rescales(), runScales);
    QVERIFY(plot->statusText().startsWith("5 rows"));
    // A picture of it ends at the last point again.
    plot->key(QStringLiteral("Copy"))->trigger();
    QVERIFY(timeAxisEnd() < localSeconds(at(17)));

    // One off the axes gives them a new scale that takes it in.
    addLiveRows(f.lists, {labReading(52.0, 60.0, 28.3, kTarget, at(20))});
    QCOMPARE(plane->rescales(), planeScales + 1);
    QVERIFY(plane->axisA()->max() > 60);
    QVERIFY(plane->positionOfRow(5).has_value());

    // Another quantity: the rows are read again; the one without differences
    // is left out of the ΔE*ab series.
    QComboBox *box = plot->quantityBox();
    box->setCurrentIndex(box->findData(int(value::DEab)));
    emit box->activated(box->currentIndex());
    QCOMPARE(plot->tabs()->currentWidget(), plot->runView());
    QTRY_VERIFY(!plot->gathering());
    QCOMPARE(runRows(*plot->data()), (std::vector<int>{1, 3, 4, 5, 6}));
    QCOMPARE(run->axisY()->titleText(), QString::fromUtf8("\u0394E*ab"));
    QVERIFY(run->lines().mean.has_value());
    QCOMPARE(run->lines().limits, std::vector<double>{2.0});

    // Many rows at once (a long download) are read in slices.
    for (int i = 0; i < 3000; ++i) {
        const Reading r = labReading(52, 42.5 + (i % 100) / 100.0, 28, kTarget, at(30 + i));
        list->model()->appendReadingRowHeldBack(gridRowText(timeOfDayText(*r.takenAt), r), r);
    }
    list->model()->publishRows();
    QTRY_VERIFY(!plot->gathering());
    QCOMPARE(plot->data()->rowsAdded(), 3006);
    QCOMPARE(plot->data()->plane().size(), std::size_t(3006));
    QVERIFY(run->axisX()->property("max").isValid());
}

void PlotsTest::hugeValuesStillChart_data()
{
    // A file's cells: X, then L*, a*, b*, in every row.
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("equal, far from zero")
        << QStringList{"30000000000000", "50", "100000000000000", "100000000000000"};
    QTest::newRow("equal, past float")
        << QStringList{"1000000000000", "50", "-8000000000000", "3000000000000"};
    QTest::newRow("past any reading") << QStringList{"1" + QString(250, '0'), "50", "1", "2"};
}

void PlotsTest::hugeValuesStillChart()
{
    // Values no meter gives, from a file made by hand: the charts still draw,
    // with axes that take the values in, rather than stepping between ticks
    // closer than the values' own precision (for ever).
    QFETCH(QStringList, cells);
    Fixture f;
    QByteArray file = " \r\n";
    for (int row = 1; row <= 5; ++row)
        file += QStringLiteral("%1\t%2\t\t\t%3\t%4\t%5\r\n")
                    .arg(row)
                    .arg(cells[0], cells[1], cells[2], cells[3])
                    .toLatin1();
    writeFile(f.path("huge.tnd"), file);
    f.dialogs.openNames = {f.path("huge.tnd")};
    f.lists.openFile();
    PlotWindow *plot = openPlot(*f.lists.fileList());
    QVERIFY(plot);
    QComboBox *box = plot->quantityBox();
    box->setCurrentIndex(box->findData(int(value::X)));
    emit box->activated(box->currentIndex());
    QTRY_VERIFY(!plot->gathering());
    QCOMPARE(plot->data()->run().size(), std::size_t(5));

    const double x = cells[0].toDouble();
    for (QWidget *view : {plot->runView(), plot->planeView()}) {
        plot->tabs()->setCurrentWidget(view);
        QVERIFY(!plot->grab().isNull());
    }
    const QValueAxis *y = plot->runChart()->axisY();
    QVERIFY(std::isfinite(y->min()) && std::isfinite(y->max()));
    // The points are kept as floats: where they can be, they lie on the axis.
    const double kept = x <= std::numeric_limits<float>::max() ? double(float(x)) : x;
    QVERIFY(y->min() <= kept && kept <= y->max());
    QVERIFY(y->min() + y->tickInterval() > y->min());
}

void PlotsTest::hueRunChartAcrossZero()
{
    // Hues either side of 0 in a downloaded list: the run chart of h draws them
    // side by side, its axis labelled round the circle.
    Fixture f;
    ReadingListWindow *list = f.lists.showDataList();
    for (const auto &[a, b] : {std::pair{30.0, -0.3}, {30.0, 0.2}, {30.0, -0.1}, {30.0, 0.3}})
        list->appendReadingRow(gridRowText("1", labReading(50, a, b)), labReading(50, a, b));
    PlotWindow *plot = openPlot(*list);
    plot->setQuantity(value::Hab);
    plot->tabs()->setCurrentWidget(plot->runView());
    QTRY_VERIFY(!plot->gathering());
    RunChart *run = plot->runChart();
    auto *hues = qobject_cast<QCategoryAxis *>(run->shownAxisY());
    QVERIFY(hues && hues->isVisible() && !run->axisY()->isVisible());
    QCOMPARE(hues->titleText(), "h");
    const QStringList labels = hues->categoriesLabels();
    QVERIFY2(labels.contains("0.0") || labels.contains("0.00"), qPrintable(labels.join(' ')));
    for (const QString &label : labels)
        QVERIFY2(label.toDouble() >= 0 && label.toDouble() < 360, qPrintable(label));
    // The points lie together, the mean line among them.
    std::vector<double> ys;
    for (int row = 1; row <= 4; ++row)
        ys.push_back(run->positionOfRow(row)->y());
    const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
    QVERIFY(*high - *low < run->plotArea().height() / 2);
    QVERIFY(run->lines().mean && run->lines().low && run->lines().high);
    QVERIFY(std::fabs(std::remainder(*run->lines().mean, 360.0)) < 0.5);

    // Back to another quantity: the plain value axis again.
    plot->setQuantity(value::L);
    QTRY_VERIFY(!plot->gathering());
    QCOMPARE(run->shownAxisY(), run->axisY());
    QVERIFY(run->axisY()->isVisible() && !hues->isVisible());
}

void PlotsTest::listOpenedAgainShowsItsOwnRows()
{
    Fixture f;
    writeFile(f.path("a.tnd"), " \r\n1\t\t\t\t50\t1\t2\r\n2\t\t\t\t51\t1.5\t2.5\r\n");
    writeFile(f.path("b.tnd"), " \r\n1\t\t\t\t40\t-3\t4\r\n");
    f.dialogs.openNames = {f.path("a.tnd"), f.path("b.tnd")};
    f.lists.openFile();
    PlotWindow *plot = openPlot(*f.lists.fileList());
    QCOMPARE(plot->data()->plane().size(), std::size_t(2));
    QPointer<PlotWindow> old(plot);
    // Another file replaces the list, and its charts go with it.
    f.lists.openFile();
    QTRY_VERIFY(!old);
    plot = openPlot(*f.lists.fileList());
    QCOMPARE(plot->data()->plane().size(), std::size_t(1));
    QCOMPARE(plot->data()->plane()[0].a, -3.0f);
    QCOMPARE(plot->data()->run()[0].y, 40.0f);

    // A live list closed and opened again starts empty, its charts too.
    ReadingListWindow *list = f.lists.showLiveList();
    addLiveRows(f.lists, {labReading(52, 42, 28, std::nullopt, at(0))});
    QCOMPARE(openPlot(*list)->data()->rowsAdded(), 1);
    list->setDiscardConfirmed(true);
    list->close();
    QTRY_VERIFY(!f.lists.list());
    QCOMPARE(openPlot(*f.lists.showLiveList())->data()->rowsAdded(), 0);
}

void PlotsTest::toleranceBoxAndJudgedMarkers()
{
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    for (const Reading &r :
         {labReading(52.3, 42.9, 28.0, kTarget), labReading(52.0, 43.4, 28.3, kTarget),
          labReading(52.0, 41.2, 28.3, kTarget)})
        data->appendReadingRow(gridRowText("7", r), r);
    PlotWindow *plot = openPlot(*data);
    PlaneChart *plane = plot->planeChart();
    // Unknown tolerances: the target only, the points all alike.
    QCOMPARE(plane->targetMarks().size(), std::size_t(1));
    QVERIFY(plane->targetMarks()[0].tolerance.isNull());
    QCOMPARE(legendNames(plane), (QStringList{"Readings", "Target"}));

    // "Cal" reads them while the chart is open.
    f.lists.setTolerances(meterTolerances());
    QTRY_VERIFY(!plot->gathering() && plot->data()->tolerances());
    const PlaneChart::TargetMarks marks = plane->targetMarks().at(0);
    QCOMPARE(marks.target, QPointF(42.5, 28.3));
    QCOMPARE(marks.tolerance, QRectF(QPointF(41.7, 27.3), QPointF(43.5, 29.5)));
    QCOMPARE(marks.warning,
             QRectF(QPointF(42.5 - 0.64, 28.3 - 0.8), QPointF(42.5 + 0.8, 28.3 + 0.96)));
    QCOMPARE(marks.deltaE, 2.0);
    QCOMPARE(legendNames(plane),
             (QStringList{"Pass", "Warn", "Fail", "Target", "Tolerance", "Warning level",
                          QString::fromUtf8("\u0394E*ab limit")}));
    // The legend's keys differ by shape, not only by colour.
    QSet<int> shapes;
    for (QLegendMarker *marker : plane->legend()->markers())
        if (auto *key = qobject_cast<QScatterSeries *>(marker->series()))
            if (marker->isVisible())
                shapes.insert(key->markerShape());
    QCOMPARE(shapes.size(), 4); // pass, warn, fail, target
    // The whole box is in view.
    QVERIFY(plane->axisA()->min() < 41.7 - 2 + 1.3 && plane->axisA()->max() > 43.5);
    QVERIFY(plane->axisB()->min() < 27.3 && plane->axisB()->max() > 29.5);

    // Each point shows in its class's colour, where it lies.
    QTest::qWait(50);
    const QImage image = plot->planeView()->grab().toImage();
    const std::pair<int, PointClass> expected[] = {
        {1, PointClass::Pass}, {2, PointClass::Warn}, {3, PointClass::Fail}};
    for (const auto &[row, cls] : expected) {
        QCOMPARE(plot->data()->plane()[std::size_t(row - 1)].cls, cls);
        const QPoint at = *plot->planeView()->positionOfRow(row);
        QCOMPARE(image.pixelColor(at), markerStyle(cls).fill);
    }
}

void PlotsTest::hoverShowsTheRowAndClickSelectsIt_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<bool>("plane");
    QTest::addColumn<QStringList>("lines"); // of row 2's tooltip
    const QStringList live{"Row 2, 2024-03-07 09:05:12", "L* 52.345   a* 43.400   b* 28.300",
                           QString::fromUtf8("\u0394L* 0.345   \u0394a* 0.900   \u0394b* 0.000   "
                                             "\u0394E*ab 0.964"),
                           QString::fromUtf8("\u0394E00 "), "Warn"};
    QTest::newRow("List, plane") << ListKind::List << true << live;
    QTest::newRow("List, run chart") << ListKind::List << false << live;
    QStringList downloaded = live;
    downloaded[0] = "No. 7 (row 2)";
    QTest::newRow("DataList, run chart") << ListKind::DataList << false << downloaded;
}

void PlotsTest::hoverShowsTheRowAndClickSelectsIt()
{
    QFETCH(ListKind, kind);
    QFETCH(bool, plane);
    QFETCH(QStringList, lines);
    Fixture f;
    f.lists.setTolerances(meterTolerances());
    ReadingListWindow *list =
        kind == ListKind::List ? f.lists.showLiveList() : f.lists.showDataList();
    const Reading rows[] = {labReading(52.3, 42.9, 28.0, kTarget, at(0)),
                            labReading(52.345, 43.4, 28.3, kTarget, at(5)),
                            labReading(50.0, 41.0, 27.0, kTarget, at(10))};
    for (const Reading &r : rows)
        list->appendReadingRow(
            gridRowText(kind == ListKind::List ? timeOfDayText(*r.takenAt) : "7", r), r);
    PlotWindow *plot = openPlot(*list);
    PlotView *view = plane ? plot->planeView() : plot->runView();
    plot->tabs()->setCurrentWidget(view);
    QTest::qWait(20);

    const std::optional<QPoint> point = view->positionOfRow(2);
    QVERIFY(point && view->rect().contains(*point));
    QCOMPARE(view->rowAt(*point + QPoint(3, -2)), 2);
    const QStringList shown = view->toolTipAt(*point).split('\n');
    QCOMPARE(shown.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(shown[i].startsWith(lines[i]), qPrintable(shown[i]));
    // Away from every point there is nothing to show.
    QCOMPARE(view->toolTipAt(QPoint(2, 2)), QString());

    // A click selects the row in the list.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *point);
    QItemSelectionModel *selection = list->grid()->selectionModel();
    QCOMPARE(selection->currentIndex().row(), 1);
    QVERIFY(selection->isRowSelected(1, {}));
    QVERIFY(!selection->isRowSelected(0, {}));
}

void PlotsTest::picturesOfTheChartsSize_data()
{
    QTest::addColumn<bool>("plane");
    QTest::addColumn<QString>("name");
    QTest::newRow("plane, PNG") << true << "plane.png";
    QTest::newRow("plane, SVG") << true << "plane.svg";
    QTest::newRow("run chart, PNG") << false << "run.png";
    QTest::newRow("run chart, SVG") << false << "run.SVG";
}

void PlotsTest::picturesOfTheChartsSize()
{
    QFETCH(bool, plane);
    QFETCH(QString, name);
    Fixture f;
    f.lists.setTolerances(meterTolerances());
    ReadingListWindow *list = f.lists.showDataList();
    for (const Reading &r :
         {labReading(52.3, 42.9, 28.0, kTarget), labReading(52.0, 43.4, 28.3, kTarget)})
        list->appendReadingRow(gridRowText("1", r), r);
    PlotWindow *plot = openPlot(*list);
    plot->resize(700, 520);
    plot->tabs()->setCurrentWidget(plane ? plot->planeView() : plot->runView());
    QTest::qWait(20);
    const QSize size = plot->currentView()->size();

    f.dialogs.imageNames.push_back(f.path(name));
    plot->key(QStringLiteral("SaveImage"))->trigger();
    QVERIFY(f.dialogs.problems.isEmpty());
    QFile file(f.path(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 1000);
    if (name.endsWith(".png")) {
        QCOMPARE(QImageReader(f.path(name)).format(), QByteArray("png"));
        QCOMPARE(QImageReader(f.path(name)).size(), size);
        QVERIFY(onWhite(QImage(f.path(name))));
    } else {
        QVERIFY(bytes.contains("<svg"));
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.defaultSize(), size);
        // Drawn as shapes, not as a picture inside the drawing; the texts stay texts.
        QVERIFY(!bytes.contains("<image"));
        QVERIFY(bytes.contains(plane ? ">Target<" : ">Mean<"));
        QImage drawn(size, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        QVERIFY(onWhite(drawn));
    }

    // Copy: the same picture on the clipboard.
    plot->key(QStringLiteral("Copy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), size);
    QVERIFY(onWhite(QGuiApplication::clipboard()->image()));
    // The window keeps its teal.
    QCOMPARE(plot->currentView()->backgroundBrush().color(), QColor(0, 128, 128));
    QCOMPARE(plot->currentView()->readingChart()->look(), Look::Screen);
}

void PlotsTest::pictureThatCannotBeSaved_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason"); // what the message must say
    QTest::newRow("a folder that is not there") << "no such folder/plane.png" << "No such file";
    QTest::newRow("PNG, disk full after some bytes") << "plane.png" << "File too large";
    QTest::newRow("SVG, disk full after some bytes") << "plane.svg" << "File too large";
}

void PlotsTest::pictureThatCannotBeSaved()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    Fixture f;
    PlotWindow *plot = openPlot(*f.lists.showDataList());
    const QString name = f.path(file);
    f.dialogs.imageNames.push_back(name);
    // A file that cannot grow beyond 1 KB, as on a disk that fills.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (reason == QLatin1String("File too large")) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    plot->key(QStringLiteral("SaveImage"))->trigger();
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(f.dialogs.problems.size(), 1);
    QVERIFY2(f.dialogs.problems[0].contains(name) && f.dialogs.problems[0].contains(reason),
             qPrintable(f.dialogs.problems[0]));
    QVERIFY(!QFileInfo::exists(name));
    // Cancelled: nothing happens.
    plot->key(QStringLiteral("SaveImage"))->trigger();
    QCOMPARE(f.dialogs.problems.size(), 1);
}

void PlotsTest::printedPageHoldsChartAndStatistics_data()
{
    QTest::addColumn<bool>("plane");
    QTest::addColumn<QStringList>("chartTexts");
    QTest::newRow("plane") << true
                           << QStringList{"Colour plane a*, b*, 3 rows", "Pass", "Target", "b*"};
    QTest::newRow("run chart") << false << QStringList{"Run chart of L*, 3 rows", "Mean", "Row"};
}

void PlotsTest::printedPageHoldsChartAndStatistics()
{
    QFETCH(bool, plane);
    QFETCH(QStringList, chartTexts);
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f;
    f.lists.setTolerances(meterTolerances());
    ReadingListWindow *list = f.lists.showDataList();
    for (const Reading &r :
         {labReading(52.3, 42.9, 28.0, kTarget), labReading(52.0, 43.4, 28.3, kTarget),
          labReading(52.0, 41.2, 28.3, kTarget)})
        list->appendReadingRow(gridRowText("1", r), r);
    PlotWindow *plot = openPlot(*list);
    plot->tabs()->setCurrentWidget(plane ? plot->planeView() : plot->runView());
    QTest::qWait(20);
    const QString pdf = f.path("chart.pdf");
    f.dialogs.printerSetUp = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    plot->key(QStringLiteral("Print"))->trigger();
    QVERIFY(f.dialogs.problems.isEmpty());
    QCOMPARE(plot->planeChart()->look(), Look::Screen); // back as it was

    QProcess run;
    run.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(run.waitForFinished(30000));
    const QString text = QString::fromUtf8(run.readAllStandardOutput());
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 1);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    for (const QString &expected : QStringList{"Data List", "printed " + today} + chartTexts)
        QVERIFY2(text.contains(expected), qPrintable(expected + " in\n" + text));
    // The statistics of every column, and the judgement.
    const auto line = [&](const QString &start) {
        for (QString l : text.split('\n'))
            if (l.trimmed().startsWith(start + ' '))
                return l.simplified();
        return QString();
    };
    QCOMPARE(line("L"), "L 3 52.1000 0.1732 52.0000 52.3000 0.3000");
    QCOMPARE(line("a"), "a 3 42.5000 1.1533 41.2000 43.4000 2.2000");
    QVERIFY(line("DE00").startsWith("DE00 3 "));
    // The hue's as angles, and a note that says so.
    QCOMPARE(line("hab"), "hab 3 33.5747 0.6438 33.1070 34.4850 1.3780");
    QVERIFY(text.simplified().contains("hab: circular mean and circular SD"));
    QVERIFY(text.split('\n').contains(QRegularExpression(" *n +Mean +SD +Min +Max +Range")));
    QVERIFY(text.contains("Against the meter's tolerances: 1 pass, 1 warn, 1 fail."));
}

QTEST_MAIN(PlotsTest)
#include "tst_plots.moc"
