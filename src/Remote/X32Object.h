// The node of the mixing console's OSC parameter tree: addresses, navigation by relative
// address, node texts, the firmware gate and the announcement of changed values; the list of a
// node's named children; the base of every value leaf.
//
// Ownership: a node owns its registry entries, never the objects they name; each node class
// frees the children it created in its destructor. The tree is used on the main thread and has
// no lock of its own (the root's lock is held by the transport around each request and tick).
// Addresses from the network that name nothing give nil, an empty value, False or oscNil;
// EX32Exception is raised for node texts of the wrong shape and for local callers' mistakes.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Persistent.h"
#include "Remote/OSCValue.h"

#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Remote {

QV_DECLARE_EXCEPTION(EX32Exception, Exception);

class TOSCMessage;
class TX32Object;
class TX32Basic;

struct TX32RegisteredItem {
    QString FName;
    TOSCValueType FValueType = oscNil;
    TX32Object* FItem = nullptr;   // not owned
};

// A node's named children in the order they were added (the order of the values in its node
// text). Names compare exactly.
class TX32RegisteredItems {
public:
    void Add(const QString& name, TOSCValueType valueType, TX32Object* item);
    // Under the item's address part with the item's own value type.
    void AddItem(TX32Object* item);
    void AddItems(std::initializer_list<TX32Object*> items);
    // Frees every named object (last to first) and empties the list.
    void FreeAll();
    // Frees and drops every entry of that name.
    void FreeItem(const QString& name);
    // Drops the entries naming item without freeing it.
    void Remove(TX32Object* item);
    void Clear() { FItems.clear(); }
    bool HasItem(const QString& name) const;
    int Count() const { return int(FItems.size()); }
    const TX32RegisteredItem& operator[](int index) const { return FItems[size_t(index)]; }
    const std::vector<TX32RegisteredItem>& Items() const { return FItems; }

private:
    std::vector<TX32RegisteredItem> FItems;
};

class TX32Object : public TPersistent {
public:
    TX32Object(TX32Object* parent, const QString& addressPart);
    ~TX32Object() override;

    // The node text of the value children (slot 3/4 of the original).
    virtual QString GetValueAsString();
    virtual void SetValueAsString(const QString& text);
    virtual TOSCValue GetValue(const QString& address);
    virtual bool SetValue(const QString& address, const TOSCMessage& message);
    virtual TX32Object* GetObjectFromAddress(const QString& address);
    virtual TOSCValueType GetValueType(const QString& address);
    // The class's name in log lines.
    virtual QString X32ClassName() const { return QStringLiteral("TX32Object"); }

    QString GetAddress() const;
    const QString& AddressPart() const { return FAddressPart; }
    TX32Object* Parent() const { return FParent; }
    TX32RegisteredItems& RegisteredItems() { return FRegisteredItems; }
    void SetMinFWVersion(int major, int minor);
    bool Available() const;
    // Announces a changed value at this node (or its child) to the root.
    void NotifyX32(const QString& childAddress, const TOSCValue& newValue);

    // Nodes alive in the process: tests prove with it that every node is freed once.
    static int64_t LiveCount() { return FLiveCount.load(); }
    // Grows with every node created, freed or registered anywhere: what an address reaches may
    // have changed (push caches compare it).
    static int64_t TreeGeneration() { return FTreeGeneration.load(std::memory_order_relaxed); }
    static void TreeChanged() { FTreeGeneration.fetch_add(1, std::memory_order_relaxed); }

protected:
    // The registry entry matching the first component (exact name, available, not nil).
    TX32Object* FindChild(const QString& name) const;

    QString FAddressPart;
    TX32Object* FParent;
    TX32RegisteredItems FRegisteredItems;
    int FFWVersionMinor = 0;
    int FFWVersionMajor = 0;

private:
    static std::atomic<int64_t> FLiveCount;
    inline static std::atomic<int64_t> FTreeGeneration{0};
};

// Cuts the first component off an address (one leading "/" removed); address keeps the rest.
QString CutFirstComponent(QString& address);

class TX32Value : public TX32Object {
public:
    using TX32Object::TX32Object;

    std::function<void(TX32Value*)> OnChange;
    std::function<void()> OnChangeProc;

    virtual void DoChange();
    // Asks a console for this value (client use): a message without arguments to the root's
    // SendToServer. Raises "Internal Error: FX32 object not found" without a root.
    void Query();
    bool ReceivedAnswer() const { return FReceivedAnswer; }
    void SetReceivedAnswer(bool value) { FReceivedAnswer = value; }

protected:
    bool FReceivedAnswer = false;
};

} // namespace Remote
