// The console-level commands of the root: identification, the node texts of "/node" and "/",
// and the fixed answers of "/showdump" and "/save".
#include "Remote/X32Basic.h"

#include "Units/TextUtils.h"

namespace Remote {

namespace {

// Builds a reply that carries one string argument per text, in the order given.
std::unique_ptr<TOSCMessage> Strings(const QString& address, const QStringList& texts)
{
    auto reply = std::make_unique<TOSCMessage>(address);
    for (const QString& text : texts)
        reply->AddString(text);
    return reply;
}

bool HasArguments(const TOSCMessage& message)
{
    // A message counts as having arguments if it has any argument or a type-tag string longer than
    // one character. The info and status handlers answer only bare queries and return null for
    // anything else.
    return message.ArgumentCount() > 0 || message.TypeTags().size() > 1;
}

} // namespace

std::unique_ptr<TOSCMessage> TX32Basic::HandleInfo(const TOSCMessage& message)
{
    if (HasArguments(message))
        return nullptr;
    // The reply is "/info" followed by four strings: a fixed version text, a fixed server text,
    // the firmware description and the firmware version.
    return Strings(QStringLiteral("/info"), {QStringLiteral("V2.08"), QStringLiteral("osc-server"), FFirmwareDescription,
                                             FirmwareVersionText()});
}

std::unique_ptr<TOSCMessage> TX32Basic::HandleXInfo(const TOSCMessage& message)
{
    if (HasArguments(message))
        return nullptr;
    return Strings(QStringLiteral("/xinfo"), {FBindingIP, GetServerName(), FFirmwareDescription, FirmwareVersionText()});
}

std::unique_ptr<TOSCMessage> TX32Basic::HandleStatus(const TOSCMessage& message)
{
    if (HasArguments(message))
        return nullptr;
    return Strings(QStringLiteral("/status"), {QStringLiteral("active"), FBindingIP, QStringLiteral("osc-server")});
}

bool TX32Basic::HandleNode(const TOSCMessage& message, std::unique_ptr<TOSCMessage>& reply)
{
    QString text;
    if (message.ArgumentCount() == 1 && message.TypeTags().size() == 2 && message.GetTypeTag(0) == u's')
        text = message.GetArgumentAsString(0);
    // A text that ends in a newline or holds a space is a reply from a console being mirrored. It
    // only signals the event that WaitForNodeReply polls, and nothing is sent back. A message that
    // is not a single string leaves text empty and looks up "/".
    if (text.endsWith(u'\n') || text.contains(u' ')) {
        // A node reply of a console this program mirrors.
        FNodeReplyReceived.SetEvent();
        return true;
    }
    // An unknown address still gets a "node" reply, just with no argument.
    reply = std::make_unique<TOSCMessage>(QStringLiteral("node"));
    if (TX32Object* object = GetObjectFromAddress(u'/' + text))
        reply->AddString(u'/' + text + u' ' + object->GetValueAsString() + u'\n');
    return true;
}

bool TX32Basic::HandleNodeReply(const TOSCMessage&)
{
    FNodeReplyReceived.SetEvent();
    return false;
}

// The request is "address value\n". The first space-separated token is the address, with '/'
// prepended if missing, and the rest must end in a newline. That newline is dropped, the rest is
// written to the object, and the original request is echoed back under "/". Each failure is only
// logged and gets no reply.
std::unique_ptr<TOSCMessage> TX32Basic::NodeCommandSetValues(const TOSCMessage& message)
{
    if (message.ArgumentCount() != 1 || message.TypeTags().size() != 2 || message.GetTypeTag(0) != u's') {
        LogLine(QStringLiteral("NodeCommandSetValues: invalid argument count"));
        return nullptr;
    }
    const QString request = message.GetArgumentAsString(0);
    QString text = request;
    QString address = FetchToken(text, u' ');
    if (!address.startsWith(u'/'))
        address.prepend(u'/');
    if (!text.endsWith(u'\n')) {
        LogLine(QStringLiteral("NodeCommandSetValues: Address \"%1\": Value does not end with #$A").arg(address));
        return nullptr;
    }
    text.chop(1);
    TX32Object* object = GetObjectFromAddress(address);
    if (!object) {
        LogLine(QStringLiteral("NodeCommandSetValues: Address \"%1\" not found").arg(address));
        return nullptr;
    }
    object->SetValueAsString(text);
    auto reply = std::make_unique<TOSCMessage>(QStringLiteral("/"));
    reply->AddString(request);
    return reply;
}

std::unique_ptr<TOSCMessage> TX32Basic::HandleShowDump(const TOSCMessage&)
{
    // The answer is a fixed single node line, whatever the request holds.
    return Strings(QStringLiteral("node"),
                   {QStringLiteral("/-show/showfile/show \"MyShow\" 0 0 0 0 0 0 0 0 0 0 \"2.04\"")});
}

} // namespace Remote
