// What the settings units need of the remote-control server before that subsystem exists: the
// server object with its port and on/off state, and a node tree of string nodes. No socket is
// opened here: BoundPort records the port a listener would be bound to. The remote-control
// subsystem replaces this unit.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TX32String : public TObject {
public:
    const QString& Value() const { return FValue; }
    // Sets the text and tells the subscriber when it changed.
    void SetValue(const QString& value);
    std::function<void(TX32String*)> OnChange;

private:
    QString FValue;
};

class TX32Basic : public TObject {
public:
    void SetFirmwareVersion(int major, int minor, const QString& letter);
    QString FirmwareVersion() const { return FFirmwareVersion; }
    // The string node at an address ("/playlist/filename"), created on first use.
    TX32String* StringNode(const QString& address);

private:
    QString FFirmwareVersion;
    QMap<QString, std::shared_ptr<TX32String>> FStrings;
};

class TQuenvaroIPOSCBase : public TObject {
public:
    uint16_t Port() const { return FPort; }
    // Stores the port; a listening server keeps its socket until it is next switched on.
    void SetPort(uint16_t port);
    // Stores the port and, while listening, re-binds to it at once.
    void SetListeningPort(uint16_t port);
    bool Active() const { return FActive; }
    // Switching on binds the stored port.
    void SetActive(bool active);
    // The port the listener is bound to; 0 while off.
    uint16_t BoundPort() const { return FBoundPort; }
    TX32Basic& NodeTree() { return FNodeTree; }

private:
    uint16_t FPort = 0;
    bool FActive = false;
    uint16_t FBoundPort = 0;
    TX32Basic FNodeTree;
};

// The program's server, created inactive on the first call.
TQuenvaroIPOSCBase& GetOSCServer();
TX32Basic& GetOSCNodeTree();
