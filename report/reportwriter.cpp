/*
 * Draws a colour report on a paged device, either one handed in or a PDF file written by way of a
 * temporary file. The page geometry is settled first, in device pixels; then a painter object
 * draws from top to bottom, each block starting at the height where the one before it ended. The
 * table of samples is measured before it is drawn, because the page count in the footers and the
 * room under the charts depend on its row heights. Errors come back as text in the outcome, along
 * with where the charts and the table ended up.
 */
#include "reportwriter.h"

#include "reportcharts.h"
#include "reportlook.h"
#include "reportstatistics.h"
#include "sampletable.h"
#include "tablepages.h"
#include "toleranceregion.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The page's margins and the table's spacing, in points.
constexpr qreal kSideMargin = 40;
constexpr qreal kTopMargin = 34;
constexpr qreal kBottomMargin = 28;
constexpr qreal kFooterRoom = 18;
constexpr qreal kCellPad = 2.5; // left and right of a cell's text
constexpr qreal kRowPad = 1.5;  // above and below it
constexpr qreal kTablePoints = 7.5;
constexpr qreal kSmallestTablePoints = 5;
// A longer text is cut with "…" in its last line, so a single sample cannot make a row of
// unlimited height.
constexpr int kMostCellLines = 3;
// How wide text columns grow before their texts wrap: the sample's name, and
// the others; and how far the name gives way before the type gets smaller.
constexpr qreal kNameWidth = 120;
constexpr qreal kTextWidth = 80;
// These three widths hold for type of kTablePoints and shrink with it: at 6 points the least name
// width is 60 * 6 / 7.5 = 48 points.
constexpr qreal kLeastNameWidth = 60;

const QColor kLabelGrey(95, 95, 95);
const QColor kHeadingFill(232, 232, 232);
const QColor kStripeFill(246, 246, 246);

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}
// A string_view need not end in a null character, so its length goes along.
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A text for one line: line breaks and tabs of a name would break the table.
QString oneLine(QString text)
{
    // Tabs and line feeds are control characters, but the two Unicode separators have categories
    // of their own and must be tested by name. One character replaces one, so the length stays the
    // same.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// The text in lines of width: broken between words, or inside a word longer than
// the width; the last of at most maxLines ends in "…" where the text goes on.
QStringList wrapLines(const QString &text, const QFont &font, const QFontMetricsF &metrics,
                      QPaintDevice *device, qreal width, int maxLines)
{
    // A text that fits, an empty one included, comes back as a single line without any layout.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    // The layout gets the same device as the metrics: width is in that device's pixels, and
    // measuring for another resolution would break the lines in the wrong places.
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, as it decides how much text the
        // line takes and where the next one starts.
        line.setLineWidth(width);
        // The last line allowed gets all of the remaining text, not just its own part, so that
        // elidedText can see whether something must be cut. With maxLines 3 this happens once two
        // lines are stored.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A small table of a few rows (the rules, the statistics): the first column
// left-aligned and as wide as the others leave, the others right-aligned.
struct SmallTable {
    QStringList headings;
    // A row may have fewer cells than there are headings; the lacking ones are drawn empty.
    std::vector<QStringList> rows;
};

// Holds the painter and the input by reference, so both must outlive it. The painter has to be
// active already, since fonts are measured for its device.
class ReportPainter {
public:
    ReportPainter(QPainter &painter, const ReportInput &input, qreal point, const QRectF &content,
                  const QPointF &pageOrigin)
        : m_p(painter), m_input(input), m_u(point), m_content(content), m_origin(pageOrigin),
          m_table(input), m_counts(countVerdicts(input.samples)),
          m_overall(overallVerdict(m_counts))
    {
    }

    bool paint(QPagedPaintDevice &device, ReportOutcome &outcome);

private:
    qreal pt(qreal points) const { return points * m_u; }
    QFontMetricsF metrics(const QFont &font) const { return QFontMetricsF(font, m_p.device()); }
    // Turns a rectangle in the painter's pixels into points from the page's corner. With m_u 2 and
    // an origin at x = 20, a left edge at 60 becomes (60 + 20) / 2 = 40 points.
    QRectF toPoints(const QRectF &r) const
    {
        return QRectF((r.left() + m_origin.x()) / m_u, (r.top() + m_origin.y()) / m_u,
                      r.width() / m_u, r.height() / m_u);
    }
    // The lowest y for charts and table rows; the room below it belongs to the footer.
    qreal bottom() const { return m_content.bottom() - pt(kFooterRoom); }

    // Those of the functions below that return a qreal give the y where the next block may start,
    // with their own spacing already added, so calls can be chained.
    qreal paintTitle(qreal y);
    void paintVerdictBox(const QRectF &box);
    qreal paintFacts(qreal y);
    qreal paintStandard(const QRectF &column);
    qreal paintSummary(const QRectF &column);
    qreal paintSmallTable(const SmallTable &table, qreal left, qreal top, qreal width);
    qreal paintSection(const QString &title, qreal left, qreal top, qreal width);
    void paintFooter(int page, int pages);
    qreal paintContinuationHeading();

    // Must run before the two functions below and before the table is divided into pages, as all
    // of these read the widths, cells and heights it stores.
    void layOutTable();
    qreal paintTableHeadings(qreal y);
    qreal paintTableRow(std::size_t row, qreal y);

    QPainter &m_p;
    const ReportInput &m_input;
    const qreal m_u; // device pixels to a point
    const QRectF m_content;
    const QPointF m_origin; // the painter's origin on the page
    const SampleTable m_table;
    // Stands before m_overall because members are initialised in the order of their declaration,
    // and the overall verdict is computed from these counts.
    const VerdictCounts m_counts;
    const Verdict m_overall;

    // The table of samples, laid out.
    QFont m_cellFont, m_boldFont;
    // One for each column of m_table, padding included; together they fill the content's width.
    std::vector<qreal> m_widths;
    qreal m_headingHeight = 0;
    std::vector<std::vector<QStringList>> m_cells; // by row and column, as lines
    // Padding included, one for each entry of m_cells; paint() divides the table into pages by
    // them.
    std::vector<double> m_rowHeights;
};

// The job's name wraps to at most two lines beside a verdict box of fixed height. The y returned
// clears whichever of the two reaches lower.
qreal ReportPainter::paintTitle(qreal y)
{
    const qreal boxWidth = pt(170);
    const qreal left = m_content.left();
    const qreal width = m_content.width() - boxWidth - pt(12);

    const QFont kicker = reportFont(8, true);
    const QFont job = reportFont(15, true);
    const QFont line = reportFont(9);
    m_p.setPen(kLabelGrey);
    m_p.setFont(kicker);
    m_p.drawText(QPointF(left, y + metrics(kicker).ascent()), QStringLiteral("COLOUR QC REPORT"));
    qreal at = y + metrics(kicker).lineSpacing() + pt(2);
    m_p.setPen(Qt::black);
    m_p.setFont(job);
    const QStringList jobLines =
        wrapLines(oneLine(qs(m_input.job)), job, metrics(job), m_p.device(), width, 2);
    for (const QString &text : jobLines) {
        m_p.drawText(QPointF(left, at + metrics(job).ascent()), text);
        at += metrics(job).lineSpacing();
    }
    m_p.setFont(line);
    const QString standard = QStringLiteral("Standard %1, revision %2")
                                 .arg(oneLine(qs(m_input.standard.name)))
                                 .arg(m_input.standard.revision);
    m_p.drawText(QPointF(left, at + pt(2) + metrics(line).ascent()),
                 metrics(line).elidedText(standard, Qt::ElideRight, width));
    at += pt(2) + metrics(line).lineSpacing();

    const QRectF box(m_content.right() - boxWidth, y, boxWidth, pt(56));
    paintVerdictBox(box);
    return std::max(at, box.bottom()) + pt(6);
}

void ReportPainter::paintVerdictBox(const QRectF &box)
{
    // Without save and restore the tinted brush and the thick pen would stay set for what is drawn
    // after the box.
    m_p.save();
    m_p.setPen(QPen(Qt::black, pt(1.4)));
    m_p.setBrush(verdictTint(m_overall));
    m_p.drawRect(box);
    const QFont label = reportFont(7, true);
    const QFont word = reportFont(20, true);
    const QFont counts = reportFont(7);
    m_p.setPen(kLabelGrey);
    m_p.setFont(label);
    m_p.drawText(QPointF(box.left() + pt(7), box.top() + pt(4) + metrics(label).ascent()),
                 QStringLiteral("OVERALL VERDICT"));
    const QString verdict = qs(verdictWord(m_overall)).toUpper();
    const qreal wordTop = box.top() + pt(5) + metrics(label).lineSpacing();
    const qreal mark = pt(14);
    drawVerdictMark(m_p,
                    QPointF(box.left() + pt(7) + mark / 2, wordTop + metrics(word).height() / 2),
                    m_overall, mark, m_u);
    m_p.setPen(Qt::black);
    m_p.setFont(word);
    // The word starts 12 + 14 = 26 points into the box and may take 170 - 14 - 16 = 140, which
    // leaves 4 points free before the right edge.
    m_p.drawText(QPointF(box.left() + pt(12) + mark, wordTop + metrics(word).ascent()),
                 metrics(word).elidedText(verdict, Qt::ElideRight, box.width() - mark - pt(16)));
    QString line = QStringLiteral("%1 pass, %2 warn, %3 fail")
                       .arg(m_counts.pass)
                       .arg(m_counts.warn)
                       .arg(m_counts.fail);
    // Samples that could not be judged leave the others' verdict as it is; say so.
    if (m_counts.notJudged > 0)
        line += QStringLiteral(", %1 not judged").arg(m_counts.notJudged);
    m_p.setFont(counts);
    m_p.drawText(QRectF(box.left() + pt(7), box.bottom() - pt(4) - metrics(counts).height(),
                        box.width() - pt(14), metrics(counts).height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 metrics(counts).elidedText(line, Qt::ElideRight, box.width() - pt(14)));
    m_p.restore();
}

qreal ReportPainter::paintFacts(qreal y)
{
    m_p.setPen(QPen(Qt::black, pt(0.8)));
    m_p.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
    y += pt(5);
    const std::pair<QString, std::string> facts[2][4] = {
        {{QStringLiteral("Job"), m_input.job},
         {QStringLiteral("Station"), m_input.station},
         {QStringLiteral("Operator"), m_input.operatorName},
         {QStringLiteral("Meter port"), m_input.port}},
        {{QStringLiteral("Samples taken"), m_input.dateRange},
         {QStringLiteral("Report made"), m_input.created},
         {QStringLiteral("Report id"), m_input.reportId},
         {QStringLiteral("Program"), m_input.programVersion}},
    };
    const QFont label = reportFont(7.5);
    const QFont value = reportFont(8.5);
    // Label and value differ in size, so the taller of the two fonts sets the distance between
    // lines.
    const qreal lineHeight = std::max(metrics(label).lineSpacing(), metrics(value).lineSpacing());
    const qreal half = m_content.width() / 2;
    const qreal labelWidth = pt(62);
    for (int column = 0; column < 2; ++column) {
        const qreal left = m_content.left() + column * half;
        for (int i = 0; i < 4; ++i) {
            // Both texts of a fact stand on this one baseline, taken from the larger value font;
            // with an ascent for each, label and value would not line up.
            const qreal base = y + i * lineHeight + metrics(value).ascent();
            m_p.setFont(label);
            m_p.setPen(kLabelGrey);
            m_p.drawText(QPointF(left, base), facts[column][i].first);
            m_p.setFont(value);
            m_p.setPen(Qt::black);
            // An empty fact shows kNoValue rather than a gap beside its label.
            const QString text = oneLine(qs(facts[column][i].second));
            m_p.drawText(QPointF(left + labelWidth, base),
                         metrics(value).elidedText(text.isEmpty() ? qs(kNoValue) : text,
                                                   Qt::ElideRight, half - labelWidth - pt(8)));
        }
    }
    y += 4 * lineHeight + pt(3);
    m_p.setPen(QPen(Qt::black, pt(0.8)));
    m_p.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
    return y + pt(8);
}

qreal ReportPainter::paintSection(const QString &title, qreal left, qreal top, qreal width)
{
    const QFont font = reportFont(9.5, true);
    m_p.setFont(font);
    m_p.setPen(Qt::black);
    m_p.drawText(QPointF(left, top + metrics(font).ascent()),
                 metrics(font).elidedText(title, Qt::ElideRight, width));
    // paint() works out the same height for sectionHeight without drawing, so a change to the font
    // or spacing here must be made there too.
    return top + metrics(font).lineSpacing() + pt(2);
}

// The columns after the first take the width of their widest text, and the first gets what is
// left. In a table 250 points wide with four other columns of 35 points, it gets 110. Texts that
// do not fit their column are elided, not wrapped, so all rows have one height.
qreal ReportPainter::paintSmallTable(const SmallTable &table, qreal left, qreal top, qreal width)
{
    const QFont font = reportFont(7.5);
    const QFont bold = reportFont(7.5, true);
    const QFontMetricsF m = metrics(font), mb = metrics(bold);
    const qsizetype columns = table.headings.size();
    std::vector<qreal> widths(std::size_t(columns), 0);
    for (qsizetype c = 1; c < columns; ++c) {
        qreal w = mb.horizontalAdvance(table.headings[c]);
        for (const QStringList &row : table.rows)
            w = std::max(w, m.horizontalAdvance(row.value(c)));
        // The 2 points on top of the padding are slack: the widest text, measured again when
        // drawn, stays below the limit at which it would be elided.
        widths[std::size_t(c)] = w + pt(2 * kCellPad + 2);
    }
    qreal rest = width;
    for (qsizetype c = 1; c < columns; ++c)
        rest -= widths[std::size_t(c)];
    // Keeps a positive width for the first column however much the others take.
    widths[0] = std::max(rest, pt(20));

    const qreal rowHeight = m.lineSpacing() + pt(2 * kRowPad);
    const auto paintRow = [&](const QStringList &cells, const QFont &f, qreal y) {
        m_p.setFont(f);
        const QFontMetricsF fm = metrics(f);
        qreal x = left;
        for (qsizetype c = 0; c < columns; ++c) {
            const qreal w = widths[std::size_t(c)];
            const QString text =
                fm.elidedText(oneLine(cells.value(c)), Qt::ElideRight, w - pt(2 * kCellPad));
            const qreal base = y + pt(kRowPad) + fm.ascent();
            // The text is measured after eliding, so that a shortened cell still ends at the right
            // edge of its column.
            if (c == 0)
                m_p.drawText(QPointF(x + pt(kCellPad), base), text);
            else
                m_p.drawText(QPointF(x + w - pt(kCellPad) - fm.horizontalAdvance(text), base),
                             text);
            x += w;
        }
    };
    m_p.fillRect(QRectF(left, top, width, rowHeight), kHeadingFill);
    m_p.setPen(Qt::black);
    paintRow(table.headings, bold, top);
    qreal y = top + rowHeight;
    for (std::size_t r = 0; r < table.rows.size(); ++r, y += rowHeight) {
        // Stripes the second, fourth and further even rows. The fill has to come before the row's
        // text, which it would otherwise cover.
        if (r % 2 == 1)
            m_p.fillRect(QRectF(left, y, width, rowHeight), kStripeFill);
        paintRow(table.rows[r], font, y);
    }
    // The rules are drawn after the fills, so that no stripe or heading background paints over
    // them.
    m_p.setPen(QPen(Qt::black, pt(0.6)));
    m_p.drawLine(QPointF(left, top + rowHeight), QPointF(left + width, top + rowHeight));
    m_p.drawLine(QPointF(left, y), QPointF(left + width, y));
    return y;
}

qreal ReportPainter::paintStandard(const QRectF &column)
{
    const ReportStandard &standard = m_input.standard;
    qreal y = paintSection(QStringLiteral("Standard"), column.left(), column.top(), column.width());
    const QFont name = reportFont(8.5, true);
    const QFont text = reportFont(8);
    m_p.setFont(name);
    m_p.drawText(
        QPointF(column.left(), y + metrics(name).ascent()),
        metrics(name).elidedText(oneLine(qs(standard.name)), Qt::ElideRight, column.width()));
    y += metrics(name).lineSpacing();
    m_p.setFont(text);
    QString line = QStringLiteral("Revision %1").arg(standard.revision);
    if (!standard.id.empty())
        line += QStringLiteral(", id ") + oneLine(qs(standard.id));
    m_p.drawText(QPointF(column.left(), y + metrics(text).ascent()),
                 metrics(text).elidedText(line, Qt::ElideRight, column.width()));
    y += metrics(text).lineSpacing();

    QString target =
        QStringLiteral("Target: L* %1  a* %2  b* %3")
            .arg(qs(reportNumber(standard.target.L)), qs(reportNumber(standard.target.a)),
                 qs(reportNumber(standard.target.b)));
    // The further values follow the target in the same text, so that wrapLines can break them
    // together into at most three lines.
    for (const NamedValue &v : standard.otherValues)
        target += QStringLiteral("  ") + oneLine(qs(v.name)) + ' ' + qs(reportNumber(v.value));
    const QStringList lines =
        wrapLines(target, text, metrics(text), m_p.device(), column.width(), 3);
    for (const QString &l : lines) {
        m_p.drawText(QPointF(column.left(), y + metrics(text).ascent()), l);
        y += metrics(text).lineSpacing();
    }
    y += pt(4);

    SmallTable rules;
    rules.headings = {QStringLiteral("Tolerance rule"), QStringLiteral("Lower"),
                      QStringLiteral("Upper"), QStringLiteral("Warning"),
                      QStringLiteral("Critical")};
    const QString none = qs(kNoValue);
    for (const ReportRule &rule : standard.rules) {
        // A percentage of 0 or less, or of 100 or more, is shown as no warning at all.
        const bool warns = rule.warningPercent > 0 && rule.warningPercent < 100;
        // The percentage has up to four significant digits: 80 is shown as "80 %", 66.6667 as
        // "66.67 %".
        rules.rows.push_back(
            {qs(rule.quantity), rule.lower ? qs(reportNumber(*rule.lower)) : none,
             rule.upper ? qs(reportNumber(*rule.upper)) : none,
             warns ? QString::number(rule.warningPercent, 'g', 4) + QStringLiteral(" %") : none,
             rule.critical ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    // A standard without rules still gets one row, so that the reader sees why the samples bear no
    // verdict.
    if (rules.rows.empty())
        rules.rows.push_back(
            {QStringLiteral("None: samples are not judged"), none, none, none, none});
    return paintSmallTable(rules, column.left(), y, column.width());
}

qreal ReportPainter::paintSummary(const QRectF &column)
{
    qreal y = paintSection(QStringLiteral("Summary statistics"), column.left(), column.top(),
                           column.width());
    SmallTable stats;
    stats.headings = {QStringLiteral("Quantity"), QStringLiteral("n"),   QStringLiteral("Mean"),
                      QStringLiteral("SD"),       QStringLiteral("Min"), QStringLiteral("Max")};
    const QString none = qs(kNoValue);
    for (const StatisticsLine &line : reportStatistics(m_input)) {
        const ColumnSummary &s = line.summary;
        const auto sd = s.standardDeviation();
        // With no values the mean, minimum and maximum have nothing to stand for and show
        // kNoValue, while n shows 0. The SD is tested separately, because it is an optional value
        // of its own.
        const bool any = s.count > 0;
        stats.rows.push_back(
            {qs(line.quantity), QString::number(s.count), any ? qs(reportNumber(s.mean)) : none,
             sd ? qs(reportNumber(*sd)) : none, any ? qs(reportNumber(s.min)) : none,
             any ? qs(reportNumber(s.max)) : none});
    }
    y = paintSmallTable(stats, column.left(), y, column.width()) + pt(5);

    // The verdict counts, each with its mark.
    const QFont font = reportFont(8);
    const QFontMetricsF m = metrics(font);
    m_p.setFont(font);
    qreal x = column.left();
    const std::pair<Verdict, long long> counts[] = {{Verdict::Pass, m_counts.pass},
                                                    {Verdict::Warn, m_counts.warn},
                                                    {Verdict::Fail, m_counts.fail},
                                                    {Verdict::NotJudged, m_counts.notJudged}};
    for (const auto &[verdict, count] : counts) {
        // The mark is 6 points wide and centred at 3, so it spans 0 to 6 and leaves 3 points
        // before the text at 9. The next count follows 10 points after the text's end.
        drawVerdictMark(m_p, QPointF(x + pt(3), y + m.height() / 2), verdict, pt(6), m_u);
        const QString text =
            QStringLiteral("%1 %2").arg(count).arg(qs(verdictWord(verdict)).toLower());
        m_p.setPen(Qt::black);
        m_p.drawText(QPointF(x + pt(9), y + m.ascent()), text);
        x += pt(9) + m.horizontalAdvance(text) + pt(10);
    }
    return y + m.lineSpacing();
}

// Settles the type size and the column widths first, then wraps or cuts the cells to those widths,
// and last takes the row heights from the number of lines. Each step needs the result of the one
// before, so the order matters.
void ReportPainter::layOutTable()
{
    const auto &columns = m_table.columns();
    const std::size_t count = columns.size();
    const qreal pad = pt(2 * kCellPad);
    const qreal markRoom = pt(9);
    const auto isText = [&columns](std::size_t c) {
        return columns[c].kind == SampleTable::Kind::Text;
    };

    // The cell texts are fetched once, because measuring may go over all of them again for several
    // type sizes.
    std::vector<std::vector<std::string>> texts;
    texts.reserve(m_table.rows());
    for (std::size_t r = 0; r < m_table.rows(); ++r)
        texts.push_back(m_table.row(r));

    // Each column as wide as the widest word of its heading (least) and as its
    // widest cell (natural), in type of a size; numbers measured in bold, as a
    // deciding value is set.
    std::vector<qreal> natural(count), least(count);
    // Overwrites natural and least for the given size. Natural starts from least, so a column is
    // never narrower than the longest word of its heading, even where its cells are short. The
    // padding is added to both at the end.
    const auto measure = [&](qreal points) {
        const QFontMetricsF m = metrics(reportFont(points)), mb = metrics(reportFont(points, true));
        for (std::size_t c = 0; c < count; ++c) {
            least[c] = 0;
            for (const QString &word : qs(columns[c].heading).split(' ', Qt::SkipEmptyParts))
                least[c] = std::max(least[c], mb.horizontalAdvance(word));
            natural[c] = least[c];
        }
        for (const auto &row : texts)
            for (std::size_t c = 0; c < count; ++c)
                natural[c] =
                    std::max(natural[c], (isText(c) ? m : mb).horizontalAdvance(qs(row[c])));
        for (std::size_t c = 0; c < count; ++c) {
            // The mark stands in front of the verdict's word and needs its own share of the
            // column.
            if (columns[c].kind == SampleTable::Kind::Verdict)
                natural[c] += markRoom;
            natural[c] += pad;
            least[c] += pad;
        }
    };
    // What a column needs before its texts wrap: numbers and verdicts all of their
    // width, the name a little (it gives way first), other texts some.
    const auto needed = [&](qreal points) {
        const qreal scale = points / kTablePoints;
        std::vector<qreal> widths = natural;
        // A text column asks for its limit but not for more than its content. With a limit of 60
        // points for the name, a natural width of 150 asks for 60 and one of 45 for 45; a heading
        // word wider than the limit raises it.
        for (std::size_t c = 0; c < count; ++c)
            if (isText(c))
                widths[c] =
                    std::min(natural[c],
                             std::max(least[c], pt(c == 0 ? kLeastNameWidth : kTextWidth) * scale));
        return widths;
    };
    const auto sum = [](const std::vector<qreal> &widths) {
        qreal total = 0;
        for (qreal w : widths)
            total += w;
        return total;
    };

    // Too wide for the page: a smaller type, as small as it takes; then narrower
    // text columns; then everything narrower, cutting what does not fit.
    const qreal room = m_content.width();
    qreal points = kTablePoints;
    measure(points);
    m_widths = needed(points);
    while (sum(m_widths) > room && points > kSmallestTablePoints) {
        // The size is estimated from the excess: 600 points of columns in a room of 515 give 7.5 *
        // 515 / 600, about 6.4. Widths need not shrink in exact proportion to the type, so they
        // are measured again. Taking off at least 0.25 each time ends the loop after ten passes at
        // most, from 7.5 down to 5.
        points =
            std::max(kSmallestTablePoints, std::min(points - 0.25, points * room / sum(m_widths)));
        measure(points);
        m_widths = needed(points);
    }
    qreal total = sum(m_widths);
    for (std::size_t c = 0; c < count && total > room; ++c) {
        if (!isText(c))
            continue;
        // Text columns give way from left to right, each down to 30 points and no further than the
        // excess requires. With 60 points too much, a column of 80 gives 50 and the next one the
        // remaining 10. A column already below 30 gives nothing.
        const qreal cut = std::min(m_widths[c] - std::min(m_widths[c], pt(30)), total - room);
        m_widths[c] -= cut;
        total -= cut;
    }
    if (total > room) {
        // Here the numbers and verdicts shrink as well, all by the same factor, and the cells are
        // elided further down.
        for (qreal &w : m_widths)
            w *= room / total;
        total = room;
    }
    // Room to spare: to the name up to its usual width, to the other texts, to
    // the name again, then to all alike.
    const auto grow = [&](std::size_t c, qreal upTo) {
        const qreal more = std::min(upTo - m_widths[c], room - total);
        if (more > 0)
            m_widths[c] += more, total += more;
    };
    grow(0, std::min(natural[0], pt(kNameWidth) * points / kTablePoints));
    for (std::size_t c = 1; c < count; ++c)
        if (isText(c))
            grow(c, natural[c]);
    grow(0, natural[0]);
    // The total is left unchanged in the loop, so each column gets the same share, and the widths
    // add up to the room afterwards.
    if (total < room)
        for (qreal &w : m_widths)
            w += (room - total) / qreal(count);
    const QFont font = reportFont(points), bold = reportFont(points, true);
    m_cellFont = font;
    m_boldFont = bold;

    // The headings wrap between words; the cells as they need.
    const QFontMetricsF cm = metrics(font), bm = metrics(bold);
    qreal headingLines = 1;
    for (std::size_t c = 0; c < count; ++c) {
        // The huge height leaves the width as the only limit, so the box returned is as tall as
        // the wrapped heading.
        const QRectF r = bm.boundingRect(QRectF(0, 0, m_widths[c] - pad, 1e9),
                                         Qt::TextWordWrap | Qt::AlignLeft, qs(columns[c].heading));
        // The box's height need not be an exact multiple of the line spacing, hence the rounding:
        // 25.9 over a spacing of 13 counts as 2 lines. The tallest heading sets the height for all
        // columns.
        headingLines = std::max(headingLines, std::round(r.height() / bm.lineSpacing()));
    }
    m_headingHeight = headingLines * bm.lineSpacing() + pt(2 * kRowPad);
    m_cells.clear();
    m_cells.reserve(texts.size());
    m_rowHeights.clear();
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::vector<QStringList> row(count);
        int lines = 1;
        const int deciding = m_table.decidingColumn(r);
        for (std::size_t c = 0; c < count; ++c) {
            const QString text = oneLine(qs(texts[r][c]));
            // The width left for text, less the same padding and mark room that were added in
            // measuring.
            const qreal width =
                m_widths[c] - pad - (columns[c].kind == SampleTable::Kind::Verdict ? markRoom : 0);
            if (columns[c].kind == SampleTable::Kind::Text) {
                row[c] = wrapLines(text, font, cm, m_p.device(), width, kMostCellLines);
            } else {
                // The deciding value is drawn in bold, so it must be cut by the bold font's
                // measure; the regular one would let it run too wide.
                const QFontMetricsF &fm = int(c) == deciding ? bm : cm;
                row[c] = QStringList{fm.elidedText(text, Qt::ElideRight, width)};
            }
            lines = std::max(lines, int(row[c].size()));
        }
        m_cells.push_back(std::move(row));
        // The tallest cell sets the row's height: three lines of 9 points and twice the padding of
        // 1.5 make 30. paintTableRow steps by the same line spacing and must keep to it.
        m_rowHeights.push_back(lines * cm.lineSpacing() + pt(2 * kRowPad));
    }
}

qreal ReportPainter::paintTableHeadings(qreal y)
{
    const auto &columns = m_table.columns();
    m_p.fillRect(QRectF(m_content.left(), y, m_content.width(), m_headingHeight), kHeadingFill);
    m_p.setFont(m_boldFont);
    m_p.setPen(Qt::black);
    qreal x = m_content.left();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool number = columns[c].kind == SampleTable::Kind::Number;
        // The text width is the one layOutTable wrapped the headings to, so they break into the
        // number of lines that m_headingHeight allows for. Shorter headings sit at the bottom,
        // next to the rows.
        m_p.drawText(QRectF(x + pt(kCellPad), y + pt(kRowPad), m_widths[c] - pt(2 * kCellPad),
                            m_headingHeight - pt(2 * kRowPad)),
                     Qt::TextWordWrap | Qt::AlignBottom | (number ? Qt::AlignRight : Qt::AlignLeft),
                     qs(columns[c].heading));
        x += m_widths[c];
    }
    y += m_headingHeight;
    m_p.setPen(QPen(Qt::black, pt(0.6)));
    m_p.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
    return y;
}

// The row number counts through the whole table, not from the top of the page, so the stripes go
// on in step across page breaks.
qreal ReportPainter::paintTableRow(std::size_t row, qreal y)
{
    const auto &columns = m_table.columns();
    const qreal height = m_rowHeights[row];
    if (row % 2 == 1)
        m_p.fillRect(QRectF(m_content.left(), y, m_content.width(), height), kStripeFill);
    const int deciding = m_table.decidingColumn(row);
    const QFontMetricsF cm = metrics(m_cellFont), bm = metrics(m_boldFont);
    m_p.setPen(Qt::black);
    qreal x = m_content.left();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool bold = int(c) == deciding;
        const QFontMetricsF &fm = bold ? bm : cm;
        m_p.setFont(bold ? m_boldFont : m_cellFont);
        qreal base = y + pt(kRowPad) + fm.ascent();
        qreal left = x + pt(kCellPad);
        if (columns[c].kind == SampleTable::Kind::Verdict) {
            // The mark comes from the input's samples and the word beside it from m_cells, so the
            // table's rows must be in the order of the samples.
            drawVerdictMark(m_p, QPointF(left + pt(3), y + pt(kRowPad) + cm.height() / 2),
                            m_input.samples[row].verdict, pt(5.5), m_u);
            m_p.setPen(Qt::black);
            // The same 9 points as markRoom in layOutTable; a larger step here would push the
            // verdict's word out of its column.
            left += pt(9);
        }
        for (const QString &line : m_cells[row][c]) {
            // Numbers end at the right edge of their column, so their start is worked out from the
            // width of the line in the font it is drawn in.
            const qreal at = columns[c].kind == SampleTable::Kind::Number
                                 ? x + m_widths[c] - pt(kCellPad) - fm.horizontalAdvance(line)
                                 : left;
            m_p.drawText(QPointF(at, base), line);
            base += cm.lineSpacing();
        }
        x += m_widths[c];
    }
    return y + height;
}

qreal ReportPainter::paintContinuationHeading()
{
    const QFont font = reportFont(8.5, true);
    const QFontMetricsF m = metrics(font);
    m_p.setFont(font);
    m_p.setPen(Qt::black);
    qreal y = m_content.top();
    const QString verdict =
        QStringLiteral("Overall verdict: ") + qs(verdictWord(m_overall)).toUpper();
    const qreal verdictWidth = m.horizontalAdvance(verdict);
    const QString title = QStringLiteral("%1 \u2013 standard %2, revision %3")
                              .arg(oneLine(qs(m_input.job)), oneLine(qs(m_input.standard.name)))
                              .arg(m_input.standard.revision);
    // The verdict is set at its full width and the title gets the rest. Of the 24 points taken
    // off, the mark to the left of the verdict uses 11.5, which leaves 12.5 between title and
    // mark.
    m_p.drawText(QPointF(m_content.left(), y + m.ascent()),
                 m.elidedText(title, Qt::ElideRight, m_content.width() - verdictWidth - pt(24)));
    m_p.drawText(QPointF(m_content.right() - verdictWidth, y + m.ascent()), verdict);
    drawVerdictMark(m_p, QPointF(m_content.right() - verdictWidth - pt(8), y + m.height() / 2),
                    m_overall, pt(7), m_u);
    y += m.lineSpacing() + pt(2);
    m_p.setPen(QPen(Qt::black, pt(0.8)));
    m_p.drawLine(QPointF(m_content.left(), y), QPointF(m_content.right(), y));
    // Together with the 2 points above, this makes the 8 points that paint() puts into
    // continuedTop; the two must agree, or the rows would no longer fit the room reckoned for
    // them.
    return y + pt(6);
}

// Has to be called while its page is still the current one, before newPage(). The total is printed
// too, so the number of pages must be known before the first footer is drawn.
void ReportPainter::paintFooter(int page, int pages)
{
    const QFont font = reportFont(7);
    const QFontMetricsF m = metrics(font);
    // Placed from the content's bottom edge upwards, inside the room that bottom() keeps free.
    const qreal top = m_content.bottom() - m.height();
    m_p.setPen(QPen(QColor(120, 120, 120), pt(0.5)));
    m_p.drawLine(QPointF(m_content.left(), top - pt(3)), QPointF(m_content.right(), top - pt(3)));
    m_p.setFont(font);
    m_p.setPen(kLabelGrey);
    QString left = QStringLiteral("Report ") + oneLine(qs(m_input.reportId));
    if (!m_input.programVersion.empty())
        left += QStringLiteral(" \u00b7 ") + oneLine(qs(m_input.programVersion));
    const QString right = QStringLiteral("Page %1 of %2").arg(page).arg(pages);
    m_p.drawText(QPointF(m_content.left(), top + m.ascent()),
                 m.elidedText(left, Qt::ElideRight,
                              m_content.width() - m.horizontalAdvance(right) - pt(20)));
    m_p.setPen(Qt::black);
    m_p.drawText(QPointF(m_content.right() - m.horizontalAdvance(right), top + m.ascent()), right);
}

// Page 1 takes the title, the facts, the standard and the statistics; the charts and the table
// follow there or on page 2. Returns false as soon as the device refuses a new page, in which case
// the outcome is only partly filled.
bool ReportPainter::paint(QPagedPaintDevice &device, ReportOutcome &outcome)
{
    m_p.setPen(Qt::black);
    qreal y = paintTitle(m_content.top());
    y = paintFacts(y);

    const qreal gap = pt(16);
    const qreal half = (m_content.width() - gap) / 2;
    // The rectangles pass only a left edge, a top and a width. Their height is 0, because each
    // block finds its own and returns where it ends.
    const qreal standardBottom = paintStandard(QRectF(m_content.left(), y, half, 0));
    const qreal summaryBottom = paintSummary(QRectF(m_content.left() + half + gap, y, half, 0));
    y = std::max(standardBottom, summaryBottom) + pt(10);

    // The charts below, or where a standard of many rules leaves no room for
    // them, at the top of page 2.
    const qreal chartHeight = pt(235);
    const bool chartsApart = y + chartHeight > bottom();
    const auto paintCharts = [&](qreal top) {
        const std::vector<RegionShape> region = toleranceRegion(m_input.standard);
        // Both charts return the rectangle of their plot in the painter's pixels; the outcome
        // keeps it in points from the page's corner.
        outcome.planePlot = toPoints(drawPlaneChart(
            m_p, QRectF(m_content.left(), top, half, chartHeight), m_u, m_input, region));
        outcome.runPlot = toPoints(drawRunChart(
            m_p, QRectF(m_content.left() + half + gap, top, half, chartHeight), m_u, m_input));
        return top + chartHeight + pt(6);
    };

    // Called before any page break is worked out, since the lines below need m_headingHeight and
    // m_rowHeights.
    layOutTable();
    const qreal sectionHeight =
        metrics(reportFont(9.5, true)).lineSpacing() + pt(2); // as paintSection takes
    // A further page: its heading line and rule, and the section's title.
    const qreal continuedTop =
        m_content.top() + metrics(reportFont(8.5, true)).lineSpacing() + pt(8);
    // What a further page has left for rows alone, after its heading, the section's title and the
    // table's headings.
    const qreal pageRoom = bottom() - continuedTop - sectionHeight - m_headingHeight;
    // Where paintCharts will end, worked out in advance; its spacing of 6 points appears in both
    // places and must stay the same.
    const qreal tableTop =
        chartsApart ? continuedTop + chartHeight + pt(6) : y + chartHeight + pt(6);
    // The first stretch of the table shares its page with the charts and so gets a room of its
    // own; the stretches after it have the full pageRoom.
    const std::vector<TablePage> pages =
        tablePages(m_rowHeights, bottom() - tableTop - sectionHeight - m_headingHeight, pageRoom);
    // Page 1 holds no table where the charts had to go on to page 2.
    const int firstTablePage = chartsApart ? 2 : 1;
    // Three table pages make a report of 3 pages when the charts are on page 1, and 3 + 2 - 1 = 4
    // when they start on page 2.
    outcome.pages = int(pages.size()) + firstTablePage - 1;
    outcome.chartsPage = firstTablePage;

    // Page 1 is complete without the charts, so it gets its footer before the device moves on.
    if (chartsApart) {
        paintFooter(1, outcome.pages);
        if (!device.newPage())
            return false;
        y = paintContinuationHeading();
    }
    y = paintCharts(y);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page = int(i) + firstTablePage;
        // The first stretch goes on the page that already holds the charts, so only the later ones
        // start a new page.
        if (i > 0) {
            if (!device.newPage())
                return false;
            y = paintSection(QStringLiteral("Samples, continued"), m_content.left(),
                             paintContinuationHeading(), m_content.width());
        } else if (pages[0].count == 0 && !m_cells.empty()) {
            // Not one row fits under the charts: the table begins on the next page.
            paintFooter(page, outcome.pages);
            // Leaves out the section's title and the headings too, which would otherwise stand on
            // this page without a single row.
            continue;
        } else {
            y = paintSection(QStringLiteral("Samples (%1)").arg(m_cells.size()), m_content.left(),
                             y, m_content.width());
        }
        y = paintTableHeadings(y);
        // A stretch names its first row and how many follow, and these are row numbers of the
        // whole table.
        for (std::size_t r = 0; r < pages[i].count; ++r)
            y = paintTableRow(pages[i].first + r, y);
        // An empty table still shows its headings, with this one line below them.
        if (m_cells.empty()) {
            const QFont font = reportFont(8);
            m_p.setFont(font);
            m_p.setPen(Qt::black);
            y += pt(kRowPad);
            m_p.drawText(QPointF(m_content.left() + pt(kCellPad), y + metrics(font).ascent()),
                         QStringLiteral("No samples in this report."));
            y += metrics(font).lineSpacing();
        }
        paintFooter(page, outcome.pages);
    }
    // The end of the last page's table, from the top edge of the page in points, converted as in
    // toPoints.
    outcome.tableBottom = (y + m_origin.y()) / m_u;
    return true;
}

} // namespace

// Sets up the page on the device, draws the report and ends the painter. A failure shows only as a
// text in the outcome's error, so callers must test that before they use the rest.
ReportOutcome paintReport(QPagedPaintDevice &device, const ReportInput &input)
{
    ReportOutcome outcome;
    const QPageSize size(input.paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4);
    // The report keeps its own margins; a printer that cannot print to the edge
    // keeps its own, and the report stays inside both.
    if (!device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()))) {
        // If the layout as a whole is refused, size and orientation are still requested one by
        // one, and the device keeps its own margins.
        device.setPageSize(size);
        device.setPageOrientation(QPageLayout::Portrait);
    }
    // Read back from the device instead of taken from the request, because the device may have
    // kept other settings.
    const QPageLayout layout = device.pageLayout();
    const int dpi = device.logicalDpiX();
    // There are 72 points to an inch: at 1200 dpi a point is 16.67 pixels, and 6 points take 100.
    const qreal point = dpi / 72.0;
    const QRectF full = layout.fullRectPixels(dpi);
    const QRectF paintable = layout.paintRectPixels(dpi);
    const QRectF page = full.adjusted(kSideMargin * point, kTopMargin * point, -kSideMargin * point,
                                      -kBottomMargin * point);
    // The painter counts from the corner of the printable area, not of the page, so the content is
    // shifted by that corner. With a printer margin of 20 pixels, x = 40 on the page is 20 for the
    // painter.
    const QRectF content = page.intersected(paintable).translated(-paintable.topLeft());

    QPainter painter;
    if (!painter.begin(&device)) {
        outcome.error = QStringLiteral("The report's pages could not be started.");
        return outcome;
    }
    // The printable area's corner goes along so that toPoints can undo this shift.
    ReportPainter report(painter, input, point, content, paintable.topLeft());
    const bool painted = report.paint(device, outcome);
    // end() stands first in the condition so that it runs even when painting failed; the other way
    // round it would be skipped then.
    if (!painter.end() || !painted)
        outcome.error = QStringLiteral("The report's pages could not be finished.");
    return outcome;
}

// QSaveFile writes to a temporary file and puts it in place only on commit(), so a report already
// stored under this name survives a failed attempt.
ReportOutcome writeReportPdf(const ReportInput &input, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ReportOutcome failed;
        failed.error = file.errorString();
        return failed;
    }
    ReportOutcome outcome;
    {
        // The writer lives in a block of its own, so that it is destroyed and done with the file
        // before the file is committed or dropped.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("QC report: ") + qs(input.job));
        writer.setCreator(qs(input.programVersion));
        outcome = paintReport(writer, input);
    }
    if (!outcome.error.isEmpty()) {
        // Discards what was written so far; the painting error is returned as it is.
        file.cancelWriting();
        return outcome;
    }
    // Writing may fail as late as this, for instance on a full disk, so the commit's result counts
    // as an error of the report too.
    if (!file.commit())
        outcome.error = file.errorString();
    return outcome;
}
