#pragma once

#include "memorydownload.h"
#include "meterline.h"
#include "showmessage.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class ReadingList;
class ListWindows;

// The "Memory" key: downloads the meter's stored records into DataList.
class MemoryCommand : public QObject, private DownloadObserver {
    Q_OBJECT
public:
    // panel: the main window, parent of this command and of its messages. The
    // command puts its "Save" refusal on the lists.
    MemoryCommand(MeterLine &line, ListWindows &lists, QWidget *panel,
                  ShowMessage showMessage = {});

    // Ignored while live logging runs; "Error! Read Mode!" while the meter reads
    // back a record; refused (the line tells why) while another exchange holds the
    // line. Otherwise the download holds the line, with MeterBusy set, until it
    // has ended; the rows go below those already listed, numbered from 1, without
    // scrolling. A download that ends early lists the records that arrived whole
    // and says how many did, once; the next poll tick then starts with 'M', which
    // wakes a meter still waiting for a letter.
    void run();

    // True while a download is filling DataList.
    bool downloadFilling() const { return m_filling; }

    // The DataList "Save" key's refusal: while a download fills the window, shows
    // "Aready in recording mode, close it and try again !" and returns true.
    bool refuseSave(const ReadingList &list);

    // The caption of DataList for a progress: "37.5% Completed".
    static QString progressCaption(double percent);

private:
    // DownloadObserver
    void downloadStarting(int records) override;
    void downloadProgress(std::size_t received, std::size_t expected) override;

    void download();
    // Shows DataList and fills its list from now on.
    void fillDataList();
    // A message while a download fills DataList (the "Save" refusal): shown beside
    // it, without stopping it.
    void showBesideDownload(QMessageBox::Icon icon, const QString &text, const QString &detail);
    void listRows(const MemoryDownload &download);
    void reportEarlyEnd(const MemoryDownload &download);

    MeterLine &m_line;
    ListWindows &m_lists;
    QWidget *m_panel;
    ShowMessage m_showMessage;
    // The DataList this download fills, and its window's caption.
    QPointer<ReadingList> m_target;
    std::function<void(const QString &caption)> m_showCaption;
    QString m_caption; // the latest progress caption
    bool m_filling = false;
    QPointer<QMessageBox> m_besideBox;
};
