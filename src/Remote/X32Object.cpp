/*
 * Keeps each tree node's list of named children and resolves slash-separated addresses through it.
 * Each navigation call cuts off the first component, asks FindChild for a matching available
 * entry, and recurses into that child with the rest of the address. A firmware gate, checked
 * through the root TX32Basic, hides a node from lookup and silences its change notices. Creating,
 * freeing or registering a node bumps the shared tree generation, so address caches kept elsewhere
 * can tell that the tree has changed. TX32Value adds change callbacks and a query that is sent
 * through the root.
 */
#include "Remote/X32Object.h"

#include "Remote/OSCUtils.h"
#include "Remote/X32Basic.h"
#include "Units/TextUtils.h"

namespace Remote {

// ---- Registered items --------------------------------------------------------------------------

void TX32RegisteredItems::Add(const QString& name, TOSCValueType valueType, TX32Object* item)
{
    // Bumps the tree generation, so push caches that resolved addresses before this entry existed
    // get rebuilt.
    FItems.push_back({name, valueType, item});
    TX32Object::TreeChanged();
}

void TX32RegisteredItems::AddItem(TX32Object* item)
{
    Add(item->AddressPart(), item->GetValueType(QString()), item);
}

void TX32RegisteredItems::AddItems(std::initializer_list<TX32Object*> items)
{
    for (TX32Object* item : items)
        if (item)
            AddItem(item);
}

void TX32RegisteredItems::FreeAll()
{
    // The list is emptied before the first delete runs, so anything a destructor reaches finds no
    // entry naming a freed object. The last item added is freed first.
    std::vector<TX32RegisteredItem> items;
    items.swap(FItems);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete it->FItem;
}

void TX32RegisteredItems::FreeItem(const QString& name)
{
    // Walks backwards, so erasing index i leaves the indexes still to visit unchanged. Each entry
    // is erased before its object is deleted.
    for (size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i].FName != name)
            continue;
        TX32Object* item = FItems[i].FItem;
        FItems.erase(FItems.begin() + ptrdiff_t(i));
        delete item;
    }
}

void TX32RegisteredItems::Remove(TX32Object* item)
{
    // Only unlinks the entries; the object itself is not deleted.
    std::erase_if(FItems, [item](const TX32RegisteredItem& entry) { return entry.FItem == item; });
}

bool TX32RegisteredItems::HasItem(const QString& name) const
{
    for (const auto& entry : FItems)
        if (entry.FName == name)
            return true;
    return false;
}

// ---- Nodes -------------------------------------------------------------------------------------

std::atomic<int64_t> TX32Object::FLiveCount{0};

TX32Object::TX32Object(TX32Object* parent, const QString& addressPart)
    : FAddressPart(addressPart), FParent(parent)
{
    ++FLiveCount;
    TreeChanged();
}

TX32Object::~TX32Object()
{
    --FLiveCount;
    TreeChanged();
}

QString CutFirstComponent(QString& address)
{
    if (address.startsWith(u'/'))
        address.remove(0, 1);
    return FetchToken(address, u'/');
}

QString TX32Object::GetAddress() const
{
    // Climbs the parents until it reaches one whose address part is empty, which adds nothing.
    // Under a parent at "/ch", the part "01" gives "/ch/01".
    QString address = u'/' + FAddressPart;
    if (FParent && !FParent->FAddressPart.isEmpty())
        address.prepend(FParent->GetAddress());
    return address;
}

void TX32Object::SetMinFWVersion(int major, int minor)
{
    FFWVersionMajor = major;
    FFWVersionMinor = minor;
}

bool TX32Object::Available() const
{
    // When both parts are zero, no minimum firmware was set and the node is always available.
    // Otherwise the root decides, and a node without a root is unavailable.
    if (FFWVersionMajor == 0 && FFWVersionMinor == 0)
        return true;
    TX32Basic* root = TX32Basic::FindRootBasic(this);
    return root && root->CheckFirmwareVersion(FFWVersionMajor, FFWVersionMinor);
}

void TX32Object::NotifyX32(const QString& childAddress, const TOSCValue& newValue)
{
    if (!Available())
        return;
    TX32Basic* root = TX32Basic::FindRootBasic(this);
    if (!root)
        return;
    QString address = GetAddress();
    // With address "/ch/01" and child "mix", the announced address is "/ch/01/mix".
    if (!childAddress.isEmpty())
        address += u'/' + childAddress;
    root->NotifyValueChanged(address, newValue);
}

TX32Object* TX32Object::FindChild(const QString& name) const
{
    // The first entry in registry order wins if it has that exact name, a non-null object, and
    // passes the firmware gate.
    for (const auto& entry : FRegisteredItems.Items())
        if (entry.FName == name && entry.FItem && entry.FItem->Available())
            return entry.FItem;
    return nullptr;
}

TX32Object* TX32Object::GetObjectFromAddress(const QString& address)
{
    // An empty remainder means this node is the target. Any missing or unavailable component
    // yields nullptr.
    if (address.isEmpty())
        return this;
    QString rest = address;
    TX32Object* child = FindChild(CutFirstComponent(rest));
    return child ? child->GetObjectFromAddress(rest) : nullptr;
}

TOSCValue TX32Object::GetValue(const QString& address)
{
    if (address.isEmpty())
        return EmptyValue();
    QString rest = address;
    TX32Object* child = FindChild(CutFirstComponent(rest));
    return child ? child->GetValue(rest) : EmptyValue();
}

bool TX32Object::SetValue(const QString& address, const TOSCMessage& message)
{
    if (address.isEmpty())
        return false;
    QString rest = address;
    TX32Object* child = FindChild(CutFirstComponent(rest));
    return child && child->SetValue(rest, message);
}

TOSCValueType TX32Object::GetValueType(const QString& address)
{
    if (address.isEmpty())
        return oscNil;
    QString rest = address;
    const QString name = CutFirstComponent(rest);
    TOSCValueType result = oscNil;
    // There is no break, so when several entries share the name, the last qualifying one sets the
    // result. An entry without an object answers with its registered type, whatever the rest of
    // the address is.
    for (const auto& entry : FRegisteredItems.Items()) {
        if (entry.FName != name)
            continue;
        if (!entry.FItem)
            result = entry.FValueType;
        else if (entry.FItem->Available())
            result = entry.FItem->GetValueType(rest);
    }
    return result;
}

QString TX32Object::GetValueAsString()
{
    QString text;
    bool first = true;
    for (const auto& entry : FRegisteredItems.Items()) {
        // Only entries registered with a real value type and an object contribute, joined by
        // single spaces.
        if (entry.FValueType == oscNil || entry.FValueType == oscObject || !entry.FItem)
            continue;
        if (!first)
            text += u' ';
        text += entry.FItem->GetValueAsString();
        first = false;
    }
    return text;
}

void TX32Object::SetValueAsString(const QString& text)
{
    const QStringList parts = SplitNodeText(NormalizeNodeText(text));
    std::vector<TX32Object*> values;
    // Only available TX32Value children take part, in registry order, so the text must hold
    // exactly one part for each of them.
    for (const auto& entry : FRegisteredItems.Items())
        if (dynamic_cast<TX32Value*>(entry.FItem) && entry.FItem->Available())
            values.push_back(entry.FItem);
    if (qsizetype(values.size()) != parts.size())
        throw EX32Exception(QStringLiteral("Invalid value count: %1 > %2").arg(GetAddress(), text));
    for (size_t i = 0; i < values.size(); ++i)
        values[i]->SetValueAsString(parts[qsizetype(i)]);
}

void TX32Value::DoChange()
{
    if (OnChange)
        OnChange(this);
    if (OnChangeProc)
        OnChangeProc();
}

void TX32Value::Query()
{
    // Cleared first, so ReceivedAnswer reports only an answer that arrives after this query.
    FReceivedAnswer = false;
    TX32Basic* root = TX32Basic::FindRootBasic(this);
    if (!root)
        throw EX32Exception(QStringLiteral("Internal Error: FX32 object not found"));
    TOSCMessage message(GetAddress());
    root->SendToServer(message);
}

} // namespace Remote
