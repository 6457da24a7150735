// The value leaves of the console tree (integer, text list, colour, bit set, switch, scaled
// float, text, trigger) and the array nodes whose children are addressed by number.
//
// Setters: Value runs the change handlers and announces the change to the root when the value
// differs; ValueNoChangeEvent announces without the handlers (the program publishing its own
// state); ValueForceNotify always does both; ValueNoNotify only stores. Messages and node texts
// from clients go through Value. A leaf answers a non-empty remaining address like an address
// that does not exist. Main thread only, like the tree.
#pragma once

#include "Remote/X32Object.h"
#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace Remote {

class TX32Int : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32Int"); }

    int32_t Value() const { return FValue; }
    void SetValue(int32_t value);
    void SetValueForceNotify(int32_t value);
    void SetValueNoNotify(int32_t value) { FValue = value; }
    void SetValueNoChangeEvent(int32_t value);

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscInteger; }

private:
    int32_t FValue = 0;
};

class TX32Enum : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32Enum"); }

    uint8_t Value() const { return FValue; }
    void SetValue(uint8_t value);
    void SetValueForceNotify(uint8_t value);
    void SetValueNoNotify(uint8_t value) { FValue = value; }
    void SetValueNoChangeEvent(uint8_t value);
    // Texts hold no blank and no U+2010 (a programming error otherwise).
    void SetEnumValues(const QStringList& values);
    // Copies only the list of texts; the current value of this object stays as it is.
    void SetEnumValues(const TX32Enum& other) { FStringValues = other.FStringValues; }
    const QStringList& EnumValues() const { return FStringValues; }

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscByte; }

protected:
    // Protected so that TX32Color can read it directly.
    uint8_t FValue = 0;
    QStringList FStringValues;
};

// Values 0–7 are the plain colours and 8–15 are the inverted ones in the same order, so each
// inverted colour is its plain colour plus 8 (Red 1, Red_Invert 9).
enum class TX32ColorEnum : uint8_t {
    Off, Red, Green, Yellow, Blue, Magenta, Cyan, White,
    Off_Invert, Red_Invert, Green_Invert, Yellow_Invert, Blue_Invert, Magenta_Invert, Cyan_Invert,
    White_Invert,
};

class TX32Color : public TX32Enum {
public:
    TX32Color(TX32Object* parent, const QString& addressPart);
    QString X32ClassName() const override { return QStringLiteral("TX32Color"); }
    // Casts the stored byte with no range check, so a value above 15 gives a TX32ColorEnum outside
    // the named colours.
    TX32ColorEnum Color() const { return TX32ColorEnum(FValue); }
    // Goes through SetValue(uint8_t), so the change handlers run and the root hears of the change
    // when the colour differs.
    void SetColor(TX32ColorEnum color) { SetValue(uint8_t(color)); }
};

class TX32BitSet : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32BitSet"); }

    const TX32Bits& Value() const { return FValue; }
    void SetValue(const TX32Bits& value);
    uint8_t MaxBitCount() const { return FMaxBitCount; }
    void SetMaxBitCount(uint8_t count) { FMaxBitCount = count; }

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscInteger; }

private:
    TX32Bits FValue;
    uint8_t FMaxBitCount = 0;
};

class TX32Bool : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32Bool"); }

    bool Value() const { return FValue; }
    void SetValue(bool value);
    void SetValueNoChangeEvent(bool value);
    void SetValueNoNotify(bool value) { FValue = value; }

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscInteger; }

private:
    bool FValue = false;
};

// fmNone is the mode of a float that none of SetLogF, SetLinf or SetLevelType has set.
enum TX32FloatMode : uint8_t { fmNone, fmLogf, fmLinf, fmLevel };

class TX32Float : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32Float"); }

    float Value() const { return FValue; }
    // The normalised value; a NaN or infinite one is refused (nothing changes).
    void SetValue(float value);
    void SetValueNoChangeEvent(float value);
    void SetValueNoNotify(float value) { FValue = value; }
    double DisplayValue() const;
    void SetDisplayValue(double value);

    void SetLogF(float min, float max, int steps);
    void SetLinf(float min, float max, float stepSize);
    void SetLevelType(int steps);
    TX32FloatMode Mode() const { return FMode; }
    int Steps() const { return FSteps; }
    void SetLinkedTo(TX32Float* other) { FLinkedTo = other; }

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscFloat; }

private:
    void Store(float value, bool runHandlers);

    float FValue = 0;
    float FMin = 0;
    float FMax = 0;
    int32_t FSteps = 0;
    float FStepSize = 0;
    TX32FloatMode FMode = fmNone;
    TX32Float* FLinkedTo = nullptr;   // not owned
};

class TX32String : public TX32Value {
public:
    using TX32Value::TX32Value;
    using TX32Object::SetValue;
    QString X32ClassName() const override { return QStringLiteral("TX32String"); }

    const QString& Value() const { return FValue; }
    void SetValue(const QString& value);
    void SetValueNoNotify(const QString& value) { FValue = value; }
    void SetValueNoChangeEvent(const QString& value);

    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscString; }

private:
    QString FValue;
};

class TX32Action : public TX32Value {
public:
    using TX32Value::TX32Value;
    QString X32ClassName() const override { return QStringLiteral("TX32Action"); }

    void Exec() { TriggerAction(*this, true); }
    // An action has no state, so its text is always "noop".
    QString GetValueAsString() override { return QStringLiteral("noop"); }
    void SetValueAsString(const QString& text) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    TOSCValueType GetValueType(const QString&) override { return oscNil; }
};

// Shared by the array nodes: the texts of their items joined by blanks.
QString JoinItemTexts(const std::vector<TX32Object*>& items);

// Items addressed by number MinRange..MaxRange ("007", "07" and "7" reach item 7); the items
// are named with as many digits as MaxRange has. The factory stands for the item class's
// virtual constructor. Owns its items.
template <typename TItem>
class TX32Array : public TX32Object {
public:
    using TFactory = std::function<TItem*(TX32Object* parent, const QString& name)>;

    // The default factory builds a TItem from (parent, name). FFactory must be set before
    // SetRange, because SetRange creates every item at once through it.
    TX32Array(TX32Object* parent, const QString& addressPart, int minRange, int maxRange,
              TFactory factory = nullptr)
        : TX32Object(parent, addressPart), FFactory(std::move(factory))
    {
        if (!FFactory)
            FFactory = [](TX32Object* p, const QString& name) { return new TItem(p, name); };
        SetRange(minRange, maxRange);
    }
    // Registered children are dropped first. Then the numbered items, which this array owns, are
    // deleted.
    ~TX32Array() override
    {
        FRegisteredItems.Clear();
        FreeItems();
    }
    QString X32ClassName() const override { return QStringLiteral("TX32Array"); }

    int MinRange() const { return FMinRange; }
    int MaxRange() const { return FMaxRange; }
    // Replaces all existing items. When minRange > maxRange no item is made. The loop counter is
    // 64-bit, so a maxRange of INT_MAX does not overflow at ++i.
    void SetRange(int minRange, int maxRange)
    {
        FreeItems();
        FMinRange = minRange;
        FMaxRange = maxRange;
        // The width is the length of maxRange as text. With min 1 and max 32 the width is 2 and
        // the names run "01".."32". A negative maxRange counts its minus sign, e.g. -5 gives width
        // 2.
        const int width = int(QString::number(maxRange).size());
        for (int64_t i = minRange; i <= maxRange; ++i) {
            // Negative numbers are padded without the sign, and the sign is put in front
            // afterwards. With width 2, item -3 is named "-03".
            QString name = QString::number(i < 0 ? -i : i).rightJustified(width, u'0');
            if (i < 0)
                name.prepend(u'-');
            FItems.push_back(FFactory(this, name));
        }
    }
    // Returns nullptr for any index outside MinRange..MaxRange. The offset is taken in 64 bits so
    // index - FMinRange cannot overflow.
    TItem* GetItem(int index) const
    {
        if (index < FMinRange || index > FMaxRange)
            return nullptr;
        return FItems[size_t(int64_t(index) - FMinRange)];
    }
    int ItemCount() const { return int(FItems.size()); }

    // A leading slash is dropped. An address that is empty, or only "/", names the array itself.
    // Otherwise the rest after the first component goes on to the item.
    TX32Object* GetObjectFromAddress(const QString& address) override
    {
        QString rest = address;
        if (rest.startsWith(u'/'))
            rest.remove(0, 1);
        if (rest.isEmpty())
            return this;
        TX32Object* item = Route(rest);
        return item ? item->GetObjectFromAddress(rest) : nullptr;
    }
    // An unknown first component, or a number out of range with no registered child of that name,
    // yields EmptyValue().
    TOSCValue GetValue(const QString& address) override
    {
        QString rest = address;
        TX32Object* item = Route(rest);
        return item ? item->GetValue(rest) : EmptyValue();
    }
    // False when no item matches or the item refuses the message.
    bool SetValue(const QString& address, const TOSCMessage& message) override
    {
        QString rest = address;
        TX32Object* item = Route(rest);
        return item && item->SetValue(rest, message);
    }
    QString GetValueAsString() override
    {
        return JoinItemTexts(std::vector<TX32Object*>(FItems.begin(), FItems.end()));
    }
    // Only items that are TX32Value take part. The number of texts must equal their number
    // exactly, or EX32Exception is thrown before any item changes. For example, four switches and
    // the text "1 0 1" throw. If one item's SetValueAsString throws, the items before it keep
    // their new values.
    void SetValueAsString(const QString& text) override
    {
        const QStringList parts = SplitNodeText(NormalizeNodeText(text));
        std::vector<TX32Object*> values;
        for (TItem* item : FItems)
            if (dynamic_cast<TX32Value*>(static_cast<TX32Object*>(item)))
                values.push_back(item);
        if (qsizetype(values.size()) != parts.size())
            throw EX32Exception(QStringLiteral("Error Message"));
        for (size_t i = 0; i < values.size(); ++i)
            values[i]->SetValueAsString(parts[qsizetype(i)]);
    }

private:
    // The item (by number) or registered child (by name) of the first component; rest keeps
    // what follows it.
    TX32Object* Route(QString& rest)
    {
        const QString first = CutFirstComponent(rest);
        // A number is tried before the registered names. An integer outside the range still falls
        // through, so it can reach a registered child of that name.
        if (IsIntegerString(first)) {
            int64_t number = 0;
            if (TryStrToInt64Ex(FoldDigits(first), number) && number >= FMinRange && number <= FMaxRange)
                return FItems[size_t(number - FMinRange)];
        }
        // Entries whose FItem is null are skipped, so their name counts as unknown.
        for (const auto& entry : FRegisteredItems.Items())
            if (entry.FName == first && entry.FItem)
                return entry.FItem;
        return nullptr;
    }
    // FItems is emptied before the first delete. Anything that reaches this array while the items
    // are being deleted then finds no items rather than deleted ones.
    void FreeItems()
    {
        std::vector<TItem*> items;
        items.swap(FItems);
        for (TItem* item : items)
            delete item;
    }

    std::vector<TItem*> FItems;
    // Together with FMaxRange = -1 this is an empty range until SetRange runs.
    int FMinRange = 0;
    int FMaxRange = -1;
    TFactory FFactory;
};

using TX32BoolArray = TX32Array<TX32Bool>;

// Channel links "1-2", "3-4", …: one switch per pair of channels. Owns its links.
class TX32ArrayChLink : public TX32Object {
public:
    TX32ArrayChLink(TX32Object* parent, const QString& addressPart, int minRange, int maxRange);
    ~TX32ArrayChLink() override;
    QString X32ClassName() const override { return QStringLiteral("TX32ArrayChLink"); }

    TX32Bool* GetItem(int index) const;
    int MinRange() const { return FMinRange; }
    int MaxRange() const { return FMaxRange; }

    TX32Object* GetObjectFromAddress(const QString& address) override;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    QString GetValueAsString() override;
    void SetValueAsString(const QString& text) override;

private:
    TX32Object* Route(QString& rest);

    std::vector<TX32Bool*> FItems;
    int FMinRange;
    int FMaxRange;
};

// Items added one by one, found by index and by name; owns them when asked to.
class TX32ObjectList : public TX32Object {
public:
    TX32ObjectList(TX32Object* parent, const QString& addressPart, bool ownsObjects);
    ~TX32ObjectList() override;
    QString X32ClassName() const override { return QStringLiteral("TX32ObjectList"); }

    void Add(TX32Object* item);
    TX32Object* GetItem(int index) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<TX32Object*> FItems;
    bool FOwnsObjects;
};

} // namespace Remote
