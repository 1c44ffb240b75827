/*
 * Decides what a click on the driver button leads to and starts installers as detached processes.
 * For the decision, a file is read whole and reduced to the length of its last item, and that
 * length, or its absence, picks the action. Starting is separate: the listed path gets the
 * platform's separators, is made absolute and is handed to the process.
 */
#include "installers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace launcher {

QString platformPath(const QString &listedPath)
{
    // fromNativeSeparators only knows backslashes on Windows; the installer paths' are
    // separators everywhere.
    return QDir::toNativeSeparators(QString(listedPath).replace(u'\\', u'/'));
}

namespace {

bool isSeparator(QChar c)
{
    return c == u',' || c == u'\r' || c == u'\n';
}

} // namespace

qsizetype lastItemLength(QStringView text)
{
    // With ab,"c,d"x and CR LF, the first item gives 2, the quoted one 7 - 3 - 1 = 3, the x is
    // dropped and the result is 3.
    const qsizetype n = text.size();
    qsizetype pos = 0;
    qsizetype last = 0;
    while (pos < n) {
        while (pos < n && (text[pos] == u' ' || text[pos] == u'\t'))
            ++pos;
        if (pos < n && text[pos] == u'"') {
            qsizetype close = text.indexOf(u'"', pos + 1);
            if (close < 0)
                close = n;
            last = close - pos - 1;
            pos = close;
            while (pos < n && !isSeparator(text[pos]))
                ++pos;
        } else {
            const qsizetype start = pos;
            while (pos < n && !isSeparator(text[pos]))
                ++pos;
            // Only leading blanks are skipped; trailing ones count.
            last = pos - start;
        }
        if (pos == n)
            break;
        // Step over the separator; a comma at the very end leaves an empty last item.
        if (text[pos] == u',') {
            ++pos;
            if (pos == n)
                last = 0;
        } else {
            // CR LF must go as one separator: otherwise the LF left over would be read as an empty
            // item, and "abc" with CR LF would give 0 instead of 3.
            if (text[pos] == u'\r' && pos + 1 < n && text[pos + 1] == u'\n')
                ++pos;
            ++pos;
        }
    }
    return last;
}

std::optional<qsizetype> readLastItemLength(const QString &path)
{
    QFile file(path); // closes itself on every way out
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure itself, and close() can reset the error, so it is asked for in
    // between.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed)
        return std::nullopt;
    // One byte is one character, as the driver file's text read counts them.
    return lastItemLength(QString::fromLatin1(bytes));
}

DriverAction chooseDriverAction(std::optional<qsizetype> lastItemLength)
{
    if (!lastItemLength)
        return DriverAction::StartInstaller;
    return *lastItemLength == 0 ? DriverAction::Nothing : DriverAction::AskFirst;
}

StartResult startInstaller(const QString &listedPath)
{
    const QDir workingDirectory = QDir::current();
    StartResult result;
    result.program =
        QDir::toNativeSeparators(workingDirectory.absoluteFilePath(platformPath(listedPath)));
    QProcess process;
    process.setProgram(result.program);
    process.setWorkingDirectory(workingDirectory.path());
    // The detached installer outlives this local QProcess; errorString() has to be copied before
    // it goes.
    result.started = process.startDetached();
    if (!result.started)
        result.reason = process.errorString();
    return result;
}

} // namespace launcher
