// The client half of the root: mirroring a console. Requests go out through
// OnSendPacketToServer; subscriptions are also registered locally (peer "" and port 0) so that
// the data the console pushes back can be matched and written into the local model.
#include "Remote/X32Basic.h"

#include "Units/TextUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

namespace Remote {

namespace {

// Throws on the first address that lacks a leading '/', and an empty list passes. The subscribe
// methods call it before they take a batch number, register anything or send anything, so a bad
// list costs no ID and leaves no local entry.
void CheckAddresses(const QStringList& addresses, const QString& operation)
{
    for (const QString& address : addresses)
        if (!address.startsWith(u'/'))
            throw EX32Exception(operation + QStringLiteral(": missing / at ") + address);
}

// A batch entry counts as meter data only when it names exactly one address and that address is
// under "/meters/". Its blob then goes to the meter model, not to channel values.
bool IsMeterBatchEntry(const TBatchSubscription& entry)
{
    return entry.SubscribedMessages.size() == 1 && entry.SubscribedMessages[0].startsWith(QStringLiteral("/meters/"));
}

// The blob of a message whose only argument is a blob.
QByteArray CheckedBlob(const TOSCMessage& message, bool& usable)
{
    // The message qualifies only with exactly one argument and a two-character type-tag string
    // whose first argument tag is 'b'. Otherwise the result is an empty array, and the callers
    // drop the message without an error.
    usable = message.ArgumentCount() == 1 && message.TypeTags().size() == 2 && message.GetTypeTag(0) == u'b';
    return usable ? message.GetArgument(0) : QByteArray();
}

void CheckLength(const QByteArray& content, const QString& error)
{
    // The first four bytes, read as a little-endian int32, must equal the size of the whole blob,
    // those four bytes included. For example, a 12-byte blob must start with 12. A blob shorter
    // than four bytes throws as well.
    if (content.size() < 4 || qFromLittleEndian<int32_t>(content.constData()) != content.size())
        throw EX32Exception(error);
}

// Width 0 means the pattern has no star group, so the address is used unchanged. Otherwise each
// '*' is replaced by n as formatted by FormatNumber at that width.
QString WithNumber(const QString& starred, int width, int64_t n)
{
    if (width == 0)
        return starred;
    QString address = starred;
    return address.replace(u'*', FormatNumber(n, width));
}

} // namespace

// The handler runs first, with an empty peer and port 0, so the subscription sits in the local
// tables before the request leaves. The receive routines and RenewSubscriptions match pushed data
// and renewals against exactly those local entries.
void TX32Basic::SendAndRegister(const TOSCMessage& message,
                                void (TX32Basic::*handler)(const TOSCMessage&, const QString&, int))
{
    (this->*handler)(message, QString(), 0);
    SendToServer(message);
}

void TX32Basic::Subscribe(const QString& address, int interval)
{
    TOSCMessage message(QStringLiteral("/subscribe"));
    message.AddString(address);
    message.AddInteger(interval);
    SendAndRegister(message, &TX32Basic::HandleSubscribe);
}

QString TX32Basic::BatchSubscribe(const QStringList& addresses, int channelIDMin, int channelIDMax, int interval)
{
    CheckAddresses(addresses, QStringLiteral("BatchSubscribe"));
    // The name "/qv/<n>" comes from a running counter and is returned so the caller can recognise
    // or cancel this batch. The argument order here (name, addresses, min, max, interval) is the
    // same order that RenewSubscriptions resends.
    const QString name = QStringLiteral("/qv/") + QString::number(FNextBatchID++);
    TOSCMessage message(QStringLiteral("/batchsubscribe"));
    message.AddString(name);
    for (const QString& address : addresses)
        message.AddString(address);
    message.AddInteger(channelIDMin);
    message.AddInteger(channelIDMax);
    message.AddInteger(interval);
    SendAndRegister(message, &TX32Basic::HandleBatchSubscribe);
    return name;
}

QString TX32Basic::FormatSubscribe(const QString& optionalName, const QStringList& addresses, int channelMin,
                                   int channelMax, int interval)
{
    CheckAddresses(addresses, QStringLiteral("FormatSubscribe"));
    // An empty optionalName gets a generated "/qv/<n>" name and advances the counter. A given name
    // is used as is and leaves the counter untouched.
    const QString name = optionalName.isEmpty() ? QStringLiteral("/qv/") + QString::number(FNextBatchID++) : optionalName;
    TOSCMessage message(QStringLiteral("/formatsubscribe"));
    message.AddString(name);
    for (const QString& address : addresses)
        message.AddString(address);
    message.AddInteger(channelMin);
    message.AddInteger(channelMax);
    message.AddInteger(interval);
    SendAndRegister(message, &TX32Basic::HandleFormatSubscribe);
    return name;
}

void TX32Basic::MeterSubscribe(int meterID)
{
    TOSCMessage message(QStringLiteral("/meters"));
    // For example, meterID 5 becomes "/meters/5". Only the meter address is sent, with no extra
    // parameters.
    message.AddString(QStringLiteral("/meters/") + QString::number(meterID));
    SendAndRegister(message, &TX32Basic::HandleMeters);
}

void TX32Basic::UnSubscribe(const QString& address)
{
    TOSCMessage message(QStringLiteral("/unsubscribe"));
    // With an empty address the request goes out with no argument at all.
    if (!address.isEmpty())
        message.AddString(address);
    SendAndRegister(message, &TX32Basic::HandleUnsubscribe);
}

void TX32Basic::XRemote()
{
    TOSCMessage message(QStringLiteral("/xremote"));
    // The registration here works like SendAndRegister: the local xremote entry is made first so
    // that renewal keeps resending it.
    HandleXRemote(message, QString(), 0);
    SendToServer(message);
}

void TX32Basic::XRemoteUnsubscribe()
{
    // Only the local entry (empty peer, port 0) is dropped, and nothing is sent to the console.
    // Entries of other peers stay, and RenewSubscriptions simply stops resending "/xremote".
    FXRemoteSubscriptions.RemoveIf([](const TSubscription& entry) {
        return entry.SubscribedMessage == QStringLiteral("/xremote") && entry.PeerIP.isEmpty() && entry.PeerPort == 0;
    });
}

void TX32Basic::XInfo()
{
    SendToServer(TOSCMessage(QStringLiteral("/xinfo")));
}

void TX32Basic::Info()
{
    SendToServer(TOSCMessage(QStringLiteral("/info")));
}

void TX32Basic::ShowDump()
{
    SendToServer(TOSCMessage(QStringLiteral("/showdump")));
}

void TX32Basic::Node(const QString& address)
{
    // The node address must come without its leading slash. For example, "ch/01/mix" is sent,
    // while "/ch/01/mix" throws before anything is sent.
    if (address.startsWith(u'/'))
        throw EX32Exception(QStringLiteral("Node: Address should not start with /"));
    TOSCMessage message(QStringLiteral("/node"));
    message.AddString(address);
    SendToServer(message);
}

void TX32Basic::SendCommand(const QString& address, const QVariantList& params)
{
    TOSCMessage message(address);
    // The whole message is built before sending, so an unsupported parameter throws with nothing
    // sent.
    for (const QVariant& param : params) {
        switch (param.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Only the low 32 bits are kept. For example, -1 becomes 0xFFFFFFFF and is sent back
            // as -1, while 0x100000005 is sent as 5.
            message.AddInteger(int32_t(uint32_t(param.toULongLong() & 0xFFFFFFFFu)));
            break;
        case QMetaType::Bool:
            message.AddInteger(param.toBool() ? 1 : 0);
            break;
        case QMetaType::QChar:
            message.AddString(QString(param.toChar()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Doubles are narrowed to float, the only float width this sends.
            message.AddFloat(param.toFloat());
            break;
        case QMetaType::QString:
            message.AddString(param.toString());
            break;
        case QMetaType::QByteArray:
            message.AddString(QString::fromUtf8(param.toByteArray()));
            break;
        default:
            throw EX32Exception(QStringLiteral("SendCommand: unsupported param type"));
        }
    }
    SendToServer(message);
}

void TX32Basic::SyncFromConsole(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EX32Exception(QStringLiteral("Cannot open ") + fileName);
    // Each line of the file becomes one "/node" request. A CR before the LF is stripped, so CRLF
    // files work. Only an empty last piece, the one after the final line break, is skipped.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() && i == lines.size() - 1)
            break;   // after the last line break
        // A line that starts with '/' makes Node throw, which stops the sync at that line.
        Node(line);
        // The result is ignored: a line with no reply costs at most 100 ms and the sync goes on.
        WaitForNodeReply(FNodeReplyReceived, 100);
    }
}

// Qt events are pumped in slices of at most 10 ms so that an incoming reply can be handled on this
// thread and signal the event, which is then polled with a 1 ms wait. A negative timeout keeps
// remaining at 10, so the loop returns only once the event is signalled. Without a
// QCoreApplication, only the event polling runs.
bool TX32Basic::WaitForNodeReply(Rtl::TEvent& event, int64_t timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const int64_t remaining = timeoutMs < 0 ? 10 : timeoutMs - clock.elapsed();
        if (remaining <= 0)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::min<int64_t>(remaining, 10)));
        if (event.WaitFor(1) == Rtl::TWaitResult::wrSignaled)
            return true;
    }
}

void TX32Basic::RenewSubscriptions()
{
    // Only local entries (empty PeerIP) whose RenewalTime is older than RenewAfterMs are resent.
    // For example, with RenewAfterMs 10000 and now 50000 the limit is 40000: an entry renewed at
    // 39999 is due, one renewed at 40000 is not.
    const int64_t now = Now();
    const int64_t limit = now - RenewAfterMs;
    auto due = [&](auto& entry) {
        if (!entry.PeerIP.isEmpty() || entry.RenewalTime >= limit)
            return false;
        // The time is stamped as soon as an entry is found due, so each entry goes out at most
        // once per period.
        entry.RenewalTime = now;
        return true;
    };
    auto sendBatch = [&](const QString& command, const TBatchSubscription& entry) {
        TOSCMessage message(command);
        message.AddString(entry.SubscriptionAddress);
        for (const QString& address : entry.SubscribedMessages)
            message.AddString(address);
        message.AddInteger(entry.Start);
        message.AddInteger(entry.Stop);
        message.AddInteger(entry.UpdateInterval);
        SendToServer(message);
    };
    for (int i = FBatchSubscriptions.Count(); i-- > 0;)
        if (due(*FBatchSubscriptions.Item(i)))
            sendBatch(QStringLiteral("/batchsubscribe"), *FBatchSubscriptions.Item(i));
    for (int i = FFormatSubscriptions.Count(); i-- > 0;)
        if (due(*FFormatSubscriptions.Item(i)))
            sendBatch(QStringLiteral("/formatsubscribe"), *FFormatSubscriptions.Item(i));
    // Plain subscriptions are resent with their stored address and interval, just as Subscribe
    // first sent them.
    for (int i = FSubScriptions.Count(); i-- > 0;) {
        TSubscription* entry = FSubScriptions.Item(i);
        if (!due(*entry))
            continue;
        TOSCMessage message(QStringLiteral("/subscribe"));
        message.AddString(entry->SubscribedMessage);
        message.AddInteger(entry->UpdateInterval);
        SendToServer(message);
    }
    for (int i = FMeterSubScriptions.Count(); i-- > 0;) {
        TMeterSubscription* entry = FMeterSubScriptions.Item(i);
        if (!due(*entry))
            continue;
        TOSCMessage message(QStringLiteral("/meters"));
        message.AddString(entry->SubscribedMessage);
        SendToServer(message);
    }
    // Xremote entries carry no arguments, so each due one just resends a bare "/xremote".
    for (int i = FXRemoteSubscriptions.Count(); i-- > 0;)
        if (due(*FXRemoteSubscriptions.Item(i)))
            SendToServer(TOSCMessage(QStringLiteral("/xremote")));
}

// ---- Data the console pushes -------------------------------------------------------------------

bool TX32Basic::ReceiveMeterBlob(const TOSCMessage& message, const TMeterSubscription* entry)
{
    // This check is looser than CheckedBlob: the first argument must be a blob, and any further
    // arguments are ignored. Without an entry, both parameters go to the meter model as -1.
    if (message.ArgumentCount() < 1 || message.TypeTags().size() < 2 || message.GetTypeTag(0) != u'b')
        return false;
    return FMeters->ReceiveBlob(message.Address(), entry ? entry->Param1 : -1, entry ? entry->Param2 : -1,
                                message.GetArgument(0));
}

void TX32Basic::ReceiveBatchSubscription(const TOSCMessage& message, const TBatchSubscription& entry)
{
    bool usable = false;
    const QByteArray content = CheckedBlob(message, usable);
    if (!usable)
        return;
    if (IsMeterBatchEntry(entry)) {
        // Meter batches skip the length check, and their Start and Stop are passed on as the two
        // meter parameters.
        FMeters->ReceiveBlob(entry.SubscribedMessages[0], entry.Start, entry.Stop, content);
        return;
    }
    CheckLength(content, QStringLiteral("ReceiveBatchSubscription: invalid packet"));
    // The value types are looked up once, on channel Start, and reused for every channel in the
    // range. An empty address list skips this check and reads nothing.
    TGenericChannel* first = GetChannelByID(entry.Start);
    std::vector<TOSCValueType> types;
    for (const QString& address : entry.SubscribedMessages) {
        if (!first)
            throw EX32Exception(QStringLiteral("Bad Channel ID: %1 %2").arg(entry.Start).arg(address));
        const TOSCValueType type = first->GetValueType(address);
        if (type == oscNil)
            throw EX32Exception(QStringLiteral("Unknown Value type: ") + address);
        types.push_back(type);
    }
    // The values follow the length word, grouped by channel and then by address. For example,
    // Start 1, Stop 3 and addresses a and b are read as 1a, 1b, 2a, 2b, 3a, 3b.
    qsizetype pos = 4;
    for (int64_t id = entry.Start; id <= entry.Stop; ++id) {
        for (qsizetype i = 0; i < entry.SubscribedMessages.size(); ++i) {
            const QString& address = entry.SubscribedMessages[i];
            // A range past the last channel ends here; what came before stays applied.
            TGenericChannel* channel = id <= INT32_MAX ? GetChannelByID(int(id)) : nullptr;
            if (!channel)
                throw EX32Exception(QStringLiteral("Bad Channel ID: %1 %2").arg(id).arg(address));
            const int size = BlobValueSize(types[size_t(i)]);
            // Running short of data throws after the earlier values have already been applied.
            if (content.size() - pos < size)
                throw EX32Exception(QStringLiteral("ReceiveBatchSubscription: not enough data"));
            const TOSCValue value = BlobBytesToValue(content.mid(pos, size), types[size_t(i)]);
            pos += size;
            TOSCMessage set(address);
            value.AddToMsg(set);
            channel->SetValue(address, set);
        }
    }
}

void TX32Basic::ReceiveFormatSubscription(const TOSCMessage& message, const TBatchSubscription& entry)
{
    bool usable = false;
    const QByteArray content = CheckedBlob(message, usable);
    if (!usable)
        return;
    CheckLength(content, QStringLiteral("ReceiveFormatSubscription: invalid packet"));
    struct TPattern {
        QString Starred;
        int Width;
        TOSCValueType Type;
    };
    std::vector<TPattern> patterns;
    for (const QString& pattern : entry.SubscribedMessages) {
        TPattern p;
        // StarGroup gives the pattern with its star group and the group's width. The value type is
        // taken from the address for number Start and reused for every number in the range.
        p.Starred = StarGroup(pattern, p.Width);
        const QString address = WithNumber(p.Starred, p.Width, entry.Start);
        TX32Object* object = GetObjectFromAddress(address);
        if (!object)
            throw EX32Exception(QStringLiteral("Unknown Address: ") + address);
        p.Type = object->GetValueType(QString());
        if (p.Type == oscNil)
            throw EX32Exception(QStringLiteral("Unknown Value type: ") + pattern);
        patterns.push_back(p);
    }
    // The values are laid out per number, one for each pattern in order. Each value is written to
    // the object that the pattern addresses for that number, using the object's own value, not a
    // sub-address.
    qsizetype pos = 4;
    for (int64_t n = entry.Start; n <= entry.Stop; ++n) {
        for (const TPattern& p : patterns) {
            const int size = BlobValueSize(p.Type);
            if (content.size() - pos < size)
                throw EX32Exception(QStringLiteral("ReceiveBatchSubscription: not enough data"));
            const TOSCValue value = BlobBytesToValue(content.mid(pos, size), p.Type);
            pos += size;
            const QString address = WithNumber(p.Starred, p.Width, n);
            TX32Object* object = GetObjectFromAddress(address);
            if (!object)
                throw EX32Exception(QStringLiteral("Unknown Address: ") + address);
            TOSCMessage set(address);
            value.AddToMsg(set);
            object->SetValue(QString(), set);
        }
    }
}

} // namespace Remote
