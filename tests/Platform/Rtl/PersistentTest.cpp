/*
 * Tests component ownership, naming rules and free notifications, and TCollection's ordering, IDs,
 * assignment, update batching and removal cost. TCountedComponent records each construction and
 * destruction in two static vectors shared by all tests, so a test that checks them clears them
 * first. TWatcher keeps the components whose removal it was told of. TNumberItem carries one
 * integer so collection order can be read back through Numbers.
 */
#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Persistent_p.h"

#include <gtest/gtest.h>

namespace {

class TCountedComponent : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TCountedComponent>(); }
    // Every instance, owned or not, is appended here; this vector is never cleared.
    explicit TCountedComponent(TComponent* owner = nullptr) : TComponent(owner) { Order().push_back(this); }
    // The destructor body runs before TComponent's destructor, so a component is recorded before
    // the components it owns.
    ~TCountedComponent() override { Freed().push_back(this); }
    static std::vector<TComponent*>& Order()
    {
        static std::vector<TComponent*> v;
        return v;
    }
    static std::vector<TComponent*>& Freed()
    {
        static std::vector<TComponent*> v;
        return v;
    }
};

// Records the notifications it receives.
class TWatcher : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TWatcher>(); }
    using TComponent::TComponent;
    std::vector<TComponent*> Removed;

protected:
    // The base handler runs first, then only removals are kept.
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == opRemove)
            Removed.push_back(component);
    }
};

TEST(PersistentTest, OwnerFreesOwnedComponentsLastFirst)
{
    TCountedComponent::Freed().clear();
    auto* owner = new TCountedComponent;
    auto* a = new TCountedComponent(owner);
    auto* b = new TCountedComponent(owner);
    auto* c = new TCountedComponent(a);
    EXPECT_EQ(owner->ComponentCount(), 2);
    // c is owned by a, so owner holds only a and b; b, added second, sits at index 1.
    EXPECT_EQ(b->ComponentIndex(), 1);
    delete owner;
    // owner is recorded first by its own destructor body, then its components are freed last first
    // (b, then a), and a frees c.
    EXPECT_EQ(TCountedComponent::Freed(), (std::vector<TComponent*>{owner, b, a, c}));
}

TEST(PersistentTest, ComponentNamesAreIdentifiersUniqueInTheOwner)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Button1");
    try {
        // The duplicate check ignores case, so "button1" clashes with "Button1".
        b->SetName("button1");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named button1 already exists");
    }
    EXPECT_THROW(b->SetName("1st"), EComponentError);
    EXPECT_THROW(b->SetName("with space"), EComponentError);
    // A component may rename itself in another case; the lookup below is also case-insensitive.
    a->SetName("BUTTON1"); // renaming itself in another case is fine
    EXPECT_EQ(owner.FindComponent("button1"), a);
    b->SetName("");
    // An empty name is allowed for several components and is never found by name.
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    TComponent other;
    auto* moved = new TComponent(&other);
    moved->SetName("Button1");
    // The failed insertion must leave the component with its old owner.
    EXPECT_THROW(owner.InsertComponent(moved), EComponentError); // the name is taken there
    EXPECT_EQ(moved->Owner(), &other);
}

TEST(PersistentTest, FreeNotificationTellsBothSides)
{
    TWatcher watcher;
    auto* watched = new TComponent;
    watched->FreeNotification(&watcher);
    delete watched;
    EXPECT_EQ(watcher.Removed, std::vector<TComponent*>{watched});
    auto* gone = new TWatcher;
    TComponent target;
    target.FreeNotification(gone);
    // target is destroyed at the end of the scope; the test passes only if that does not reach the
    // freed watcher.
    delete gone; // the target must not notify a freed watcher later
    SUCCEED();
}

class TNumberItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TNumberItem>(); }
    // Only another TNumberItem is copied directly; any other source goes to the base class.
    void Assign(const TPersistent* source) override
    {
        if (auto* other = dynamic_cast<const TNumberItem*>(source)) {
            Number = other->Number;
            return;
        }
        TCollectionItem::Assign(source);
    }
    int Number = 0;
};

QList<int> Numbers(const TCollection& c)
{
    QList<int> result;
    for (int i = 0; i < c.Count(); ++i)
        result.append(static_cast<TNumberItem*>(c.Items(i))->Number);
    return result;
}

TEST(PersistentTest, CollectionsOwnIndexAndAssignTheirItems)
{
    TCollection c(ClassOf<TNumberItem>());
    int updates = 0;
    c.OnUpdate = [&](TCollectionItem*) { ++updates; };
    for (int n : {1, 2, 3})
        static_cast<TNumberItem*>(c.Add())->Number = n;
    // Insert places the new item at index 1: {1, 2, 3} becomes {1, 9, 2, 3}.
    static_cast<TNumberItem*>(c.Insert(1))->Number = 9;
    EXPECT_EQ(Numbers(c), QList<int>({1, 9, 2, 3}));
    // Moving the last item to the front gives {3, 1, 9, 2}.
    c.Items(3)->SetIndex(0);
    EXPECT_EQ(Numbers(c), QList<int>({3, 1, 9, 2}));
    const int id = c.Items(1)->ID();
    // Deleting the item with Number 1 leaves {3, 9, 2}; the Add below appends a 0, giving {3, 9,
    // 2, 0}.
    c.Delete(1);
    EXPECT_EQ(c.FindItemID(id), nullptr);
    EXPECT_GT(c.Add()->ID(), id); // IDs are never reused
    EXPECT_THROW(c.Items(10), EListError);
    EXPECT_THROW(c.Insert(-1), EListError);

    TCollection copy(ClassOf<TNumberItem>());
    copy.Add();
    const int before = updates;
    c.BeginUpdate();
    // Assign replaces copy's single item with copies of all four items of c, in order.
    copy.Assign(&c);
    // While c is between BeginUpdate and EndUpdate, changes raise no OnUpdate; EndUpdate raises
    // exactly one.
    c.Delete(0);
    EXPECT_EQ(updates, before);
    c.EndUpdate();
    EXPECT_EQ(updates, before + 1); // one change at the end of the update
    EXPECT_EQ(Numbers(copy), QList<int>({3, 9, 2, 0}));
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
    EXPECT_THROW(TCollection(ClassOf<TComponent>()), EAssertionFailed);
}

// Clearing or freeing 100,000 items takes one step each; a search for each item from the front
// took about five billion.
TEST(PersistentTest, ClearingAndFreeingACollectionTakeOneStepPerItem)
{
    constexpr int Count = 100000;
    for (const bool free : {false, true}) {
        auto c = std::make_unique<TCollection>(ClassOf<TNumberItem>());
        for (int i = 0; i < Count; ++i)
            c->Add();
        // The removal counter is global, so only the difference across the clear or destruction is
        // checked: 100000 removals must take 100000 steps.
        const int64_t before = Rtl::Internal::CollectionRemovalSteps();
        if (free) {
            c.reset();
        } else {
            c->Clear();
            EXPECT_EQ(c->Count(), 0);
        }
        EXPECT_EQ(Rtl::Internal::CollectionRemovalSteps() - before, Count) << free;
    }
    // An item freed on its own from the middle still leaves from its own place.
    TCollection c(ClassOf<TNumberItem>());
    for (int n : {1, 2, 3, 4})
        static_cast<TNumberItem*>(c.Add())->Number = n;
    // Deleting an item directly takes it out of its collection: {1, 2, 3, 4} becomes {1, 3, 4}.
    delete c.Items(1);
    EXPECT_EQ(Numbers(c), QList<int>({1, 3, 4}));
}

} // namespace
