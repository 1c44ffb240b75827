#pragma once

// meter-sim as a process of its own, on a pseudo-terminal published under a
// link, for the tests that go through the real serial port. Steered by control
// lines; it prints one "rx X" line for each byte it receives, and with
// --log-sent a "tx 02 FF ..." line for each piece it sends.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

class MeterSim {
public:
    explicit MeterSim(const QString &link, const QStringList &extra = {})
    {
        m_process.setProgram(QStringLiteral(METER_SIM_PATH));
        m_process.setArguments(QStringList{"--link", link} + extra);
        m_process.start();
    }
    ~MeterSim() { stop(); }
    MeterSim(const MeterSim &) = delete;
    MeterSim &operator=(const MeterSim &) = delete;

    // Started, and its terminal published (its first line printed).
    bool started()
    {
        return m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000) &&
               m_process.canReadLine();
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    // All it has printed so far.
    QByteArray received()
    {
        m_log += m_process.readAllStandardOutput();
        return m_log;
    }
    // How often it printed this line ("rx G": the letter G reached the meter).
    int count(const QByteArray &line)
    {
        int n = 0;
        for (const QByteArray &l : received().split('\n'))
            n += l == line;
        return n;
    }
    // The command letters the meter received, in order, without the handshakes
    // and keep-alives.
    QByteArray letters()
    {
        QByteArray out;
        for (const QByteArray &line : received().split('\n'))
            if (line.size() == 4 && line.startsWith("rx ") && line[3] != 'A' && line[3] != 'M')
                out += line[3];
        return out;
    }
    // Every byte it received, in order.
    QByteArray receivedBytes()
    {
        QByteArray out;
        for (const QByteArray &line : received().split('\n')) {
            if (line.size() == 4 && line.startsWith("rx "))
                out += line[3];
            else if (line.size() == 7 && line.startsWith("rx 0x"))
                out += char(line.mid(5).toInt(nullptr, 16));
        }
        return out;
    }
    // Every byte it put on the terminal, in order (with --log-sent).
    QByteArray sentBytes()
    {
        QByteArray out;
        for (const QByteArray &line : received().split('\n'))
            if (line.startsWith("tx "))
                out += QByteArray::fromHex(line.mid(3));
        return out;
    }
    qint64 pid() const { return m_process.processId(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QByteArray m_log;
};
