#pragma once

#include <QChartView>

#include <functional>

class ReadingChart;

// Shows a reading chart: hovering over a point shows its row, clicking it
// tells which row it is.
class PlotView : public QChartView {
    Q_OBJECT
public:
    PlotView(ReadingChart *chart, QWidget *parent = nullptr);

    ReadingChart *readingChart() const { return m_chart; }
    // The text for a row's tooltip.
    void setDescription(std::function<QString(int row)> describe)
    {
        m_describe = std::move(describe);
    }

    // The row of the point under a position in the view, within a marker's reach.
    std::optional<int> rowAt(QPoint position) const;
    // Where a row's point shows in the view.
    std::optional<QPoint> positionOfRow(int row) const;

    // The hover text for a position (empty away from every point).
    QString toolTipAt(QPoint position) const;

signals:
    void rowClicked(int row);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ReadingChart *m_chart;
    std::function<QString(int)> m_describe;
};
