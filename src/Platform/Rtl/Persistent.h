// Persistent objects of the run-time library: TPersistent, TComponent (owner and name),
// TCollection with its items, and the component list that forgets freed components.
// Not thread-safe: one thread uses an object at a time.
#pragma once

#include "Platform/Rtl/TypeInfo.h"

#include <functional>
#include <vector>

class TFiler;

QV_DECLARE_EXCEPTION(EComponentError, Exception);

// An object with published properties that can be assigned and streamed.
class TPersistent : public TObject {
public:
    using inherited = TObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPersistent>(); }
    static void DeclareProperties(TPropertyList&) {}

    // Copies source into this object: source's AssignTo decides, else EConvertError
    // "Cannot assign a TX to a TY" (also for a nil source).
    virtual void Assign(const TPersistent* source);
    // Adds properties the published list cannot express ("Strings" of a string list).
    virtual void DefineProperties(TFiler& filer) {}
    virtual TPersistent* GetOwner() const { return nullptr; }
    virtual QString GetNamePath() const { return ClassName(); }

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

enum TOperation : uint8_t { opInsert, opRemove };
enum TComponentStateFlag : uint16_t { csLoading = 1, csReading = 2, csDestroying = 8, csFreeNotification = 0x40 };
enum TComponentStyleFlag : uint8_t { csInheritable = 1, csSubComponent = 8 };

// A component: owned components are freed with their owner (the last added first); Name is
// unique among the owner's components. Components that want to hear of each other's
// destruction register with FreeNotification. Published: Name (not stored), Tag (default 0).
class TComponent : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TComponent>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    // Raises EComponentError for a name that is no identifier ("'%s' is not a valid component
    // name") or that another component of the owner has ("A component named %s already exists").
    void SetName(const QString& name);
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t tag) { FTag = tag; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const;
    TComponent* FindComponent(const QString& name) const; // ignores case; nullptr when none
    int ComponentIndex() const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    uint16_t ComponentState() const { return FComponentState; }
    uint8_t ComponentStyle() const { return FComponentStyle; }
    void SetSubComponent(bool isSubComponent);
    void SetLoading(bool loading); // the reader marks components while it fills them

    // Streaming of child components (form resources). GetChildren hands the writer the
    // children to store: by default, for the root, the owned components without a parent.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* parent) {}
    // Called once after the reader has set every property of the component and its children.
    virtual void Loaded() { FComponentState &= uint16_t(~csLoading); }

    TPersistent* GetOwner() const override { return FOwner; }
    QString GetNamePath() const override { return FName; }

    // The names of the root's handlers the reader bound to this component's event properties,
    // so that the writer can store them again.
    QString BoundHandler(const QString& propName) const { return FHandlerNames.value(propName.toLower()); }
    void SetBoundHandler(const QString& propName, const QString& handler);

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void ValidateRename(TComponent* component, const QString& currentName, const QString& newName);

private:
    void Remove(TComponent* component);

    TComponent* FOwner = nullptr;
    QString FName;
    int32_t FTag = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    uint16_t FComponentState = 0;
    uint8_t FComponentStyle = csInheritable;
    QHash<QString, QString> FHandlerNames;
};

class TCollection;

// An item of a collection: freeing it removes it from its collection. ID is unique within
// the collection and never reused.
class TCollectionItem : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TCollectionItem>(); }

    TCollectionItem() = default;
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return FID; }
    virtual QString DisplayName() const { return ClassName(); }
    TPersistent* GetOwner() const override;
    QString GetNamePath() const override;

protected:
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

enum class TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };

// A list of items of one item class; the collection owns its items. Assign copies items of
// another collection by Assign. Index errors raise EListError "List index out of bounds (%d)".
class TCollection : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TCollection>(); }

    explicit TCollection(const TClassInfo* itemClass);
    ~TCollection() override;

    const TClassInfo* ItemClass() const { return FItemClass; }
    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    void Exchange(int index1, int index2);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void Assign(const TPersistent* source) override;
    QString GetNamePath() const override;
    // The property name under which the owner publishes this collection (for name paths).
    QString PropName() const { return FPropName; }
    void SetPropName(const QString& name) { FPropName = name; }

    // Called when an item or (item = nullptr) the whole collection changed, outside updates.
    std::function<void(TCollectionItem*)> OnUpdate;

protected:
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action) {}
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void MoveItem(int from, int to);

    const TClassInfo* FItemClass;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
    QString FPropName;
};

// A collection with an owner (GetOwner answers it): name paths and form designers use it.
class TOwnedCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TOwnedCollection>(); }
    TOwnedCollection(TPersistent* owner, const TClassInfo* itemClass) : TCollection(itemClass), FOwnerObj(owner) {}
    TPersistent* GetOwner() const override { return FOwnerObj; }

private:
    TPersistent* FOwnerObj;
};

// A list of objects, owning them or not. Index errors raise EListError.
class TObjectList : public TObject {
public:
    explicit TObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
    ~TObjectList() override { Clear(); }

    int Count() const { return int(FItems.size()); }
    TObject* Items(int index) const;
    void SetItem(int index, TObject* item);
    int Add(TObject* item);
    void Insert(int index, TObject* item);
    void Delete(int index);      // frees the item when the list owns its objects
    int Remove(TObject* item);   // the same, by object; answers the former index or -1
    TObject* Extract(TObject* item); // removes without freeing
    int IndexOf(const TObject* item) const;
    void Exchange(int index1, int index2);
    void Move(int from, int to);
    void Clear();
    TObject* First() const { return Items(0); }
    TObject* Last() const { return Items(Count() - 1); }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool owns) { FOwnsObjects = owns; }

protected:
    virtual void Notify(TObject* item, TOperation operation) {}

private:
    void CheckIndex(int index) const;
    std::vector<TObject*> FItems;
    bool FOwnsObjects;
};

// A list of components that drops a component the moment it is freed elsewhere.
class TComponentList : public TObjectList {
public:
    explicit TComponentList(bool ownsObjects = true);
    ~TComponentList() override;
    TComponent* Items(int index) const { return static_cast<TComponent*>(TObjectList::Items(index)); }
    int Add(TComponent* component) { return TObjectList::Add(component); }
    void Insert(int index, TComponent* component) { TObjectList::Insert(index, component); }

protected:
    void Notify(TObject* item, TOperation operation) override;

private:
    class TNexus;
    TNexus* FNexus;
};

// Registers the persistent classes of the run-time library with the class registry.
void RegisterRtlClasses();
