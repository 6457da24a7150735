// Outside OSC tools the tests compare with: liblo's oscsend (C library) and Debian's python3 with
// its liblo module as encoders, and tshark's OSC dissector as an independent decoder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Texts in test failures as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace OscTools {

// Runs a program without a shell; its standard output, or a failed test when it does not end
// with exit code 0.
QByteArray Run(const QString& program, const QStringList& arguments, const QByteArray& input = {});
// The datagram oscsend writes for address, types and values (oscsend's own argument syntax).
QByteArray OscSend(const QStringList& arguments);
// Runs a python3 script with the liblo module; every line it prints is one hexadecimal datagram.
QList<QByteArray> PythonLiblo(const QString& script);
// tshark's verbose decoding of each datagram (UDP port 10023, the OSC heuristic on), one text per
// datagram in order.
QStringList TsharkDecode(const QList<QByteArray>& datagrams);

} // namespace OscTools
