/*
 * Keeps the remote-control server's port and on/off state and a map of string nodes that notify on
 * change; BoundPort only mirrors the stored port while the server is active. A single
 * function-local static server holds the node tree that GetOSCNodeTree returns.
 */
#include "Core/OscServerStandIn.h"

void TX32String::SetValue(const QString& value)
{
    // Equal text returns early, so OnChange fires only on a real change.
    if (value == FValue)
        return;
    FValue = value;
    if (OnChange)
        OnChange(this);
}

void TX32Basic::SetFirmwareVersion(int major, int minor, const QString& letter)
{
    // Minor is padded to two digits: 5, 3, "b" gives "5.03b".
    FFirmwareVersion = QStringLiteral("%1.%2%3").arg(major).arg(minor, 2, 10, QLatin1Char('0')).arg(letter);
}

TX32String* TX32Basic::StringNode(const QString& address)
{
    // operator[] inserts an empty pointer for a new address, which is then filled, so later calls
    // return the same node.
    auto& node = FStrings[address];
    if (!node)
        node = std::make_shared<TX32String>();
    return node.get();
}

void TQuenvaroIPOSCBase::SetPort(uint16_t port)
{
    if (port != FPort)
        FPort = port;
}

void TQuenvaroIPOSCBase::SetListeningPort(uint16_t port)
{
    FPort = port;
    if (FActive)
        FBoundPort = port;
}

void TQuenvaroIPOSCBase::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    FBoundPort = active ? FPort : 0;
}

TQuenvaroIPOSCBase& GetOSCServer()
{
    static TQuenvaroIPOSCBase server;
    return server;
}

TX32Basic& GetOSCNodeTree() { return GetOSCServer().NodeTree(); }
