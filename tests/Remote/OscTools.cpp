/*
 * Runs the outside OSC tools the tests compare with, each through QProcess without a shell.
 * oscsend writes one datagram to a temporary file, python3 with liblo sends datagrams to a
 * loopback socket and prints what arrives as hex, and text2pcap with tshark turns datagrams into a
 * capture and its verbose decoding. A tool failure is recorded with ADD_FAILURE and whatever
 * output exists is still returned, so the callers' own checks fail on empty or short results.
 */
#include "OscTools.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace OscTools {

QByteArray Run(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    // Allows 10 s to start and later 60 s to finish.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    // Input is written and the channel closed before waiting, so a program reading standard input
    // sees its end.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A crash or a nonzero exit marks the test failed, but the standard output read so far is
    // still returned.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QByteArray OscSend(const QStringList& arguments)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("datagram.osc"));
    Run(QStringLiteral("oscsend"), QStringList{QStringLiteral("file://") + file} + arguments);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "oscsend wrote nothing";
        return {};
    }
    return in.readAll();
}

QList<QByteArray> PythonLiblo(const QString& script)
{
    // A UDP socket on loopback receives what liblo sends, so the script sees liblo's bytes.
    const QString prelude = QStringLiteral(
        "import liblo, socket\n"
        "sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "sock.bind(('127.0.0.1', 0))\n"
        "target = liblo.Address('127.0.0.1', sock.getsockname()[1], liblo.UDP)\n"
        "def out(packet):\n"
        "    liblo.send(target, packet)\n"
        "    print(sock.recv(65536).hex())\n");
    // Debian's interpreter, whose dist-packages hold python3-liblo.
    const QByteArray output = Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-")}, (prelude + script).toUtf8());
    // The prelude binds port 0 so the system picks a free port, and out() prints one received
    // datagram per send; each nonempty line is one datagram, in the order of the script's out
    // calls.
    QList<QByteArray> datagrams;
    for (const QByteArray& line : output.split('\n'))
        if (!line.trimmed().isEmpty())
            datagrams.append(QByteArray::fromHex(line.trimmed()));
    return datagrams;
}

QStringList TsharkDecode(const QList<QByteArray>& datagrams)
{
    QTemporaryDir dir;
    QByteArray dump;
    for (const QByteArray& datagram : datagrams) {
        // Writes each datagram as text2pcap's hex dump: a six-digit hex offset, then up to 16
        // bytes as two-digit hex, so a 20-byte datagram gives lines at 000000 and 000010.
        for (qsizetype offset = 0; offset < datagram.size(); offset += 16) {
            dump += QByteArray::number(offset, 16).rightJustified(6, '0');
            for (qsizetype i = offset; i < std::min<qsizetype>(offset + 16, datagram.size()); ++i)
                dump += ' ' + QByteArray::number(uint8_t(datagram[i]), 16).rightJustified(2, '0');
            dump += '\n';
        }
        // A blank line ends the packet, so the next datagram starts again at offset 0 as its own
        // frame.
        dump += '\n';
    }
    const QString text = dir.filePath(QStringLiteral("dump.txt"));
    const QString pcap = dir.filePath(QStringLiteral("dump.pcap"));
    QFile out(text);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dump);
    out.close();
    // -u wraps each packet in UDP with source and destination port 10023; -q keeps text2pcap
    // quiet.
    Run(QStringLiteral("text2pcap"), {QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("10023,10023"), text, pcap});
    const QString decoded = QString::fromUtf8(Run(QStringLiteral("tshark"),
        {QStringLiteral("-r"), pcap, QStringLiteral("--enable-heuristic"), QStringLiteral("osc_udp"), QStringLiteral("-V")}));
    // Splitting at each "Frame N:" header leaves one text per frame; SkipEmptyParts drops the
    // empty text before the first header.
    QStringList frames = decoded.split(QRegularExpression(QStringLiteral("(^|\n)Frame \\d+:")), Qt::SkipEmptyParts);
    return frames;
}

} // namespace OscTools
